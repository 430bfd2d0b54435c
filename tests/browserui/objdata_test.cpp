/* The object categories store over small lookup texts: the index, the flags, the filter and
   its query categories, the display order, badges and added categories; and the shipped
   lookup file against the classes the program registers. */
#include "browseruitest.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <tuple>
#include <sstream>

#include "browserui/explorer/objdata.h"
#include "data/jsonreader.h"
#include "kernel/appservices.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace {

using Strings = std::vector<std::string>;

// The store is global to the program, so each test puts its own lookup text into it with load, and
// TearDown puts the start-up data back even after a failed test.
class ObjData : public ::testing::Test {
protected:
    void TearDown() override
    {
        objdata_init(); /* back to what start-up loaded */
    }
    // objdataLoad gives 0 on success. A failed ASSERT in a helper leaves only the helper, so the
    // test itself runs on with whatever the store then holds.
    static void load(const char *json) { ASSERT_EQ(zov::browserui::objdataLoad(dictionary_fromjson(json)), 0); }
};

Strings namesOf(t_linklist *list)
{
    Strings out;
    for (t_atom_long i = 0, n = list ? linklist_getsize(list) : 0; i < n; ++i) {
        t_symbol *name = nullptr;
        dictionary_getsym(static_cast<t_dictionary *>(linklist_getindex(list, i)), gensym("name"), &name);
        out.push_back(name ? name->s_name : "<none>");
    }
    return out;
}

/* The members of a category in the index, in its order. */
Strings indexed(const char *category, const Strings &candidates)
{
    // Asks the index about one candidate after another, so the result has the order of candidates.
    // It proves membership only, not how the index orders its members.
    Strings out;
    for (const auto &c : candidates)
        if (objdata_ismemberofcategory(gensym(c.c_str()), gensym(category)))
            out.push_back(c);
    return out;
}

// Keeps whatever it is offered, so anything absent from a result was left out by the store and not
// by the filter function.
long passAll(void *, t_symbol *, t_symbol *, long, t_symbol *) { return 1; }

/* Category name to its kept names, for a filter over everything. */
std::map<std::string, Strings> filtered(t_objdata_filter filter = &passAll, void *context = nullptr, long flags = 0,
                                        std::vector<t_object *> queries = {})
{
    // Runs the filter and turns its table of record lists into plain strings. Everything is copied
    // before the table is freed, so tests can compare results from several runs.
    std::map<std::string, Strings> out;
    t_hashtab *table = objdata_performfilter(filter, context, flags, static_cast<long>(queries.size()), queries.data());
    // There is no table when no store is loaded; callers then see an empty map, the same as when
    // nothing is kept.
    if (!table)
        return out;
    long count = 0;
    t_symbol **keys = nullptr;
    hashtab_getkeys(table, &count, &keys);
    for (long i = 0; i < count; ++i) {
        t_object *list = nullptr;
        hashtab_lookup(table, keys[i], &list);
        out[keys[i]->s_name] = namesOf(reinterpret_cast<t_linklist *>(list));
    }
    // The key array is a separate allocation from the table, so both have to be freed here.
    sysmem_freeptr(keys);
    object_free(table);
    return out;
}

long recordFlags(const char *name)
{
    // Starts at a value that no test expects, so a lookup that leaves it untouched is not taken
    // for a record whose flags are 0.
    t_atom_long flags = -1;
    dictionary_getlong(zov::browserui::objdataRecord(gensym(name)), gensym("flags"), &flags);
    return static_cast<long>(flags);
}

TEST_F(ObjData, UnlistedEndsTheIndexButTheFilterSkipsOnlyThatElement)
{
    load(R"({"first": {"category": ["Unlisted", "Math"]}, "second": {"category": ["Math", "Unlisted", "Lists"]}})");
    // Indexing stops at "Unlisted": first has it ahead of Math and gets no entry at all, while
    // second reaches Math but not Lists. The filter below passes over that one element and goes
    // on, so it finds first in Math and second in Lists.
    EXPECT_EQ(indexed("Math", {"first", "second"}), Strings{"second"});
    EXPECT_EQ(indexed("Lists", {"first", "second"}), Strings{});
    const auto kept = filtered();
    EXPECT_EQ(kept.at("Math"), (Strings{"first", "second"}));
    EXPECT_EQ(kept.at("Lists"), Strings{"second"});
    EXPECT_EQ(kept.count("Unlisted"), 0u);
}

