/* UTF-8 and UTF-16 and the composed normal form, on the platform's Unicode layer. */
#include <cstring>
#include <string>

#include "files/charset.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "platform/unicode.h"

namespace {

t_unichar *newUnits(const std::u16string &units, long *outlength)
{
    auto *block = reinterpret_cast<t_unichar *>(sysmem_newptr((units.size() + 1) * sizeof(t_unichar)));
    if (!block)
        return nullptr;
    if (!units.empty())
        std::memcpy(block, units.data(), units.size() * sizeof(t_unichar));
    block[units.size()] = 0;
    if (outlength)
        *outlength = static_cast<long>(units.size());
    return block;
}

std::u16string_view unitsOf(const t_unichar *text, long length)
{
    const auto *p = reinterpret_cast<const char16_t *>(text);
    if (length > 0)
        return {p, static_cast<size_t>(length)};
    size_t n = 0;
    while (p[n])
        ++n;
    return {p, n};
}

/* The composed UTF-8 text in a zeroed block sized as the platform sizes it: three bytes for
   each UTF-16 unit plus one. */
char *composedBlock(std::u16string_view units, long *outlength)
{
    auto composed = zov::platform::composeUtf16(units);
    if (!composed)
        return nullptr;
    auto utf8 = zov::platform::utf16ToUtf8(*composed);
    if (!utf8)
        return nullptr;
    size_t size = composed->size() * 3 + 1;
    char *block = sysmem_newptrclear(size);
    if (!block)
        return nullptr;
    std::memcpy(block, utf8->data(), utf8->size());
    if (outlength)
        *outlength = static_cast<long>(size);
    return block;
}

} // namespace

extern "C" {

t_unichar *UTF8ToUnicode(const char *utf8, long *outlength)
{
    if (outlength)
        *outlength = 0;
    if (!utf8) {
        error("Attempting to convert non UTF-8 characters");
        return newUnits({}, outlength);
    }
    if (auto units = zov::platform::utf8ToUtf16(utf8))
        return newUnits(*units, outlength);
    std::string replaced(utf8);
    for (char &c : replaced)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '*';
    error("Attempting to convert non UTF-8 characters");
    auto units = zov::platform::utf8ToUtf16(replaced);
    error("Attempting to convert non UTF-8 characters");
    return newUnits(units ? *units : std::u16string(), outlength);
}

char *UnicodeToUTF8(const t_unichar *text, long length, long *outlength)
{
    if (outlength)
        *outlength = 0;
    if (!text)
        return nullptr;
    std::u16string_view units = unitsOf(text, length);
    if (char *block = composedBlock(units, outlength))
        return block;
    std::string lossy = zov::platform::utf16ToUtf8Lossy(units);
    char *block = sysmem_newptrclear(units.size() + 1);
    if (!block)
        return nullptr;
    std::memcpy(block, lossy.data(), std::min(lossy.size(), units.size()));
    if (outlength)
        *outlength = static_cast<long>(units.size());
    return block;
}

t_unichar *charset_utf8tounicode(const char *utf8, long *outlength)
{
    return UTF8ToUnicode(utf8, outlength);
}

char *charset_unicodetoutf8(const t_unichar *text, long length, long *outlength)
{
    return UnicodeToUTF8(text, length, outlength);
}

long zovstring_conform_cfstring(const t_unichar *text, char **out, long *outlength)
{
    if (!text || !out)
        return 0;
    char *block = composedBlock(unitsOf(text, 0), outlength);
    if (!block)
        return 0;
    *out = block;
    return 1;
}

long zovstring_conform(const char *text, long length, char **out, long *outlength)
{
    if (!text || length <= 0 || !out)
        return 0;
    bool high = false;
    for (long i = 0; i < length && text[i] && !high; ++i)
        high = static_cast<unsigned char>(text[i]) >= 0x80;
    if (!high)
        return 0;
    auto units = zov::platform::utf8ToUtf16(text);
    if (!units)
        return 0;
    char *block = composedBlock(*units, outlength);
    if (!block)
        return 0;
    *out = block;
    return 1;
}

} // extern "C"
