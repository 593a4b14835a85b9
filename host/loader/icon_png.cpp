/*
 * Turns a picture away before the file is touched when it is null or not of the expected side, and
 * otherwise leaves the encoding to stb.
 */
#include "loader/icon_png.h"

#include <cerrno>
#include <cstring>

// Only the writer is built here; the reader stays declarations.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "loader/stb_headers.h"

namespace arena {

std::string write_icon_png(const ItemIcon* icon, const std::string& path) {
    constexpr int kChannels = 3;
    if (!icon) return "registered without a picture";
    if (icon->width != kItemIconSide || icon->height != kItemIconSide) {
        return "the icon is " + std::to_string(icon->width) + "x" + std::to_string(icon->height) +
               ", expected " + std::to_string(kItemIconSide) + "x" + std::to_string(kItemIconSide);
    }
    // stb tells only that it failed, so errno is zeroed first; a value left by an earlier call
    // would otherwise be printed as this file's reason.
    errno = 0;
    if (!stbi_write_png(path.c_str(), kItemIconSide, kItemIconSide, kChannels, icon->pixels,
                        kItemIconSide * kChannels)) {
        return std::string("cannot write ") + path + (errno ? ": " : "") +
               (errno ? std::strerror(errno) : "");
    }
    return {};
}

}  // namespace arena
