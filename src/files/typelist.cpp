/*
 * Turns a mask of category bits into a flat list of four-character type codes, and tests whether a
 * type is in such a list. typelist_make walks one constant table from top to bottom, so the
 * table's order, not the caller's bits, fixes the order of the result. typelist_included takes an
 * empty list as no filter at all.
 */
#include "files/typelist.h"

#include <initializer_list>

namespace {

// The first character lands in the top byte, so "TEXT" gives 0x54455854. The uint8_t casts keep a
// negative char from spreading sign bits over its neighbours.
constexpr uint32_t fourcc(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

struct Category {
    long bit;
    std::initializer_list<uint32_t> types;
};

// In the order they are filled: externals lead when asked for together with patchers.
const Category kCategories[] = {
    {TYPELIST_EXTERNALS, {fourcc("iLaX"), fourcc("zv64")}},
    {TYPELIST_PATCHERS,
     {fourcc("JSON"), fourcc("zovb"), fourcc("TEXT"), fourcc("UlkX"), fourcc("zPrj"), fourcc("zZip"), fourcc("zLsn")}},
    {TYPELIST_COLLECTIVES, {fourcc("zv@c")}},
    {TYPELIST_DEVICES, {fourcc("azvd")}},
    {TYPELIST_SNAPSHOTS, {fourcc("zv@s")}},
    {TYPELIST_CODEGEN, {fourcc("uDSP"), fourcc("uVOR")}},
    {TYPELIST_SNIPPETS, {fourcc("zSnp")}},
};

} // namespace

extern "C" {

// No bound is checked: the array must hold the types of the chosen categories, 15 when every bit
// is set.
void typelist_make(uint32_t *types, long include, short *count)
{
    short n = 0;
    for (const Category &c : kCategories)
        if (include & c.bit)
            for (uint32_t type : c.types)
                if (types)
                    types[n++] = type;
    if (count)
        *count = n;
}

long typelist_included(uint32_t type, const uint32_t *types, short count)
{
    if (count <= 0)
        return 1;
    if (!types)
        return 0;
    for (short i = 0; i < count; ++i)
        if (types[i] == type)
            return 1;
    return 0;
}

} // extern "C"
