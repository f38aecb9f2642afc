/* Numbers that the DOS platform's assembly shares with its C++: where its
   work area lies in the segment, and the values of the PcError codes and
   image offsets it uses, which dos_pc.cpp checks against their C++
   definitions. Plain definitions only: the assembler reads this file too. */
#pragma once

/* The work area at the segment's top, above the stack, which starts below
   it: the full names of a file being written and of the file written in
   its place, the handle of that file and the failure of a write to it, the
   video segment the core draws into, DOS's Ctrl-C checking as the program
   found it, the device error of the last critical error, and the code
   pages of the document and of DOS when they differ (until the first key;
   the active one 0 otherwise). */
#define DOS_WORK_AREA 0xFEE0
#define DOS_TARGET_NAME 0xFEE0      /* 128 bytes */
#define DOS_TEMP_NAME 0xFF60        /* 128 bytes and the 13 of a made-up name */
#define DOS_TEMP_HANDLE 0xFFEE      /* word, 0 when there is none */
#define DOS_VIDEO_SEGMENT 0xFFF0    /* word */
#define DOS_WRITE_ERROR 0xFFF2      /* byte */
#define DOS_BREAK_STATE 0xFFF3      /* byte */
#define DOS_CRITICAL_CODE 0xFFF4    /* word: the low byte of DI */
#define DOS_ACTIVE_CODE_PAGE 0xFFF6  /* word */
#define DOS_DOCUMENT_CODE_PAGE 0xFFF8  /* word */
#define DOS_WORK_AREA_END 0xFFFA

/* Memory positions of the image's code page digits (the notice's last
   three bytes; a blank first one for 437) and of its prompt colour. */
#define DOS_CODE_PAGE_DIGITS 0x15A
#define DOS_PROMPT_COLOR 0x106

/* Memory position of the image's own file name. */
#define DOS_OWN_FILE_NAME 0x297

#define PC_ERROR_NONE 0
#define PC_ERROR_NOT_FOUND 1
#define PC_ERROR_FILE_NOT_FOUND 2
#define PC_ERROR_NO_SUCH_DRIVE 3
#define PC_ERROR_WRITE_PROTECTED 4
#define PC_ERROR_DRIVE_NOT_READY 5
#define PC_ERROR_ACCESS_DENIED 6
#define PC_ERROR_DISK_FULL 7
#define PC_ERROR_IO_ERROR 8
#define PC_ERROR_OWN_FILE 9
#define PC_ERROR_TOO_MANY_FILES 10
#define PC_ERROR_NO_PRINTER 11
