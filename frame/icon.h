// The item icon every plug-in registers with its items.
#pragma once

#include "host_contract.h"

namespace frame {

extern const ItemIcon kItemIcon;

}  // namespace frame
