/* UTF-8 and UTF-16 and the composed normal form, on the platform's Unicode layer. */
#include <cstring>
#include <string>

#include "files/charset.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "platform/unicode.h"

namespace {

// Copies the units into a new sysmem block and ends it with a 0 that outlength does not count.
// Empty input still gives a block of one unit, so null means that the allocation failed.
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

// A length of 0 or below means that the text is terminated and is measured here. A positive length
// is taken as given, zeros inside it included. The view borrows the text, which must outlive it.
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

// Carries the block and its size from the allocateComposed callback back to composedBlock.
struct ComposedBlock {
    char *block = nullptr;
    size_t size = 0;
};

/* The block for a composed text: zeroed, sized as the platform sizes it, three bytes for each
   UTF-16 unit plus one. */
char *allocateComposed(size_t units, void *context)
{
    auto *c = static_cast<ComposedBlock *>(context);
    // Three bytes hold the longest UTF-8 form of a single unit, and a surrogate pair needs four
    // bytes for its two units. Five units give 16 bytes.
    c->size = units * 3 + 1;
    c->block = sysmem_newptrclear(c->size);
    return c->block;
}

// The length handed back is the size of the whole block, not that of the text in it.
char *composedBlock(std::u16string_view units, long *outlength)
{
    ComposedBlock c;
    if (!zov::platform::composeToUtf8(units, &allocateComposed, &c)) {
        // The conversion can fail after the callback has allocated, so the block is released here.
        sysmem_freeptr(c.block);
        return nullptr;
    }
    if (outlength)
        *outlength = static_cast<long>(c.size);
    return c.block;
}

/* The UTF-16 form of valid UTF-8 in a new terminated block; null when the text is not valid. */
t_unichar *unitsBlock(const char *utf8, long *outlength)
{
    size_t n = std::strlen(utf8);
    // UTF-8 never decodes to more UTF-16 units than it has bytes, since even a four-byte character
    // gives two units. So n + 1 units have room for the text and its terminator.
    auto *block = reinterpret_cast<t_unichar *>(sysmem_newptr((n + 1) * sizeof(t_unichar)));
    if (!block)
        return nullptr;
    auto units = zov::platform::utf8ToUtf16Into({utf8, n}, reinterpret_cast<char16_t *>(block), n + 1);
    if (!units) {
        sysmem_freeptr(block);
        return nullptr;
    }
    block[*units] = 0;
    if (outlength)
        *outlength = static_cast<long>(*units);
    return block;
}

} // namespace

extern "C" {

// Text that is not valid is tried again with every byte of 0x80 or above turned into an asterisk,
// which leaves plain ASCII. A damaged text thus loses its good accented letters too, and a
// two-byte letter shows as two asterisks. Null input gives an empty block.
t_unichar *UTF8ToUnicode(const char *utf8, long *outlength)
{
    if (outlength)
        *outlength = 0;
    if (!utf8) {
        error("Attempting to convert non UTF-8 characters");
        return newUnits({}, outlength);
    }
    if (t_unichar *block = unitsBlock(utf8, outlength))
        return block;
    std::string replaced(utf8);
    for (char &c : replaced)
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '*';
    error("Attempting to convert non UTF-8 characters");
    t_unichar *block = unitsBlock(replaced.c_str(), outlength);
    error("Attempting to convert non UTF-8 characters");
    return block ? block : newUnits({}, outlength);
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
    // At most one byte for each unit is copied, so the last byte of the zeroed block stays 0 as
    // the terminator.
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

// On 0 neither out nor outlength has been written; on 1 the caller owns the new block.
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

// Gives 0 for plain ASCII, which composing would not change, so the caller keeps using its own
// text. The length bounds just this search for a high byte; the conversion gets the bare pointer,
// so the text must be terminated.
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
