/*
 * Turns a series of 32-bit values into short text and back. The encoder takes each value's
 * difference from the one before it (the first from 0), maps it to an unsigned number, writes that
 * in base-32 digits and folds runs of equal differences. The decoder rebuilds the values with a
 * running value and delta that must start at 0 and advance just as the encoder's did.
 */
#include "replay/track_codec.h"

#include <cstring>
#include <stdexcept>

namespace arena {

namespace {

// Runs shorter than this cost less written out than folded.
constexpr size_t kShortestRun = 3;

// Five bits a digit, lowest first: 40 becomes digit 32 + 8, then digit 1, "oB". Zero still writes
// one digit.
void put_unsigned(std::string& out, uint64_t v) {
    while (v >= 32) {
        out += kCodecAlphabet[32 + (v & 31)];
        v >>= 5;
    }
    out += kCodecAlphabet[v];
}

uint64_t zigzag(int64_t v) {
    return v >= 0 ? static_cast<uint64_t>(v) * 2 : static_cast<uint64_t>(-v) * 2 - 1;
}

int digit_of(char c) {
    // strchr also finds the terminating null, so '\0' needs its own test.
    const char* at = std::strchr(kCodecAlphabet, c);
    if (c == '\0' || at == nullptr) throw std::invalid_argument(std::string("not a digit: ") + c);
    return static_cast<int>(at - kCodecAlphabet);
}

}  // namespace

std::string encode_series(const std::vector<int32_t>& values) {
    std::string out;
    int64_t previous = 0;
    size_t i = 0;
    while (i < values.size()) {
        // Differences are taken in 64 bits, since two int32_t values can lie further apart than 32
        // bits hold.
        const int64_t delta = static_cast<int64_t>(values[i]) - previous;
        size_t run = 1;
        while (i + run < values.size() &&
               static_cast<int64_t>(values[i + run]) - values[i + run - 1] == delta)
            ++run;
        put_unsigned(out, zigzag(delta));
        if (run >= kShortestRun) {
            out += kCodecRepeat;
            // The delta written above counts as the first of the run: 5, 10, 15, 20 gives "K~D".
            put_unsigned(out, run - 1);
        } else {
            for (size_t k = 1; k < run; ++k) put_unsigned(out, zigzag(delta));
        }
        i += run;
        previous = values[i - 1];
    }
    return out;
}

std::vector<int32_t> decode_series(const std::string& text) {
    std::vector<int32_t> out;
    int64_t value = 0, delta = 0;
    size_t i = 0;
    auto read_unsigned = [&] {
        uint64_t v = 0;
        int shift = 0;
        for (;;) {
            if (i >= text.size()) throw std::invalid_argument("a number is cut short");
            const int d = digit_of(text[i++]);
            v |= static_cast<uint64_t>(d & 31) << shift;
            shift += 5;
            if (d < 32) return v;
        }
    };
    while (i < text.size()) {
        if (text[i] == kCodecRepeat) {
            ++i;
            for (uint64_t n = read_unsigned(); n > 0; --n)
                out.push_back(static_cast<int32_t>(value += delta));
            continue;
        }
        const uint64_t z = read_unsigned();
        // Odd numbers are the negative deltas: 3 gives -2, 4 gives 2.
        delta = (z & 1) != 0 ? -static_cast<int64_t>((z + 1) / 2) : static_cast<int64_t>(z / 2);
        out.push_back(static_cast<int32_t>(value += delta));
    }
    return out;
}

}  // namespace arena