TEST_F(ObjData, APaletteEntryListsByItsCategoriesAndFillsTheCaption)
{
    load(R"({"dial": {"category": ["Math"], "palette": {"category": ["Sliders"], "action": "dial", "pic": "dial.svg"}},
             "knob": {"palette": {"category": ["Sliders"], "caption": "Knob!"}}})");
    EXPECT_EQ(indexed("Sliders", {"dial", "knob"}), (Strings{"dial", "knob"}));
    // The categories of the palette take the place of the record's own: dial names Math outside
    // its palette, yet it is a member of Sliders only.
    EXPECT_EQ(indexed("Math", {"dial"}), Strings{});
    // The palette's values are read from the record itself, caption and action under a "palette_"
    // prefix and pic under its plain name. The palette of dial gives no caption, so the record
    // gets "dial", while knob keeps the caption it was given.
    t_dictionary *dial = zov::browserui::objdataRecord(gensym("dial"));
    t_symbol *caption = nullptr, *action = nullptr, *pic = nullptr, *name = nullptr;
    dictionary_getsym(dial, gensym("palette_caption"), &caption);
    dictionary_getsym(dial, gensym("palette_action"), &action);
    dictionary_getsym(dial, gensym("pic"), &pic);
    dictionary_getsym(dial, gensym("name"), &name);
    EXPECT_EQ(caption, gensym("dial"));
    EXPECT_EQ(action, gensym("dial"));
    EXPECT_EQ(pic, gensym("dial.svg"));
    EXPECT_EQ(name, gensym("dial"));
    dictionary_getsym(zov::browserui::objdataRecord(gensym("knob")), gensym("palette_caption"), &caption);
    EXPECT_EQ(caption, gensym("Knob!"));
    EXPECT_EQ(recordFlags("dial") & OBJDATA_FLAG_UI, OBJDATA_FLAG_UI);
    EXPECT_EQ(filtered().at("Sliders"), (Strings{"dial", "knob"}));
}

TEST_F(ObjData, CategoryTextsSetTheAudioAndVideoFlags)
{
    load(R"({"a": {"category": ["MSP Sivo filters"]}, "b": {"category": ["Audio"]}, "c": {"category": ["Vorlen video"]},
             "d": {"category": ["Math"]}, "e": {"category": ["x Sivo", "Vorlen"]}, "f": {"category": ["sivo audio"]},
             "g": {"category": ["Sivo", "Unlisted"]}})");
    // The flags are bits that add up: e matches both kinds and has 8 + 16 = 24. The words are
    // found inside a longer text, as in "x Sivo", but case matters, so f gets 0. An "Unlisted"
    // element does not take the flag away from g.
    const std::vector<std::pair<const char *, long>> cases = {
        {"a", 8}, {"b", 8}, {"c", 16}, {"d", 0}, {"e", 24}, {"f", 0}, {"g", 8}};
    for (const auto &[name, flags] : cases)
        EXPECT_EQ(recordFlags(name), flags) << name;
}

TEST_F(ObjData, CategoriesGoBasicFirstThenByBytesAndItemsIgnoringCase)
{
    const std::vector<std::tuple<const char *, const char *, int>> order = {
        {"Basic", "Audio", -1}, {"Audio", "Basic", 1}, {"MIDI", "Math", -1}, {"Math", "MIDI", 1},
        {"Lists", "Lists", 0},  {"Zebra", "apple", -1}};
    for (const auto &[a, b, sign] : order) {
        const long r = objdata_categoryname_sort(gensym(a), gensym(b));
        // Reduces the result to -1, 0 or 1, since only the sign of a comparison matters and not
        // its size.
        EXPECT_EQ((r > 0) - (r < 0), sign) << a << " " << b;
    }
    load(R"({"acos": {"category": ["Math"]}, "Abstraction": {"category": ["Math"]}, "abs": {"category": ["Math"]}})");
    // By bytes "Abstraction" would lead because of its capital. With case ignored, "abs" is first
    // as the shorter of two equal beginnings, and "acos" is last because c follows b.
    EXPECT_EQ(filtered().at("Math"), (Strings{"abs", "Abstraction", "acos"}));
    t_dictionary *found = nullptr;
    objdata_getobjectbynameincategory(gensym("Math"), gensym("Abstraction"), &found);
    EXPECT_EQ(found, zov::browserui::objdataRecord(gensym("Abstraction")));
}

