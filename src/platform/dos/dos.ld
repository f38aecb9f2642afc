/* The .COM file as DOS loads it at offset 100h: the jump to the start-up
   code at 000h, room for the settings block and fixed texts from 003h to
   1DCh (laid over it when a document is made), the viewer code from 1DDh.
   The document follows the code; the work storage and the stack take the
   top of the segment. Code and data are packed without alignment gaps: a
   386 reads them anywhere. */
ENTRY(_start)

IMAGE_BASE = 0x100;
VIEWER_CODE = 0x1DD;

SECTIONS
{
  . = IMAGE_BASE;
  .image : SUBALIGN(1) {
    BYTE(0xE9)
    SHORT(_start - (IMAGE_BASE + 3))
    FILL(0x00)
    . = IMAGE_BASE + VIEWER_CODE;
    KEEP(*(.dos.start))
    *(.text .text.*)
    *(.rodata .rodata.*)
    *(.data .data.*)
    *(.bss .bss.* COMMON)
    . = ALIGN(1);
    viewer_code_end = .;
  }

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.init_array*) *(.fini_array*) }
}

ASSERT(_start == IMAGE_BASE + VIEWER_CODE, "the start-up code must begin at file offset 1DDh")
ASSERT(SIZEOF(.image) > VIEWER_CODE, "the viewer code is missing")
/* The image ends below the room kept for the work storage and the stack
   (1 KiB at the segment's top); a document of 56 KiB and its 1Ah must fit
   between the code and there. */
ASSERT(viewer_code_end + 56 * 1024 + 1 <= 0x10000 - 0x400,
       "the viewer code leaves less than 56 KiB for the document")
