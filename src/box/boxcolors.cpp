/* The box colour table and the global palette, 16-bit components. Components of a colour are
   clamped to 0-1 (NaN 0) before they are widened: a conversion out of range is undefined. */
#include "box/boxcolors.h"

#include <cmath>

namespace {

const t_rgb16 kBoxColors[16] = {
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

unsigned short widen(double component)
{
    const double c = std::isnan(component) ? 0 : component < 0 ? 0 : component > 1 ? 1 : component;
    return static_cast<unsigned short>(c * 65535 + 0.5);
}

} // namespace

extern "C" {

void palette_getcolor(void *, long index, t_rgb16 *out)
{
    if (out && index >= 0 && index < 16)
        *out = kPalette[index];
}

long boxcolor_rgb2index(t_rgb16 *c)
{
    if (!c)
        return -1;
    for (long i = 0; i < 16; ++i)
        if (kBoxColors[i].red == c->red && kBoxColors[i].green == c->green && kBoxColors[i].blue == c->blue)
            return i;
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

long get_boxcolor_index_from_jrgba(t_jrgba *c)
{
    if (!c)
        return -1;
    t_rgb16 rgb{widen(c->red), widen(c->green), widen(c->blue)};
    return boxcolor_rgb2index(&rgb);
}

} // extern "C"