/* A query object as the filter sees one: fixed results and a label. */
struct FakeQuery {
    // The object header has to come first, so that a pointer to it and a pointer to the whole
    // query are the same address. names points at a vector owned by the test, which must outlive
    // the query.
    t_object ob;
    Strings *names;
    t_symbol *label;
};

t_class *fakeQueryClass()
{
    // The class is registered once per run; later calls get the same pointer back instead of
    // registering the name again.
    static t_class *c = nullptr;
    if (c)
        return c;
    c = class_new("objdatafakequery", nullptr, nullptr, sizeof(FakeQuery), nullptr, 0, 0);
    class_addmethod(
        c,
        zov::asMethod(+[](FakeQuery *x, long *count, t_symbol ***names, t_symbol ***roles) -> long {
            const auto n = static_cast<long>(x->names->size());
            *count = n;
            *names = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * std::max(n, 1L)));
            *roles = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * std::max(n, 1L)));
            for (long i = 0; i < n; ++i) {
                (*names)[i] = gensym((*x->names)[static_cast<size_t>(i)].c_str());
                (*roles)[i] = gensym("patcher");
            }
            return 0;
        }),
        "execute", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(+[](FakeQuery *x, t_symbol **label) -> long {
                        *label = x->label;
                        return 0;
                    }),
                    "getlabel", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    return c;
}

long keepFiles(void *, t_symbol *name, t_symbol *digest, long flags, t_symbol *role)
{
    // Checks the arguments as well as choosing names: a wrong flag, a digest or another role makes
    // it refuse the item, so the expected names appear only if the filter passed all of them
    // correctly.
    return flags == OBJDATA_FLAG_FILE && !digest && role == gensym("patcher") && name->s_name[0] == 'k';
}

TEST_F(ObjData, QueryResultsBecomeACategoryOnlyWhenOneIsKept)
{
    load(R"({"metro": {"category": ["Timing"]}})");
    Strings kept{"keep.zovpat", "drop.zovpat", "kept.zovpat"};
    Strings dropped{"drop.zovpat"};
    auto *a = static_cast<FakeQuery *>(object_alloc(fakeQueryClass()));
    a->names = &kept;
    a->label = gensym("Patchers");
    auto *b = static_cast<FakeQuery *>(object_alloc(fakeQueryClass()));
    b->names = &dropped;
    b->label = gensym("Others");
    std::vector<t_object *> queries{&a->ob, &b->ob};

    const auto result = filtered(&keepFiles, nullptr, OBJDATA_FLAG_FILE, queries);
    EXPECT_EQ(result.at("Patchers"), (Strings{"keep.zovpat", "kept.zovpat"}));
    // The query labelled "Others" has one result and the filter refuses it, so no empty category
    // is left in the table. Timing is missing too, because the record of metro is not a file.
    EXPECT_EQ(result.count("Others"), 0u);
    EXPECT_EQ(result.count("Timing"), 0u);
    EXPECT_EQ(filtered(&passAll, nullptr, 0, queries).count("Patchers"), 0u) << "no query without the flag";

    // Runs the filter again without the helper, which keeps only names, because the flags and role
    // of a query record are checked here. The count of 1 passes just the first query.
    t_hashtab *table = objdata_performfilter(&keepFiles, nullptr, OBJDATA_FLAG_FILE, 1, queries.data());
    t_object *list = nullptr;
    hashtab_lookup(table, gensym("Patchers"), &list);
    auto *record = static_cast<t_dictionary *>(linklist_getindex(reinterpret_cast<t_linklist *>(list), 0));
    t_atom_long flags = 0;
    t_symbol *role = nullptr;
    dictionary_getlong(record, gensym("flags"), &flags);
    dictionary_getsym(record, gensym("rolename"), &role);
    EXPECT_EQ(flags, OBJDATA_FLAG_FILE);
    EXPECT_EQ(role, gensym("patcher"));
    // The list and its records are reached through the table, so it is freed only after the flags
    // and role have been read.
    object_free(table);
    object_free(a);
    object_free(b);
}

