#pragma once

#include <string>

namespace arena {

// The text as a gzip member (what a browser's DecompressionStream("gzip") reads).
std::string gzip_text(const std::string& text);
// RFC 4648 base64 with padding, no line breaks.
std::string base64(const std::string& bytes);

// The inverses, for tools that read a page back; both throw std::runtime_error on bad input.
std::string gunzip_text(const std::string& gzipped);
std::string from_base64(const std::string& text);

}  // namespace arena
