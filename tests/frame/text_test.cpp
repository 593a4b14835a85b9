/*
 * Tables for two comparisons that ignore ASCII case: name_is needs whole strings to match, while
 * same_ignoring_case stops at a given length or where both strings end.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "text.h"

namespace {

// '@' is 0x40 and '`' is 0x60, so folding by blindly masking bit 0x20 would wrongly make such
// pairs equal.
TEST(NameIs, FoldsOnlyAsciiLetters) {
    const struct {
        const char* name;
        const char* expected;
        bool same;
    } cases[] = {
        {"Trigger_ONCE", "trigger_once", true},
        {"", "", true},
        {"trigger_onc", "trigger_once", false},
        {"trigger_once2", "trigger_once", false},
        {"", "a", false},
        // Pairs one bit 0x20 apart that are not letters, and Latin-1 letters.
        {"@", "`", false},
        {"[", "{", false},
        {"^", "~", false},
        {"\xC9", "\xE9", false},
        {"\xE9", "\xE9", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::name_is(c.name, c.expected), c.same) << c.name << " / " << c.expected;
    // A null name matches nothing, not even the empty string.
    EXPECT_FALSE(frame::name_is(nullptr, ""));
}

// Length 9 passes for "ab" and "AB" since both end together, whereas "abc" still has a letter
// where "ab" ends.
TEST(SameIgnoringCase, ComparesAPrefixOrUpToBothTerminators) {
    const struct {
        const char* a;
        const char* b;
        std::size_t length;
        bool same;
    } cases[] = {
        {"Walk12", "wALK", 4, true}, {"walk", "walx", 3, true}, {"walk", "walx", 4, false},
        {"ab", "AB", 9, true},       {"ab", "abc", 3, false},   {"x", "y", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frame::same_ignoring_case(c.a, c.b, c.length), c.same)
            << c.a << " / " << c.b << " / " << c.length;
}

}  // namespace