TEST_F(ObjData, EntriesOfTheWrongKindAreSkippedAndEmptyCategoriesPosted)
{
    // Capture has to be on before load, because the posts are made while the text is loaded. They
    // are taken below before capture is switched off.
    zov::app::setDebugOutputCapture(true);
    load(R"({"a": {"category": "Math", "digest": "d"}, "b": {"palette": 3, "category": ["Lists"]},
             "c": {"category": ["", 7, "Math"]}, "d": 12})");
    // One entry per kind of mistake: a has a string where an array belongs and is in no category,
    // b falls back on its own categories, and d is no dictionary and gets no record. In c, Math is
    // still indexed after the bad elements.
    EXPECT_EQ(recordFlags("a"), 0);
    EXPECT_EQ(recordFlags("b"), 0) << "a palette that is no dictionary is absent";
    EXPECT_EQ(indexed("Lists", {"b"}), Strings{"b"});
    EXPECT_EQ(indexed("Math", {"a", "c"}), Strings{"c"});
    EXPECT_EQ(zov::browserui::objdataRecord(gensym("d")), nullptr);
    const std::string posts = zov::app::takeDebugOutput();
    zov::app::setDebugOutputCapture(false);
    size_t at = 0, count = 0;
    // Moving one character past each match keeps find from returning the same one forever. Two
    // posts are expected, as many as c has elements ahead of Math.
    while ((at = posts.find("c has an empty category\n", at)) != std::string::npos)
        ++count, ++at;
    EXPECT_EQ(count, 2u);
}

TEST_F(ObjData, BadgesAndAddedCategories)
{
    load(R"({"metro": {"category": ["Timing"]}, "dial": {"palette": {"category": ["Sliders"]}},
             "line": {"category": ["Timing", "Lists"]}})");
    EXPECT_EQ(objdata_getcategorybadge(gensym("Timing")), nullptr);
    EXPECT_EQ(objdata_classcategorybadge(gensym("line")), nullptr);
    objdata_setcategorybadge(gensym("Lists"), gensym("new"));
    objdata_setcategorybadge(gensym("Timing"), gensym("beta"));
    // A second badge for the same category replaces the first, so Lists goes from "new" to "hot".
    objdata_setcategorybadge(gensym("Lists"), gensym("hot"));
    EXPECT_EQ(objdata_getcategorybadge(gensym("Lists")), gensym("hot"));
    // The categories of line both have a badge; Lists wins here, although Timing comes first in
    // its array.
    EXPECT_EQ(objdata_classcategorybadge(gensym("line")), gensym("hot"));
    EXPECT_EQ(objdata_classcategorybadge(gensym("metro")), gensym("beta"));
    EXPECT_EQ(objdata_classcategorybadge(gensym("dial")), nullptr);

    // A filter before the additions: the one after must see them.
    EXPECT_EQ(filtered().at("Timing"), (Strings{"line", "metro"}));
    // Four cases: metro has its own category array, dial has a palette, "Nowhere" is not an
    // existing category, and "nothing" has no record. The last two must change nothing.
    objdata_addobjecttocategory(gensym("metro"), gensym("Lists"));
    objdata_addobjecttocategory(gensym("dial"), gensym("Timing"));
    objdata_addobjecttocategory(gensym("metro"), gensym("Nowhere"));
    objdata_addobjecttocategory(gensym("nothing"), gensym("Lists"));
    EXPECT_EQ(indexed("Lists", {"metro", "line", "nothing"}), (Strings{"metro", "line"}));
    EXPECT_EQ(objdata_ismemberofcategory(gensym("metro"), gensym("Nowhere")), 0);
    const auto kept = filtered();
    // Index and filter differ after an addition: the index now has metro in Lists, but the filter
    // reads the record's array, which still holds only Timing. For dial the palette's array itself
    // gained Timing, so the filter shows it there.
    EXPECT_EQ(kept.at("Lists"), Strings{"line"}) << "the record's own array is unchanged";
    EXPECT_EQ(kept.at("Timing"), (Strings{"dial", "line", "metro"})) << "the palette's array grew";
    EXPECT_EQ(kept.count("Nowhere"), 0u);
}

