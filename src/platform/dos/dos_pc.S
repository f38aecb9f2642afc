// The DOS platform's routines, in 16-bit code: the compiler's code for them
// would carry an operand- or address-size prefix on nearly every
// instruction. The fill that the compiler's code calls is one of them.
//
// Each is its method of dos_pc.h, under the method's name (for DosPc's
// terminate and DosFiles' close_file, which dos_pc.cpp defines, a name of
// its own), and takes its arguments as the compiler passes them (register
// arguments): EAX = the object, EDX and ECX the next two, the others in
// 4-byte slots on the stack behind the 4-byte return address; a routine
// that returns a FileResult gets its address in EAX, the object in EDX and
// its argument in ECX, and hands the address back in EAX. Each routine
// saves every 32-bit register (the firmware and DOS promise only the
// 16-bit halves, and some video firmware not even DS) and leaves through
// .Lreturn with its result in AX, or .Lfile_result. The state lies in the
// work area at the segment's top; DS = ES = SS = CS throughout, and FS
// points at the video buffer or the environment where one is written or
// read.
#include "platform/dos/dos_layout.h"

    .code16
    .section .text.dos_pc, "ax"

// After PUSHAL: the saved EAX, EDX and ECX, and the first stack argument.
#define SAVED_EAX 28
#define SAVED_ECX 24
#define SAVED_EDX 20
#define STACK_ARGUMENT 36

#define ENVIRONMENT_SEGMENT 0x2C    /* in the program segment prefix */
#define ENVIRONMENT_LIMIT 0x8000    /* DOS keeps the block under 32 KiB */

// uint16_t equipment_list()
    .globl _ZN7selfdoc3dos5DosPc14equipment_listEv
_ZN7selfdoc3dos5DosPc14equipment_listEv:
    pushal
    int $0x11
    jmp .Lreturn

// void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
// uint8_t attribute): the segment is kept for the line entry.
    .globl _ZN7selfdoc3dos5DosPc10write_cellEtthh
_ZN7selfdoc3dos5DosPc10write_cellEtthh:
    pushal
    movw %sp, %bp
    movw %dx, DOS_VIDEO_SEGMENT
    movw %dx, %fs
    movw %cx, %bx
    movb STACK_ARGUMENT(%bp), %al
    movb STACK_ARGUMENT+4(%bp), %ah
    movw %ax, %fs:(%bx)
    jmp .Lreturn

// void set_cursor_shape(uint8_t start_line, uint8_t end_line)
    .globl _ZN7selfdoc3dos5DosPc16set_cursor_shapeEhh
_ZN7selfdoc3dos5DosPc16set_cursor_shapeEhh:
    pushal
    movb %dl, %ch
    movb $0x01, %ah
    jmp .Lvideo_return

// void set_cursor_position(uint8_t row, uint8_t column)
    .globl _ZN7selfdoc3dos5DosPc19set_cursor_positionEhh
_ZN7selfdoc3dos5DosPc19set_cursor_positionEhh:
    pushal
    movb %dl, %dh
    movb %cl, %dl
    movb $0x02, %ah
    xorb %bh, %bh
    jmp .Lvideo_return

// void blank_window(uint8_t attribute, uint8_t top, uint8_t left,
// uint8_t bottom, uint8_t right), the edges clamped to the screen.
    .globl _ZN7selfdoc3dos5DosPc12blank_windowEhhhhh
_ZN7selfdoc3dos5DosPc12blank_windowEhhhhh:
    pushal
    movw %sp, %bp
    movb %dl, %bh
    movb %cl, %ch
    movb STACK_ARGUMENT(%bp), %cl
    movb STACK_ARGUMENT+4(%bp), %dh
    movb STACK_ARGUMENT+8(%bp), %dl
    cmpb $24, %dh
    jbe 1f
    movb $24, %dh
1:  cmpb $79, %dl
    jbe 2f
    movb $79, %dl
2:  movw $0x0700, %ax
.Lvideo_return:
    int $0x10
    jmp .Lreturn

