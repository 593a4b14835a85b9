/*
 * Packs text into gzip and base64 and unpacks both again. The replay page stores its log by
 * compressing first and encoding the result, so reading it back takes from_base64 and then
 * gunzip_text. The functions share no state, and each zlib stream is set up and ended within one
 * call.
 */
#include "replay/gzip_text.h"

#include <zlib.h>

#include <stdexcept>

namespace arena {

namespace {

// zlib's window bits for a gzip wrapper instead of a zlib one.
constexpr int kGzipWindow = 15 + 16;
constexpr int kMemoryLevel = 8;

}  // namespace

std::string gzip_text(const std::string& text) {
    // Zeroed fields matter: null allocator pointers tell zlib to use its own.
    z_stream z{};
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib would not start");
    // deflateBound gives the largest size the output can need, so a single deflate call with
    // Z_FINISH can complete and no loop is needed. The string is cut to the real length
    // afterwards.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int done = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    // Checked after deflateEnd, so that throwing does not leak the zlib state.
    if (done != Z_STREAM_END) throw std::runtime_error("zlib did not finish");
    return out;
}

std::string base64(const std::string& bytes) {
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One or two bytes are left over. The byte "M" (77) gives the digits 19 and 16, thus "TQ==";
    // two bytes give three digits and one "=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string gunzip_text(const std::string& gzipped) {
    z_stream z{};
    if (inflateInit2(&z, kGzipWindow) != Z_OK) throw std::runtime_error("zlib would not start");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data()));
    z.avail_in = static_cast<uInt>(gzipped.size());
    std::string out;
    char buffer[1 << 16];
    int status = Z_OK;
    // Cut-off input ends the loop too: with nothing left to read, inflate reports an error status
    // instead of Z_OK, and the check below throws.
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    if (status != Z_STREAM_END) throw std::runtime_error("not a whole gzip member");
    return out;
}

std::string from_base64(const std::string& text) {
    std::string out;
    unsigned v = 0;
    int bits = 0;
    for (char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else if (c == '=' || c == '\n' || c == '\r' || c == ' ')
            continue;
        else
            throw std::runtime_error(std::string("not base64: ") + c);
        // Older bits may run off the top of v; only the lowest ones still count. For "TQ==", 19 *
        // 64 + 16 = 1232 holds 12 bits, and shifting out the spare 4 gives 77, "M".
        v = (v << 6) | static_cast<unsigned>(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((v >> bits) & 0xff);
        }
    }
    return out;
}

}  // namespace arena
