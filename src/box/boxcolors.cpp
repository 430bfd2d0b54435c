/* The box colour table and the global palette, 16-bit components. The box colour table is the
   only one in the program: the application's "boxcolor" and "getboxcolor", the patcher's
   index conversions and the preferences file all go through it. Each entry is one atomic word
   (three components packed), so the scheduler may set a colour while windows convert colours
   without a lock, and a reader sees an entry whole, never half of an old and half of a new one.

   "zovboxcolors.txt" is read as data, never evaluated (evaluating would send any message to
   any receiver the file names): only lines "zov boxcolor i r g b f" with i 1 to 15 and
   components 0 to 255 apply, without saving; the index-0 line this program writes is taken
   silently; anything else is counted and reported in one console line. Components of a
   colour are clamped to 0-1 (NaN 0) before they are widened: a conversion out of range is
   undefined. */
#include "box/boxcolors.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/pathnames.h"
#include "files/preferencesfolder.h"
#include "files/textpreferences.h"
#include "kernel/console.h"
#include "kernel/symbols.h"

namespace {

constexpr const char *kFileName = "zovboxcolors.txt";

constexpr t_rgb16 kInitialBoxColors[16] = {
    {0xAAAA, 0xAAAA, 0xAAAA}, {0xCCCC, 0x9C28, 0x6147}, {0xFFFF, 0xBD6F, 0x9C28}, {0xCCCC, 0x8CCC, 0x8CCC},
    {0xFFFF, 0x9C28, 0x9C28}, {0xFFFF, 0xE3D6, 0x170A}, {0x28F5, 0xCCCC, 0x8CCC}, {0x4A3D, 0x9C28, 0x6147},
    {0x6147, 0x9C28, 0x9C28}, {0x9C28, 0xB332, 0xFFFF}, {0xC28E, 0xB5C1, 0xCF5B}, {0x9999, 0x9999, 0xFFFF},
    {0x6666, 0x6666, 0xCCCC}, {0x9999, 0x6666, 0x9999}, {0xFFFF, 0x5C28, 0xAE13}, {0xFFFF, 0x8A3C, 0xD709},
};

const t_rgb16 kPalette[16] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0x0000, 0x0000, 0x0000}, {0xCE00, 0x9C00, 0x6300}, {0xFFFF, 0x6666, 0x3333},
    {0x2900, 0xCC00, 0x8D00}, {0x0000, 0xBBBB, 0x0000}, {0x3100, 0x9C00, 0x6300}, {0x3333, 0x6666, 0x6666},
    {0x9999, 0xFFFF, 0xFFFF}, {0x0000, 0x9999, 0xFFFF}, {0x0000, 0x0000, 0xDDDD}, {0x3333, 0x0000, 0x9999},
    {0xC300, 0xB600, 0xD100}, {0x9999, 0x9999, 0xFFFF}, {0x6666, 0x6666, 0xCCCC}, {0x3333, 0x3333, 0x6666},
};

constexpr uint64_t pack(const t_rgb16 &c)
{
    return uint64_t(c.red) << 32 | uint64_t(c.green) << 16 | uint64_t(c.blue);
}

t_rgb16 unpack(uint64_t v)
{
    return {static_cast<unsigned short>(v >> 32), static_cast<unsigned short>(v >> 16),
            static_cast<unsigned short>(v)};
}

struct Table {
    std::atomic<uint64_t> entries[16];
    Table()
    {
        for (int i = 0; i < 16; ++i)
            entries[i].store(pack(kInitialBoxColors[i]), std::memory_order_relaxed);
    }
};

Table &table()
{
    static Table t;
    return t;
}

t_rgb16 entry(long index) { return unpack(table().entries[index].load(std::memory_order_acquire)); }

unsigned short widen(double component)
{
    const double c = std::isnan(component) ? 0 : component < 0 ? 0 : component > 1 ? 1 : component;
    return static_cast<unsigned short>(c * 65535 + 0.5);
}

/* A whole token as a decimal integer (an optional minus, at most nine digits). */
bool integerToken(const std::string &t, long &out)
{
    const size_t digits = t.size() - (t[0] == '-' ? 1 : 0);
    if (digits == 0 || digits > 9)
        return false;
    for (size_t i = t[0] == '-' ? 1 : 0; i < t.size(); ++i)
        if (t[i] < '0' || t[i] > '9')
            return false;
    out = std::strtol(t.c_str(), nullptr, 10);
    return true;
}

enum class LineKind { Empty, Applied, OwnIndexZero, Skipped };

