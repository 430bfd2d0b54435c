/* The objects and collections owners over placed rows and collections: package tabs and tag
   subcategories, the operators option, the details, and collection rows with their search. */
#include "browseruitest.h"

#include "browser/collections.h"
#include "browserui/explorer/objdata.h"
#include "data/jsonreader.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "patcher/patchertypes.h"

namespace {

using namespace browseruitest;
using Strings = std::vector<std::string>;

// Name goes into both the first and the fourth field. The parameters come as package then tags,
// while the row takes tags before package.
Row object(const char *name, const char *package, const char *tags)
{
    Row r{name, "object", "/objects", name, tags, package};
    return r;
}

/* The labels and subcategories of the objects owner's tabs. */
std::vector<Strings> tabsWithSubcategories(t_object *x)
{
    // Stays null if the owner gives no tabs; the result is then an empty list.
    t_dictionary *tabs = nullptr;
    zovtest::ownerMethod<zov::browser::FilterTabFn>(x, "filtertab")(x, &tabs);
    std::vector<Strings> out;
    long count = 0;
    t_atom *atoms = nullptr;
    if (tabs && dictionary_getatoms(tabs, gensym("tabs"), &count, &atoms) == 0) {
        for (long i = 0; i < count; ++i) {
            auto *tab = static_cast<t_dictionary *>(atom_getobj(atoms + i));
            t_symbol *label = nullptr;
            dictionary_getsym(tab, gensym("label"), &label);
            // A tab without a label still gives an entry, so a missing label shows up in the
            // comparison instead of shortening the list.
            Strings row{label ? label->s_name : "<none>"};
            long n = 0;
            t_atom *subs = nullptr;
            // A tab without subcategories keeps just its label, as {"All"} does. The atoms belong
            // to the dictionary, so their text is copied into the row before the dictionary is
            // freed.
            if (dictionary_getatoms(tab, gensym("subcategories"), &n, &subs) == 0)
                for (long k = 0; k < n; ++k)
                    row.push_back(atom_getsym(subs + k)->s_name);
            out.push_back(row);
        }
    }
    if (tabs)
        object_free(tabs); // the caller's, as every owner's tabs
    return out;
}

class ObjectsOwner : public OwnerTest {};

TEST_F(ObjectsOwner, PackagesBecomeTabsAndTheirTagsSubcategories)
{
    // Each row brings its own case: a tag naming another package ("Sivo ramps" on a Zov object), a
    // doubled space, a package without a tab of its own ("testpackage" or none), one package name
    // beginning another ("Zov" and "Zov for Uvra"), and quote and LIKE characters.
    placeThings({object("cycle~", "Sivo", "Sivo oscillators,Sivo filters"),
                 object("lores~", "Sivo", "Sivo filters,Zov timing,Sivo  filters"),
                 object("metro", "Zov", "timing,Zov lists,Sivo ramps"),
                 object("vor.movie", "Vorlen", "Vorlen video,video"),
                 object("probe", "testpackage", "debug"),
                 object("stray", "", "misc"),
                 object("device", "Zov for Uvra", "Zov for Uvra devices"),
                 object("it's", "O'Brien", "O'Brien 100%_tools")});
    t_object *x = fresh("browser_objects");
    // Has to come before the tabs are read, as they are made from the packages and tags of these
    // rows.
    zovtest::runBaseQueries(x, db);
    // Subcategories lose the package prefix and gain a capital: "Sivo oscillators" becomes
    // "Oscillators". No "Ramps" appears under Sivo or Zov, and the two spellings of "Sivo filters"
    // give one entry.
    EXPECT_EQ(tabsWithSubcategories(x), (std::vector<Strings>{{"All"},
                                                               {"O'Brien", "All", "100%_tools"},
                                                               {"Sivo", "All", "Filters", "Oscillators"},
                                                               {"Vorlen", "All", "Video"},
                                                               {"Zov", "All", "Lists", "Timing"},
                                                               {"Zov for Uvra", "All"}}));
    // Starts at -1 so that an owner leaving it unwritten fails. Tab 2 is Sivo, whose count of 2
    // covers Filters and Oscillators but not the leading "All".
    long count = -1;
    zovtest::ownerMethod<long (*)(t_object *, long, long *)>(x, "submenucount")(x, 2, &count);
    EXPECT_EQ(count, 2);
    // Tab and subtab are positions in the lists above, 0 being "All" in both: {2, 2} is Sivo's
    // Oscillators and finds cycle~ alone. Rows without a package tab still appear under tab 0. The
    // text "m" finds vor.movie by the word after its dot, but not "stray", whose tag is "misc".
    const struct {
        long tab, subtab;
        const char *text;
        Strings found;
    } cases[] = {
        {0, 0, "", {"cycle~", "device", "it's", "lores~", "metro", "probe", "stray", "vor.movie"}},
        {2, 0, "", {"cycle~", "lores~"}},
        {2, 1, "", {"cycle~", "lores~"}},
        {2, 2, "", {"cycle~"}},
        {1, 1, "", {"it's"}},
        {0, 0, "mo", {"vor.movie"}},
        {0, 0, "m", {"metro", "vor.movie"}},
        {0, 0, "it'", {"it's"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + "/" + std::to_string(c.subtab) + " " + c.text);
        t_dictionary *extra = extraOf(x, c.tab, c.subtab);
        Strings found = listed(x, c.text, extra);
        // Sorted on both sides, so these cases check which rows are found and not their order.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
        object_free(extra);
    }
}

TEST_F(ObjectsOwner, MathOperatorsAreHiddenUntilTheOptionShowsThem)
{
    // "pow" has its Math tag in second place and "==" is tagged Operators, so neither the tag's
    // position nor the single word Math decides. Only "zl" has no such tag.
    placeThings({object("+", "Zov", "Math"), object("pow", "Zov", "lists,Math"), object("==", "Zov", "Operators"),
                 object("zl", "Zov", "lists"), object("mathlike", "Zov", "lists,Mathematics")});
    t_object *x = fresh("browser_objects");
    EXPECT_EQ(listed(x, ""), Strings{"zl"}) << "a tag that begins with Math hides too";
    t_object *patcher = controlPatcher();
    t_rect area{0, 0, 200, 30};
    zovtest::ownerMethod<long (*)(t_object *, t_object *, t_object *, t_object *, t_rect *)>(x, "option_layout")(
        x, panel(), patcher, nullptr, &area);
    const auto boxes = boxesOf(patcher, "radiogroup");
    // Ends the test on a wrong count, because boxes[0] is used below.
    ASSERT_EQ(boxes.size(), 1u);
    t_atom on;
    atom_setlong(&on, 1);
    // Choosing 1 must make the owner ask the panel for a new query; the rows change with the next
    // listing.
    userSets(boxes[0], {on});
    EXPECT_EQ(takePanelLog(), Strings{"sendquery"});
    // Compared without sorting, so the order is checked too: by name, not as placed.
    EXPECT_EQ(listed(x, ""), (Strings{"+", "==", "mathlike", "pow", "zl"}));
    // Closing takes the option's box out of the patcher, which must still exist at this point.
    zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "close")(x);
    EXPECT_TRUE(boxesOf(patcher, "radiogroup").empty());
    object_free(patcher);
}

TEST_F(ObjectsOwner, DetailsShowTheEscapedNameWithoutReferenceInformation)
{
    t_object *x = fresh("browser_objects");
    t_dictionary *row = rowDictionary("<script>");
    // The brackets come out as four-digit character references, and the dash stays even with no
    // description after it.
    EXPECT_EQ(details(x, row), "<b>&#0060;script&#0062;</b> - ");
    object_free(row);
}

TEST_F(ObjectsOwner, DetailsTakeTheCategoriesStoresDescriptionEscaped)
{
    // The digest is keyed by the raw name; escaping happens when the details are made, for name
    // and digest alike.
    ASSERT_EQ(zov::browserui::objdataLoad(dictionary_fromjson(R"({"<script>": {"digest": "runs <b>this</b>"}})")), 0);
    t_object *x = fresh("browser_objects");
    t_dictionary *row = rowDictionary("<script>");
    EXPECT_EQ(details(x, row), "<b>&#0060;script&#0062;</b> - runs &#0060;b&#0062;this&#0060;/b&#0062;");
    object_free(row);
    // The store is shared by the tests of the process, so it is started afresh to keep this entry
    // out of later ones.
    objdata_init();
}

class CollectionsOwner : public OwnerTest {};

TEST_F(CollectionsOwner, EachCollectionIsATabListingWhatItHolds)
{
    writeFileList("Drums", {"Kick.wav", "snare.aif", "hihat.wav", "drum kit.zovpat"});
    writeFileList("Empty", {});
    t_object *x = fresh("browsecollections");
    // The tabs are taken from the collections at this call, so the files must be written before
    // it.
    zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "finalize")(x);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"Drums", "Empty"}));
    // Rows come in the file list's own order and matching ignores case. "KI" finds Kick.wav but
    // not the "kit" inside "drum kit", and "ha" finds nothing, while the three-letter "hat" is
    // found inside hihat.wav. Tab 7 lies past the end and gives no rows, like the empty
    // collection.
    const struct {
        long tab;
        const char *text;
        Strings found;
    } cases[] = {
        {0, "", {"Kick.wav", "snare.aif", "hihat.wav", "drum kit.zovpat"}},
        {0, "KI", {"Kick.wav"}},
        {0, "ha", {}},
        {0, "hat", {"hihat.wav"}},
        {0, "DRUM KIT", {"drum kit.zovpat"}},
        {1, "", {}},
        {7, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.tab) + " " + c.text);
        t_dictionary *extra = extraOf(x, c.tab);
        EXPECT_EQ(listed(x, c.text, extra), c.found);
        object_free(extra);
    }
    /* A file of a file list has no folder: its drag name is the default. */
    t_dictionary *metadata = dictionary_new();
    dictionary_appendstring(metadata, gensym("path"), "");
    setPanelRows({rowDictionary("Kick.wav", metadata)});
    t_symbol *name = nullptr;
    zovtest::ownerMethod<long (*)(t_object *, t_object *, long, t_symbol *, t_symbol **)>(x, "getname")(
        x, panel(), 0, gensym("default"), &name);
    // Symbols are unique per text, so comparing pointers compares names.
    EXPECT_EQ(name, gensym("default"));
}