// bool read_key(uint8_t& scan_code). At the first key, when DOS shows
// another code page than the document's, the status row says so until the
// key comes, and is then as it was: the row as drawn is kept where no file
// name is yet. BH holds the colour of the note.
    .globl _ZN7selfdoc3dos5DosPc8read_keyERh
_ZN7selfdoc3dos5DosPc8read_keyERh:
    pushal
    xorw %cx, %cx
    xchgw %cx, DOS_ACTIVE_CODE_PAGE
    jcxz .Lkey
    movw DOS_VIDEO_SEGMENT, %fs
    movw $24 * 160, %si
    movw $DOS_TARGET_NAME, %di
    pushw %si
    pushw %cx                      // DOS's code page, the second number
    movw $80, %cx
    rep movsw %fs:(%si), %es:(%di)
    pushw DOS_DOCUMENT_CODE_PAGE   // the first
    pushw %fs
    popw %es
    movw $24 * 160, %di
    movb DOS_PROMPT_COLOR, %bh
    movw $.Lnote_document, %si
// The texts, each NUL-terminated, with a number from the stack after all
// but the last; then blanks to the row's end.
.Lnote_text:
    lodsb
    movb %bh, %ah
    testb %al, %al
    jz 1f
    stosw
    jmp .Lnote_text
1:  cmpw $.Lnote_end, %si
    je 4f
    popw %ax
    movw $10, %cx
    pushw %cx                      // below the digits
2:  xorw %dx, %dx
    divw %cx
    pushw %dx
    testw %ax, %ax
    jnz 2b
3:  popw %ax
    cmpw %cx, %ax
    je .Lnote_text
    addb $'0', %al
    movb %bh, %ah
    stosw
    jmp 3b
4:  movb $' ', %al
5:  stosw
    cmpw $25 * 160, %di
    jb 5b
    xorb %ah, %ah
    int $0x16
    popw %di                       // the row back
    movw $DOS_TARGET_NAME, %si
    movw $80, %cx
    rep movsw
    pushw %cs
    popw %es
    jmp 6f
.Lkey:
    xorb %ah, %ah
    int $0x16
6:  movw %sp, %bp
    movw SAVED_EDX(%bp), %bx
    movb %ah, (%bx)
    movw $1, %ax
    jmp .Lreturn

.Lnote_document:
    .asciz " This document is in code page "
    .asciz "; DOS shows code page "
    .asciz "."
.Lnote_end:

// bool read_line(LineInput& entry): the line entry, from the cursor where
// the firmware has it. A character goes into the cell at the cursor,
// which keeps its colour, and the cursor moves on. Backspace takes the last
// character back, Esc all of them and ends an entry that holds none as
// Enter does, other control keys do nothing; a character past the entry's
// room (its maximum less one for the CR, 30 at most) or past the row's end
// rings the bell through the firmware's
// teletype, which moves nothing. Enter ends with the count and the CR
// stored. In the loop: BX the entry, CH the room, CL the count, DX the
// cursor, FS the video buffer; the firmware keeps BX, CX and DX.
    .globl _ZN7selfdoc3dos5DosPc9read_lineERNS_9LineInputE
_ZN7selfdoc3dos5DosPc9read_lineERNS_9LineInputE:
    pushal
    movw DOS_VIDEO_SEGMENT, %fs
    movw %dx, %bx
    movb $0x03, %ah
    call .Lentry_video       // DX = the cursor
    movb (%bx), %al
    cmpb $31, %al
    jbe 1f
    movb $31, %al
1:  subb $1, %al             // a maximum of 0 leaves no room either
    adcb $0, %al
    movb %al, %ch
    xorb %cl, %cl
.Lentry_cursor:
    movb $0x02, %ah
    call .Lentry_video
