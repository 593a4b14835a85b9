/*
 * Checks that C and C++ agree on the record layouts, by comparing sizes and one field offset with
 * what contract_size_in_c reports for the same index.
 */
#include <gtest/gtest.h>

#include "host_contract.h"

extern "C" size_t contract_size_in_c(int which);

namespace {

TEST(HostContract, CAndCxxSeeTheSameRecords) {
    EXPECT_EQ(contract_size_in_c(0), sizeof(Entity));
    EXPECT_EQ(contract_size_in_c(1), sizeof(HostTable));
    EXPECT_EQ(contract_size_in_c(2), sizeof(QuarnelItem));
    EXPECT_EQ(contract_size_in_c(3), offsetof(Entity, current_weapon));
    EXPECT_EQ(contract_size_in_c(4), sizeof(TraceResult));
}

}  // namespace
