# Writes the viewer code of the linked DOS image (its bytes from file offset
# 1DDh on) as a C++ array, and says how large it is and how much document
# it leaves room for: the image ends 1 KiB below the top of the 64 KiB
# segment it is loaded into at 100h, and the document's closing 1Ah takes a
# byte (as dos_max_document_length() counts).
set(VIEWER_CODE_OFFSET 477)
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size LESS_EQUAL VIEWER_CODE_OFFSET)
  message(FATAL_ERROR "${INPUT} holds no viewer code")
endif()
math(EXPR code_size "${size} - ${VIEWER_CODE_OFFSET}")
math(EXPR capacity "0x10000 - 0x100 - 0x400 - ${size} - 1")
message(STATUS "DOS viewer: ${code_size} bytes of code from 1DDh; a document of up to ${capacity} bytes fits")
math(EXPR first "${VIEWER_CODE_OFFSET} * 2")
set(lines "")
while(first LESS digits)
  string(SUBSTRING "${hex}" ${first} 32 chunk)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," chunk "${chunk}")
  string(APPEND lines "    ${chunk}\n")
  math(EXPR first "${first} + 32")
endwhile()
file(WRITE ${OUTPUT}
"// Generated from the linked DOS viewer; do not edit.
#include \"platform/dos/dos_program.h\"

namespace selfdoc {

const uint8_t DOS_VIEWER_CODE[] = {
${lines}};
const uint16_t DOS_VIEWER_CODE_SIZE = ${code_size};

}  // namespace selfdoc
")
