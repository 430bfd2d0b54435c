/* Any bytes as the object lookup file: read as the store reads it, indexed, then filtered as
   the Explorer filters (its tags and a one-letter search); every kept record must pass that
   filter, be a record of the store, and sit in name order, and the categories must sort. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <strings.h>
#include <vector>

#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "files/dictionaryfiles.h"
#include "fuzzcheck.h"
#include "fuzzworld.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

// Filled by the start-up with the lookup file's path on disk; each input overwrites that file, and
// the store's reader then finds it by name through the folder id below.
std::string g_file;
short g_folder = 0;

t_symbol *nameOf(t_dictionary *record)
{
    t_symbol *name = nullptr;
    dictionary_getsym(record, gensym("name"), &name);
    return name;
}

// Filters the loaded store with the given state and checks the resulting table, which maps each
// category symbol to a linklist of records. It runs twice per input on the same store, so freeing
// the table at the end must leave the records alive.
void checkFiltered(zov::browserui::ExplorerFilterState &state)
{
    t_hashtab *table = objdata_performfilter(&zov::browserui::explorerFilter, &state, 0, 0, nullptr);
    ASSERT_NE(table, nullptr);
    long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(table, &count, &keys);
    std::vector<t_symbol *> categories(keys, keys + count);
    std::sort(categories.begin(), categories.end(),
              [](t_symbol *a, t_symbol *b) { return objdata_categoryname_sort(a, b) < 0; });
    // The arguments are swapped, so the later category must compare strictly greater: a result of
    // 0, two different keys that tie, fails as well as a wrong order.
    for (size_t i = 1; i < categories.size(); ++i)
        EXPECT_GT(objdata_categoryname_sort(categories[i], categories[i - 1]), 0);
    for (t_symbol *category : categories) {
        EXPECT_STRNE(category->s_name, "Unlisted");
        t_object *list = nullptr;
        hashtab_lookup(table, category, &list);
        auto *items = reinterpret_cast<t_linklist *>(list);
        t_symbol *previous = nullptr;
        for (t_atom_long k = 0, n = linklist_getsize(items); k < n; ++k) {
            auto *record = static_cast<t_dictionary *>(linklist_getindex(items, k));
            t_symbol *name = nameOf(record);
            ASSERT_NE(name, nullptr);
            // Looking the name up must give this very record, not an equal one, so when names
            // repeat only the record the lookup answers with may be listed.
            EXPECT_EQ(zov::browserui::objdataRecord(name), record);
            t_atom_long flags = 0;
            dictionary_getlong(record, gensym("flags"), &flags);
            t_symbol *digest = nullptr;
            dictionary_getsym(record, gensym("digest"), &digest);
            EXPECT_TRUE(zov::browserui::explorerFilter(&state, name, digest, static_cast<long>(flags), gensym("object")));
            // Case is ignored and equal names pass. The previous name starts null for each
            // category, so order is checked within a list, not across lists.
            if (previous) {
                EXPECT_LE(strcasecmp(previous->s_name, name->s_name), 0);
            }
            previous = name;
        }
    }
    sysmem_freeptr(keys);
    object_free(table);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    g_folder = zovfuzz::startWorldWithFile("/Users/someone/obj-qlookup.json", "{}", g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the read below.
    std::ofstream(g_file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    t_dictionary *main = nullptr;
    if (dictionary_read("obj-qlookup.json", g_folder, &main) != 0 || !main) {
        if (main)
            object_free(main);
        // Without a dictionary the load must report an error and the filter must give no table.
        EXPECT_NE(zov::browserui::objdataLoad(nullptr), 0);
        EXPECT_EQ(objdata_performfilter(&zov::browserui::explorerFilter, nullptr, 0, 0, nullptr), nullptr);
        return 0;
    }
    EXPECT_EQ(zov::browserui::objdataLoad(main), 0);
    zov::browserui::ExplorerFilterState state;
    checkFiltered(state);
    state.selected = {false, true, false, true, false, false};
    state.search = "m";
    checkFiltered(state);
    // Empties the store between inputs, so that an unreadable input is not judged against this
    // one's records.
    zov::browserui::objdataReset();
    zov::ConsoleSink::instance().clear();
    return 0;
}
