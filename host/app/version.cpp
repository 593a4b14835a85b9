// The interface version arena speaks; a library answering another is refused.
#include "host_contract.h"

namespace arena {
extern const int kHostInterfaceVersion = kInterfaceVersion;
}  // namespace arena