TEST_F(ObjData, HooksAreBoundOnlyWhileLoaded)
{
    load(R"({"metro": {"category": ["Timing"]}})");
    // The functions are published as bare addresses in the s_thing of a symbol with the same name,
    // where code can find them by name.
    EXPECT_EQ(gensym("objdata_ismemberofcategory")->s_thing, reinterpret_cast<void *>(&objdata_ismemberofcategory));
    EXPECT_EQ(gensym("objdata_getcategorybadge")->s_thing, reinterpret_cast<void *>(&objdata_getcategorybadge));
    // A failed load empties the store and clears the hook. Direct calls must still cope with that
    // state: the filter gives no table and the membership test answers 0.
    EXPECT_NE(zov::browserui::objdataLoad(nullptr), 0);
    EXPECT_EQ(gensym("objdata_ismemberofcategory")->s_thing, nullptr);
    EXPECT_EQ(objdata_performfilter(&passAll, nullptr, 0, 0, nullptr), nullptr);
    EXPECT_EQ(objdata_ismemberofcategory(gensym("metro"), gensym("Timing")), 0);
}

TEST_F(ObjData, TheApplicationsCategoryMessagesReachTheStore)
{
    load(R"({"metro": {"category": ["Timing"]}, "line": {"category": ["Lists"]}})");
    t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
    ASSERT_NE(app, nullptr);
    // One pair of atoms serves both messages, with the order of meaning changed: object then
    // category for the addition, category then badge for the badge.
    t_atom args[2];
    atom_setsym(args, gensym("metro"));
    atom_setsym(args + 1, gensym("Lists"));
    object_method_typed(app, gensym("addobjecttocategory"), 2, args, nullptr);
    atom_setsym(args, gensym("Lists"));
    atom_setsym(args + 1, gensym("new"));
    object_method_typed(app, gensym("setbadgeforcategory"), 2, args, nullptr);
    EXPECT_EQ(objdata_ismemberofcategory(gensym("metro"), gensym("Lists")), 1);
    EXPECT_EQ(objdata_getcategorybadge(gensym("Lists")), gensym("new"));
}

/* Every class a patcher can make has a record in the shipped file ("Unlisted" counts). */
TEST_F(ObjData, TheShippedFileHasARecordForEveryBoxClass)
{
    std::ifstream in(ZOV_SHIPPED_INTERFACES "/obj-qlookup.json");
    std::stringstream text;
    text << in.rdbuf();
    // This dictionary is parsed on its own and never given to the store, so the test has to free
    // it.
    t_dictionary *shipped = dictionary_fromjson(text.str().c_str());
    ASSERT_NE(shipped, nullptr);
    long count = 0;
    t_symbol **names = nullptr;
    class_namespace_getclassnames(gensym("box"), &count, &names);
    // Without this check an empty list of classes would let the test pass without comparing
    // anything.
    ASSERT_GT(count, 0);
    Strings missing;
    for (long i = 0; i < count; ++i)
        if (!dictionary_entryisdictionary(shipped, names[i]))
            missing.push_back(names[i]->s_name);
    sysmem_freeptr(names);
    object_free(shipped);
    // Sorted so that the failure message lists the classes in the same order on each run, whatever
    // order the registry gives.
    std::sort(missing.begin(), missing.end());
    std::string listed;
    for (const auto &m : missing)
        listed += m + "\n";
    EXPECT_TRUE(missing.empty()) << "classes without a record:\n" << listed;
}

} // namespace
