/*
 * Keeps a process-wide table that leads from a plug-in format's name to the record describing its
 * preset files. The set-up call matches the host's formats against a fixed list of rows and stores
 * a record for each row that matches; the lookup then answers from the table. A lookup before the
 * set-up, or for a name without a row, gives null.
 */
#include "audiohost/presetformats.h"

#include "audiohost/pluginformats.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace zov::audiohost {

namespace {

// Puts the first character in the top byte, so "AFxB" gives 0x41467842. The uint8_t casts keep a
// negative char from spreading its sign over the other bytes.
constexpr uint32_t fourCharCode(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

struct Row {
    const char *format;
    char hasbank;
    char flag;
    const char *banksuffix;
    const char *programsuffix;
    uint32_t banktype;
    uint32_t programtype;
};

const Row rows[] = {
    {"VST", 1, 0, "fxb", "fxp", fourCharCode("AFxB"), fourCharCode("AFxP")},
    {"AudioUnit", 0, 1, "", "aupreset", 0, fourCharCode("AUps")},
};

/* Main thread: filled by the class set-up (and the tests' formats); read by creation. The
   values are records that live as long as the process, so the table never frees them. */
t_hashtab *g_table = nullptr;

t_presetformatinfo *newRecord(const Row &row)
{
    auto *info = reinterpret_cast<t_presetformatinfo *>(sysmem_newptrclear(sizeof(t_presetformatinfo)));
    if (!info)
        return nullptr;
    info->hasbank = row.hasbank;
    info->flag1 = row.flag;
    info->flag2 = row.flag;
    info->banksuffix = gensym(row.banksuffix);
    info->programsuffix = gensym(row.programsuffix);
    info->banktype = row.banktype;
    info->programtype = row.programtype;
    return info;
}

} // namespace

t_presetformatinfo *presetFormatInfo(t_symbol *formatName)
{
    t_object *found = nullptr;
    if (!g_table || !formatName || hashtab_lookup(g_table, formatName, &found) != 0)
        return nullptr;
    return reinterpret_cast<t_presetformatinfo *>(found);
}

} // namespace zov::audiohost

using namespace zov::audiohost;

extern "C" void jpluginwrapper_initpresetformatinfo(void)
{
    if (!g_table) {
        g_table = hashtab_new(0);
        if (!g_table)
            return;
        // The values are plain records cast to t_object pointers, so the table has to treat them
        // as data.
        hashtab_flags(g_table, OBJ_FLAG_DATA);
    }
    for (auto *format : pluginFormats()) {
        for (const Row &row : rows) {
            t_symbol *key = gensym(row.format);
            // The format's name may differ in case, but the key keeps the row's spelling: a format
            // called "vst" is stored under "VST". A key already present is skipped, so a repeated
            // run allocates no second record.
            if (!format->getName().equalsIgnoreCase(row.format) || presetFormatInfo(key))
                continue;
            if (t_presetformatinfo *info = newRecord(row))
                hashtab_store(g_table, key, reinterpret_cast<t_object *>(info));
        }
    }
}