TEST_F(CollectionsOwner, ChangesWaitForTheCloseOfAnOpenPanel)
{
    writeFileList("First", {"a.wav"});
    t_object *x = fresh("browsecollections");
    auto finalize = zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "finalize");
    finalize(x);
    writeFileList("Second", {"b.wav"});
    // The first finalize opened the owner, so this one must leave the tabs as they were although
    // "Second" now exists.
    finalize(x);
    EXPECT_EQ(zovtest::ownerTabs(x), Strings{"First"});
    zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "close")(x);
    // The close releases the held change, and this finalize shows it. It doesn't hold the tabs
    // again: the deletion below shows at the next finalize.
    finalize(x);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"First", "Second"}));
    ASSERT_EQ(collection_deletenamed(gensym("First")), 0);
    finalize(x);
    EXPECT_EQ(zovtest::ownerTabs(x), Strings{"Second"}) << "after a close: at once";
}

TEST_F(CollectionsOwner, WithoutCollectionsThereAreNoTabsAndNoRows)
{
    t_object *x = fresh("browsecollections");
    zovtest::ownerMethod<zov::browser::FinalizeFn>(x, "finalize")(x);
    EXPECT_EQ(zovtest::ownerTabs(x), Strings{});
    // Asks for tab 0 although there is none, which must give an empty listing and not a failure.
    t_dictionary *extra = extraOf(x, 0);
    EXPECT_EQ(listed(x, "", extra), Strings{});
    object_free(extra);
}

} // namespace