.Lentry_key:
    xorb %ah, %ah
    int $0x16
    cmpb $0x0D, %al
    je .Lentry_end
    cmpb $0x08, %al
    je .Lentry_erase
    cmpb $0x1B, %al
    je .Lentry_erase
    cmpb $0x20, %al
    jb .Lentry_key
    cmpb %ch, %cl
    jae .Lentry_bell
    cmpb $80, %dl
    jae .Lentry_bell
    movzbw %cl, %si
    movb %al, 2(%bx,%si)
    incb %cl
    call .Lentry_echo
    incb %dl
    jmp .Lentry_cursor
.Lentry_bell:
    movw $0x0E07, %ax
    call .Lentry_video
    jmp .Lentry_key
.Lentry_erase:               // AL = 08h or 1Bh
    testb %cl, %cl
    jnz .Lentry_erase_one
    cmpb $0x1B, %al
    je .Lentry_end
    jmp .Lentry_key
.Lentry_erase_one:
    decb %cl
    decb %dl
    pushw %ax
    movb $' ', %al
    call .Lentry_echo
    popw %ax
    cmpb $0x08, %al
    je .Lentry_cursor
    testb %cl, %cl
    jnz .Lentry_erase_one
    jmp .Lentry_cursor
.Lentry_end:
    movb %cl, 1(%bx)
    movzbw %cl, %si
    movb $0x0D, 2(%bx,%si)
    movw $1, %ax
    jmp .Lreturn

// AL into the cell at the cursor DX.
.Lentry_echo:
    pushw %ax
    movb $160, %al
    mulb %dh
    movw %ax, %di
    movb %dl, %al
    xorb %ah, %ah
    addw %ax, %di
    addw %ax, %di
    popw %ax
    movb %al, %fs:(%di)
    ret

// INT 10h with AX on page 0; BX kept, DS set again.
.Lentry_video:
    pushw %bx
    xorb %bh, %bh
    int $0x10
    popw %bx
    pushw %cs
    popw %ds
    ret

// PcError print_byte(uint8_t printer, uint8_t byte): a status with the
// time-out bit tells of a printer that is not there (or not answering),
// the I/O error bit of one that failed.
    .globl _ZN7selfdoc3dos11DosPrinters10print_byteEhh
_ZN7selfdoc3dos11DosPrinters10print_byteEhh:
    pushal
    movzbw %cl, %ax
    int $0x17
    movb %ah, %cl
    movw $PC_ERROR_NO_PRINTER, %ax
    shrb %cl                 // the time-out bit
    jc .Lreturn
    movb $PC_ERROR_IO_ERROR, %al
    testb $0x08 >> 1, %cl
    jnz .Lreturn
    xorw %ax, %ax
    jmp .Lreturn

// FileResult create_file(const char* name): DOS 3 and later refuse the
// name of the program's own file and create a new file of a name DOS
// makes up in the directory of `name`, which close_file renames over it;
// before DOS 3, or when DOS cannot make the name full, `name` is created
// (or emptied) at once.
    .globl _ZN7selfdoc3dos8DosFiles11create_fileEPKc
_ZN7selfdoc3dos8DosFiles11create_fileEPKc:
    pushal
    movb $PC_ERROR_NONE, DOS_WRITE_ERROR
    call .Lprogram_path
    jc .Lcreate_at_once
    movw $DOS_TARGET_NAME, %di
    call .Lfull_name
    jc .Lcreate_at_once
    // DOS's full name is in upper case; the path that DOS left in the
    // environment may not be.
1:  movb %fs:(%bx), %al
    incw %bx
    cmpb $'a', %al
    jb 2f
    cmpb $'z', %al
    ja 2f
    subb $0x20, %al
2:  cmpb (%di), %al
    jne 3f
    incw %di
    testb %al, %al
    jnz 1b
    movb $PC_ERROR_OWN_FILE, %bl
    jmp .Lfile_failure
    // The directory of the full name, ending in its backslash.
3:  movw $DOS_TEMP_NAME, %di
    call .Lfull_name
    movw %di, %bx
4:  movb (%di), %al
    incw %di
    cmpb $'\\', %al
    jne 5f
    movw %di, %bx
