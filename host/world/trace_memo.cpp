#include "world/trace_memo.h"

#include <cstring>

namespace arena {

void TraceMemo::reset(size_t slots) {
    entries_.assign(slots, Entry{});
    shift_ = 64;
    for (size_t n = slots; n > 1; n /= 2) --shift_;
}

TraceMemo::Entry& TraceMemo::place(const Key& key) {
    static_assert(sizeof(Key) % sizeof(uint64_t) == 0, "the key hashes as whole words");
    uint64_t words[sizeof(Key) / sizeof(uint64_t)];
    std::memcpy(words, &key, sizeof words);
    uint64_t h = 0;
    for (uint64_t w : words) h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return entries_[shift_ >= 64 ? 0 : static_cast<size_t>(h >> shift_)];
}

bool TraceMemo::holds(const Entry& e, const Key& key) {
    return e.state != 0 && std::memcmp(&e.key, &key, sizeof key) == 0;
}

}  // namespace arena