LineKind takeLine(const std::vector<std::string> &tokens)
{
    if (tokens.empty())
        return LineKind::Empty;
    long v[5];
    if (tokens.size() != 7 || tokens[0] != "zov" || tokens[1] != "boxcolor")
        return LineKind::Skipped;
    for (int i = 0; i < 5; ++i)
        if (!integerToken(tokens[2 + i], v[i]))
            return LineKind::Skipped;
    for (int i = 1; i < 4; ++i)
        if (v[i] < 0 || v[i] > 255)
            return LineKind::Skipped;
    if (v[0] == 0)
        return LineKind::OwnIndexZero;
    if (v[0] < 1 || v[0] > 15)
        return LineKind::Skipped;
    t_rgb16 c{static_cast<unsigned short>(v[1] << 8), static_cast<unsigned short>(v[2] << 8),
              static_cast<unsigned short>(v[3] << 8)};
    boxcolor_setcolor(v[0], &c, 0);
    return LineKind::Applied;
}

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

} // namespace

namespace zov::box {

long boxColorsFromText(const char *text, size_t size)
{
    long skipped = 0;
    std::vector<std::string> tokens;
    std::string token;
    auto endToken = [&] {
        if (!token.empty())
            tokens.push_back(std::move(token));
        token.clear();
    };
    for (size_t i = 0; i <= size; ++i) {
        const bool end = i == size;
        const char c = end ? ';' : text[i];
        if (c == ';') {
            endToken();
            if (takeLine(tokens) == LineKind::Skipped)
                ++skipped;
            tokens.clear();
        } else if (space(c)) {
            endToken();
        } else if (token.size() < 64) {
            token += c;
        } else {
            token = "\x01"; // longer than any valid token: keeps the line invalid, bounded
        }
    }
    return skipped;
}

void resetBoxColors()
{
    for (int i = 0; i < 16; ++i)
        table().entries[i].store(pack(kInitialBoxColors[i]), std::memory_order_release);
}

} // namespace zov::box

extern "C" {

void boxcolor_init(void)
{
    short prefs = 0;
    if (preferences_path(nullptr, 0, &prefs) != 0)
        return;
    char name[MAX_PATH_CHARS];
    if (path_toabsolutesystempath(prefs, kFileName, name) != 0)
        return;
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const long skipped = zov::box::boxColorsFromText(text.data(), text.size());
    if (skipped > 0)
        error("%s: %ld line%s skipped (only \"zov boxcolor\" lines with an index 1 to 15 and components 0 to "
              "255 are read)",
              kFileName, skipped, skipped == 1 ? "" : "s");
}

void boxcolor_setcolor(long index, t_rgb16 *color, long save)
{
    if (!color || index < 1 || index > 15)
        return;
    table().entries[index].store(pack(*color), std::memory_order_release);
    if (save)
        boxcolor_saveprefs();
}

short boxcolor_saveprefs(void)
{
    short prefs = 0;
    if (short err = preferences_path(nullptr, 1, &prefs))
        return err;
    t_binbuf *b = textpreferences_open();
    for (long i = 0; i < 16; ++i) {
        const t_rgb16 c = entry(i);
        textpreferences_add(b, "slllll", gensym("boxcolor"), int(i), int(c.red >> 8), int(c.green >> 8),
                            int(c.blue >> 8), 0);
    }
    return textpreferences_close(b, kFileName, prefs);
}

void box_getcolor(void *, long index, t_rgb16 *out)
{
    bug("box_getcolor: we need a simple way to do this.");
    if (out && index >= 0 && index < 16)
        *out = entry(index);
}

void palette_getcolor(void *, long index, t_rgb16 *out)
{
    if (out && index >= 0 && index < 16)
        *out = kPalette[index];
}

long boxcolor_rgb2index(t_rgb16 *c)
{
    if (!c)
        return -1;
    for (long i = 0; i < 16; ++i) {
        const t_rgb16 e = entry(i);
        if (e.red == c->red && e.green == c->green && e.blue == c->blue)
            return i;
    }
    return -1;
}

void set_jrgba_from_palette_index(short index, t_jrgba *c)
{
    if (!c || index < 0 || index >= 16)
        return;
    t_rgb16 rgb{};
    palette_getcolor(nullptr, index, &rgb);
    *c = {rgb.red / 65535.0, rgb.green / 65535.0, rgb.blue / 65535.0, 1.0};
}

void set_jrgba_from_boxcolor_index(short index, t_jrgba *c)
{
    if (!c)
        return;
    // Index 1 (and any index out of range) is white; 2 to 16 are the table's entries 1 to 15,
    // in 8-bit steps as old patchers stored them.
    if (index < 2 || index > 16) {
        *c = {1.0, 1.0, 1.0, 1.0};
        return;
    }
    const t_rgb16 e = entry(index - 1);
    *c = {(e.red >> 8) / 255.0, (e.green >> 8) / 255.0, (e.blue >> 8) / 255.0, 1.0};
}

long get_boxcolor_index_from_jrgba(t_jrgba *c)
{
    if (!c)
        return -1;
    t_rgb16 rgb{widen(c->red), widen(c->green), widen(c->blue)};
    return boxcolor_rgb2index(&rgb);
}

} // extern "C"