5:  testb %al, %al
    jnz 4b
    movb %al, (%bx)
    movw $DOS_TEMP_NAME, %dx
    movb $0x5A, %ah
    call .Lcreate
    jc .Lfile_result
    movw %ax, DOS_TEMP_HANDLE
    jmp .Lfile_result
.Lcreate_at_once:
    movw %sp, %bp
    movw SAVED_ECX(%bp), %dx
    movb $0x3C, %ah
    call .Lcreate
    jmp .Lfile_result

// INT 21h AH (3Ch or 5Ah) on the name DS:DX with normal attributes.
.Lcreate:
    xorw %cx, %cx
    int $0x21
    ret

// DOS 3 and later: the full name of the saved ECX's name into DI; DI kept,
// carry when DOS refused the name.
.Lfull_name:
    movw %sp, %bp
    movw SAVED_ECX+2(%bp), %si
    movb $0x60, %ah
    pushw %di
    int $0x21
    popw %di
    ret

// FileResult open_program_file(): the file DOS loaded the program from, by
// the full path that DOS 3 and later leave behind the environment; the
// image's own file name in the current directory where there is none.
    .globl _ZN7selfdoc3dos8DosFiles17open_program_fileEv
_ZN7selfdoc3dos8DosFiles17open_program_fileEv:
    pushal
    call .Lprogram_path
    jnc 1f
    pushw %ds
    popw %fs
    movw $DOS_OWN_FILE_NAME, %bx
1:  movw %bx, %dx
    movw $0x3D01, %ax
    pushw %ds
    pushw %fs
    popw %ds
    int $0x21
    popw %ds
    jmp .Lfile_result

// The program's full path in its environment block under DOS 3 and later:
// FS:BX, no carry; carry when there is none. The path follows the block's
// closing empty string and a word that counts the strings behind it.
.Lprogram_path:
    movw $0x3000, %ax
    int $0x21
    cmpb $3, %al
    jb 3f
    movw ENVIRONMENT_SEGMENT, %ax
    testw %ax, %ax
    jz 2f
    movw %ax, %fs
    xorw %bx, %bx
    xorb %ah, %ah            // the byte before
1:  movb %fs:(%bx), %al
    incw %bx
    movb %al, %cl
    orb %ah, %cl
    jz 4f
    movb %al, %ah
    cmpw $ENVIRONMENT_LIMIT, %bx
    jb 1b
2:  stc
3:  ret
4:  cmpw $0, %fs:(%bx)
    je 2b
    incw %bx
    incw %bx
    cmpb $0, %fs:(%bx)
    je 2b
    ret

// PcError seek_file(FileHandle handle, uint32_t offset)
    .globl _ZN7selfdoc3dos8DosFiles9seek_fileEtj
_ZN7selfdoc3dos8DosFiles9seek_fileEtj:
    pushal
    movw %dx, %bx
    movw %cx, %dx
    shrl $16, %ecx
    movw $0x4200, %ax
    int $0x21
    jmp .Lstatus_return

// PcError write_file(FileHandle handle, const uint8_t* data, uint16_t
// count): fewer bytes written than asked is a full disk; a failure is kept
// for close_file. A write of 0 bytes would cut the file: none is made.
    .globl _ZN7selfdoc3dos8DosFiles10write_fileEtPKht
_ZN7selfdoc3dos8DosFiles10write_fileEtPKht:
    pushal
    movw %sp, %bp
    movw %dx, %bx
    movw %cx, %dx
    movw STACK_ARGUMENT(%bp), %cx
    xorw %ax, %ax
    jcxz .Lreturn_near
    movb $0x40, %ah
    int $0x21
    call .Lstatus
    testb %bl, %bl
    jnz 1f
    cmpw %cx, %ax
    jae .Lerror_return
    movb $PC_ERROR_DISK_FULL, %bl
1:  movb %bl, DOS_WRITE_ERROR
    jmp .Lerror_return
.Lreturn_near:
    jmp .Lreturn

// PcError close_file(FileHandle handle): the file written in place of
// another replaces it when no write to it failed, and is deleted when one
// did.
    .globl dos_close_file
