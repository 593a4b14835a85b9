// The compact text the replay page keeps a number series in: deltas, zig-zag
// mapped, as base-32 digits over a URL-safe alphabet, runs of one delta folded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arena {

// Digits 0-31 end a number, 32-63 carry five more bits (least significant first).
constexpr const char* kCodecAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
// "~N": the previous delta N more times.
constexpr char kCodecRepeat = '~';

std::string encode_series(const std::vector<int32_t>& values);
// The inverse; throws std::invalid_argument on a character outside the code.
std::vector<int32_t> decode_series(const std::string& text);

}  // namespace arena
