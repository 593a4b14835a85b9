// The host's own generator for everything bots decide by chance (the
// plug-ins' generator is theirs alone): SplitMix64, the same numbers on every
// machine for the same seed.
#pragma once

#include <cstdint>

namespace arena::nav {

class HostRandom {
public:
    explicit HostRandom(uint64_t seed = 1) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1), 24 bits, exact in a float.
    float unit() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }
    float range(float lo, float hi) { return lo + (hi - lo) * unit(); }
    bool chance(float p) { return unit() < p; }

private:
    uint64_t state_;
};

// Detour draws through a plain function: this one reads the generator a scope lends it.
class LentRandom {
public:
    explicit LentRandom(HostRandom& r) : previous_(current_) { current_ = &r; }
    ~LentRandom() { current_ = previous_; }
    LentRandom(const LentRandom&) = delete;
    LentRandom& operator=(const LentRandom&) = delete;
    static float draw() { return current_ != nullptr ? current_->unit() : 0.0f; }

private:
    HostRandom* previous_;
    static thread_local HostRandom* current_;
};

}  // namespace arena::nav
