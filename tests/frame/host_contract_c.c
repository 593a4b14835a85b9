/* The contract header is plain C; a C host sees the same record sizes. */
#include "host_contract.h"

size_t contract_size_in_c(int which) {
    switch (which) {
        case 0:
            return sizeof(Entity);
        case 1:
            return sizeof(HostTable);
        case 2:
            return sizeof(QuarnelItem);
        case 3:
            return offsetof(Entity, current_weapon);
        default:
            return sizeof(TraceResult);
    }
}
