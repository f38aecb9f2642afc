// Under DOS no error comes from a host system's files or print service:
// the DOS program carries none of their texts, nor the failure of a print
// service.
#include "pc/pc_error.h"

namespace selfdoc {

const char* host_error_text(PcError) { return "unknown error"; }

bool print_service_failed(PcError) { return false; }

}  // namespace selfdoc
