/* The named queries over a placed file database, and their answers without one. */
#include <string>

#include "browser/querykind.h"
#include "browsertest.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"

namespace {

using zovtest::BrowserTest;
using zovtest::ThingRow;

// What "execute" or "get" fills in: count entries in two parallel arrays, so kinds[i] belongs to
// names[i]. There is no destructor, so whoever holds an answer with rows calls free() once; copies
// share the same arrays. nameTexts() copies the texts, and they stay valid after free().
struct Answer {
    long count = 0;
    t_symbol **names = nullptr;
    t_symbol **kinds = nullptr;
    std::vector<std::string> nameTexts() const
    {
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(names[i]->s_name);
        return out;
    }
    void free()
    {
        sysmem_freeptr(names);
        sysmem_freeptr(kinds);
    }
};

// Without kinds the method gets a null address, not the address of a null pointer, which is the
// case where the caller does not want kinds at all.
Answer execute(t_object *query, bool withKinds = true)
{
    Answer a;
    object_method(query, gensym("execute"), &a.count, &a.names, withKinds ? &a.kinds : nullptr);
    return a;
}

class QueryKind : public BrowserTest {};

// No file database is placed here. querykind_init must still hand back a list, though an empty
// one, and a query made directly must answer 0 rows and leave names null, so there are no arrays
// to free.
TEST_F(QueryKind, WithoutAFileDatabaseTheListIsEmptyAndQueriesFindNothing)
{
    t_linklist *list = nullptr;
    querykind_init(&list);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(linklist_getsize(list), 0);
    object_free(list);

    t_object *made = &querykind_new(gensym("patcher"), gensym("Patchers"), nullptr, nullptr)->ob;
    Answer a = execute(made);
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.names, nullptr);
    object_free(made);
}

// Rows go in out of order on purpose. The patcher query sorts by the sixth value of the row:
// Alpha, Mid, Yak, Zed gives c, d, a, b, which is neither the file names' order nor the order of
// insertion.
TEST_F(QueryKind, TheTwelveQueriesFindTheirRowsInOrder)
{
    t_database *db = memoryThings();
    placeFileDatabase(db);
    addThing(db, ThingRow{"b.zovpat", "patcher", "JSON", "", "/p", "Zed", "bpatcher"});
    addThing(db, ThingRow{"a.zovpat", "patcher", "JSON", "", "/p", "Yak", "abstraction,poly"});
    addThing(db, ThingRow{"c.zovpat", "patcher", "JSON", "", "/p", "Alpha", "vorlen ulk"});
    // One row whose tags serve four narrower queries: pfft, midi, sivo and dsp_ulk. c.zovpat also
    // has the word ulk, but with vorlen instead of dsp, and so belongs to vor_ulk and not to
    // dsp_ulk.
    addThing(db, ThingRow{"d.zovpat", "patcher", "JSON", "", "/p", "Mid", "dsp,ulk midi pfft sivo"});
    // Tagged bpatcher like b.zovpat but with the status "deleted", so it must show up in neither
    // the patcher nor the bpatchers answer.
    addThing(db, ThingRow{"gone.zovpat", "patcher", "JSON", "", "/p", "Gone", "bpatcher", "", "deleted"});
    addThing(db, ThingRow{"img.png", "imagefile", "PNGf", "", "/Users/x/pics"});
    // This image and the next must stay out of "Images": one lies under "OST:", the other in a
    // patches/picts folder. That leaves img.png alone.
    addThing(db, ThingRow{"factory.png", "imagefile", "PNGf", "", "OST:/media"});
    addThing(db, ThingRow{"pict.png", "imagefile", "PNGf", "", "/x/patches/picts/y"});
    addThing(db, ThingRow{"dev.azvd", "zovforuvra", "azvd", "", "/d"});

    t_linklist *list = nullptr;
    querykind_init(&list);
    const struct {
        const char *name;
        const char *label;
        std::vector<std::string> files;
    } expected[] = {
        {"patcher", "Patchers", {"c.zovpat", "d.zovpat", "a.zovpat", "b.zovpat"}},
        {"bpatchers", "Bpatchers", {"b.zovpat"}},
        {"abstractions", "Abstractions", {"a.zovpat"}},
        {"pfft_abstractions", "pfft~ Abstractions", {"d.zovpat"}},
        {"poly_abstractions", "poly~ Abstractions", {"a.zovpat"}},
        {"midi_abstractions", "MIDI Abstractions", {"d.zovpat"}},
        {"sivo_abstractions", "Audio Abstractions", {"d.zovpat"}},
        {"vor_abstractions", "Vorlen Abstractions", {"c.zovpat"}},
        {"dsp_ulk", "ulk~ Patchers", {"d.zovpat"}},
        {"vor_ulk", "vor.ulk Patchers", {"c.zovpat"}},
        {"imagefile", "Images", {"img.png"}},
        {"azvd", "Zov for Uvra devices", {"dev.azvd"}},
    };
    // An ASSERT, because the loop below takes list entries by the same index and would run past a
    // shorter list.
    ASSERT_EQ(linklist_getsize(list), static_cast<t_atom_long>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        auto *q = static_cast<t_querykind *>(linklist_getindex(list, static_cast<long>(i)));
        // Symbols are compared by pointer, which works because gensym gives one symbol for equal
        // texts.
        EXPECT_EQ(q->name, gensym(expected[i].name));
        t_symbol *label = nullptr;
        object_method(q, gensym("getlabel"), &label);
        EXPECT_EQ(label, gensym(expected[i].label));
        Answer a = execute(&q->ob);
        EXPECT_EQ(a.nameTexts(), expected[i].files) << expected[i].name;
        // The table is positional: entry 10 is the images, entry 11 the devices, and the rest give
        // patchers. Inserting a query before them means changing these numbers. The last query is
        // named azvd, yet its rows have the kind zovforuvra.
        for (long k = 0; k < a.count; ++k)
            EXPECT_EQ(a.kinds[k], gensym(i == 10 ? "imagefile" : i == 11 ? "zovforuvra" : "patcher"));
        a.free();
    }

    // A null kinds address fills only the names; no rows leave the caller's pointers alone.
    auto *first = static_cast<t_querykind *>(linklist_getindex(list, 0));
    Answer names = execute(&first->ob, false);
    EXPECT_EQ(names.count, 4);
    EXPECT_EQ(names.kinds, nullptr);
    names.free();
    // The query objects stay as they are; only the table is emptied, so the next run of the first
    // query meets no rows.
    ASSERT_EQ(db_query(db, nullptr, "DELETE FROM _things"), 0);
    Answer none;
    // A marker address that is compared but never read. It must still be there afterwards, which
    // shows that names was not written; for the same reason this answer must not go through
    // free().
    none.names = reinterpret_cast<t_symbol **>(0x10);
    object_method(first, gensym("execute"), &none.count, &none.names, &none.kinds);
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.names, reinterpret_cast<t_symbol **>(0x10));
    object_free(list);
}

