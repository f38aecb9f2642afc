// Under DOS no error comes from a host system's files or print service:
// the DOS program carries none of their texts.
#include "pc/pc_error.h"

namespace selfdoc {

const char* host_error_text(PcError) { return "unknown error"; }

}  // namespace selfdoc
