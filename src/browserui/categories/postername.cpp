/*
 * Builds the poster's file name from a cleaned, shortened file name and an FNV-1a hash of the full
 * path.
 */
#include "browserui/categories/postername.h"

#include <cstdint>
#include <cstdio>

namespace zov::browserui {

namespace {

uint64_t fnv1a(const std::string &text)
{
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

std::string posterName(const std::string &filename, const std::string &fullpath)
{
    std::string base;
    for (char c : filename)
        base += c == '/' || c == '\0' || c == '\n' ? '_' : c;
    size_t lead = 0;
    while (lead < base.size() && base[lead] == '.')
        base[lead++] = '_';
    if (base.size() > 100) {
        size_t cut = 100;
        // UTF-8 continuation bytes have the form 10xxxxxx. If a character fills bytes 99 and 100,
        // cut steps back to 99 and the whole character goes.
        while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80)
            --cut;
        base.resize(cut);
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(fnv1a(fullpath)));
    return base + "-" + digest + ".jpg";
}

} // namespace zov::browserui