// Here the query gets its section name as an argument to object_new and is asked with "get", which
// also returns a code. The order differs from the listed patcher query: a.zovpat (Yak) comes
// before v.zovpat (Vee), so the sixth value does not decide it.
TEST_F(QueryKind, AQueryMadeBySectionNameAnswersGetWithNamesAndKinds)
{
    t_database *db = memoryThings();
    placeFileDatabase(db);
    addThing(db, ThingRow{"metro", "object", "", "", "/o", "metro"});
    addThing(db, ThingRow{"a.zovpat", "patcher", "JSON", "", "/p", "Yak", "abstraction,poly"});
    addThing(db, ThingRow{"v.zovpat", "patcher", "JSON", "", "/p", "Vee", "vorlen,abstraction"});
    addThing(db, ThingRow{"beat.mid", "midifile", "Midi", "", "/m"});
    addThing(db, ThingRow{"loop.wav", "audiofile", "WAVE", "", "/s"});
    addThing(db, ThingRow{"gen.ulkdsp", "ulkdsp", "", "", "/g"});
    const struct {
        const char *section;
        std::vector<std::string> names;
        const char *kind;
    } cases[] = {
        {"objects", {"metro"}, "object"},
        {"abstractions", {"a.zovpat", "v.zovpat"}, "patcher"},
        {"vorlen abstractions", {"v.zovpat"}, "patcher"},
        {"poly abstractions", {"a.zovpat"}, "patcher"},
        {"patchers", {"a.zovpat", "v.zovpat"}, "patcher"},
        {"midi", {"beat.mid"}, "midifile"},
        {"audio", {"loop.wav"}, "audiofile"},
        {"dsp code generator", {"gen.ulkdsp"}, "ulkdsp"},
        {"clippings", {}, ""},
    };
    for (const auto &c : cases) {
        auto *q = static_cast<t_object *>(object_new(gensym("nobox"), gensym("querykind"), gensym(c.section), nullptr,
                                                     nullptr, nullptr));
        ASSERT_NE(q, nullptr);
        Answer a;
        // object_method returns a pointer-sized value, so the code is read back through an integer
        // cast. "clippings" is a known section without rows: it answers 0 with an empty list, and
        // its kind is never compared.
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(q, gensym("get"), &a.count, &a.names, &a.kinds)), 0);
        EXPECT_EQ(a.nameTexts(), c.names) << c.section;
        for (long k = 0; k < a.count; ++k)
            EXPECT_EQ(a.kinds[k], gensym(c.kind)) << c.section;
        a.free();
        object_free(q);
    }
    auto *unknown = static_cast<t_object *>(object_new(gensym("nobox"), gensym("querykind"), gensym("nothing"), nullptr,
                                                       nullptr, nullptr));
    Answer a;
    // An unknown section still makes an object; the failure shows up only here, as -1 with the
    // count left at 0. That is how a caller tells it from a known section that found nothing.
    EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(unknown, gensym("get"), &a.count, &a.names, &a.kinds)), -1);
    EXPECT_EQ(a.count, 0);
    object_free(unknown);
}

} // namespace