dos_close_file:
    pushal
    movw %dx, %bx
    movb $0x3E, %ah
    int $0x21
    call .Lstatus
    movw %sp, %bp
    movw SAVED_EDX(%bp), %dx
    cmpw DOS_TEMP_HANDLE, %dx
    jne .Lerror_return
    movw $0, DOS_TEMP_HANDLE
    testb %bl, %bl
    jnz 1f
    movb DOS_WRITE_ERROR, %bl
1:  testb %bl, %bl
    jnz 2f
    movw $DOS_TARGET_NAME, %dx    // the old file, where there is one
    movb $0x41, %ah
    int $0x21
    movw $DOS_TEMP_NAME, %dx
    movw $DOS_TARGET_NAME, %di
    movb $0x56, %ah
    int $0x21
    call .Lstatus
    testb %bl, %bl
    jz .Lerror_return
2:  movw $DOS_TEMP_NAME, %dx
    movb $0x41, %ah
    int $0x21
    jmp .Lerror_return

// void terminate(uint8_t code): DOS's Ctrl-C checking back as it was.
    .globl dos_terminate
dos_terminate:
    movb %dl, %bl
    movb DOS_BREAK_STATE, %dl
    movw $0x3301, %ax
    int $0x21
    movb %bl, %al
    movb $0x4C, %ah
    int $0x21

// The FileResult of a DOS call (carry and AX) to the address in the saved
// EAX: the handle without a carry, the error and handle 0 with one.
.Lfile_result:
    call .Lstatus
    testb %bl, %bl
    jz 1f
.Lfile_failure:
    xorw %ax, %ax
1:  movw %sp, %bp
    movw SAVED_EAX(%bp), %di
    movb %bl, (%di)
    movw %ax, 2(%di)
    jmp .Lpop_return

// The PcError of a DOS call (carry and AX) as the result.
.Lstatus_return:
    call .Lstatus
.Lerror_return:
    movb %bl, %al
    xorb %ah, %ah
// The result in AX goes back, zero-extended, in EAX.
.Lreturn:
    movw %sp, %bp
    movzwl %ax, %eax
    movl %eax, SAVED_EAX(%bp)
.Lpop_return:
    popal
    pushw %cs
    popw %ds
    retl

// BL = the PcError of a DOS call from its carry and AX: none without a
// carry, and AX kept. A critical error that the handler failed comes back
// as 53h; the device error that caused it counts from 13h on.
.Lstatus:
    movb $PC_ERROR_NONE, %bl
    jnc 3f
    cld
    xchgw %ax, %dx
    cmpb $0x53, %dl
    jne 1f
    movb DOS_CRITICAL_CODE, %dl
    addb $0x13, %dl
1:  movw $.Lerror_codes, %si
2:  lodsw
    movb %ah, %bl
    cmpb %al, %dl
    je 3f
    testb %al, %al
    jnz 2b
3:  ret

// DOS's error codes and their PcError; any other code is an I/O error.
.Lerror_codes:
    .byte 0x02, PC_ERROR_FILE_NOT_FOUND
    .byte 0x03, PC_ERROR_NOT_FOUND
    .byte 0x04, PC_ERROR_TOO_MANY_FILES
    .byte 0x05, PC_ERROR_ACCESS_DENIED
    .byte 0x0F, PC_ERROR_NO_SUCH_DRIVE
    .byte 0x13, PC_ERROR_WRITE_PROTECTED
    .byte 0x15, PC_ERROR_DRIVE_NOT_READY
    .byte 0x00, PC_ERROR_IO_ERROR

// void* memset(void* destination, int value, size_t count), which the
// compiler's code calls: EAX, EDX and ECX as for the routines above, the
// count under 64 KiB, ES = DS.
    .section .text.memset, "ax"
    .globl memset
memset:
    pushl %edi
    movw %ax, %di
    xchgw %ax, %dx
    rep stosb
    xchgw %ax, %dx
    popl %edi
    retl
