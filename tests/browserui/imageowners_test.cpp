/* The image and snippet owners over a placed file database: collection tabs with and without
   built-in content, rows and their filters, escaped details, the kept view choice, the
   namespaces of snippets and what "Remove" may delete. */
#include "browseruitest.h"

#include <filesystem>
#include <fstream>

#include "app/simpleprefs.h"
#include "browser/categoryowner.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patchertypes.h"

namespace {

using namespace browseruitest;
using zov::browser::FinalizeFn;
using Strings = std::vector<std::string>;

// A row of the image kind; the members not given here keep Row's defaults.
Row image(const char *filename, const char *path) { return Row{filename, "imagefile", path}; }

// Remembers the checkbox that layoutOption made, so that TearDown can switch the option back on
// through it. A test that never asked for the checkbox cannot have changed the option.
class ImageOwner : public OwnerTest {
protected:
    void TearDown() override
    {
        /* The option is process-wide: every test starts with it on. */
        if (checkbox)
            userSets(checkbox, {longAtom(1)});
        OwnerTest::TearDown();
    }
    static t_atom longAtom(t_atom_long v)
    {
        t_atom a;
        atom_setlong(&a, v);
        return a;
    }
    /* The option's checkbox, made by "option_layout" in a patcher of its own. */
    t_object *layoutOption(t_object *owner)
    {
        t_rect area{10, 20, 200, 30};
        t_object *patcher = controlPatcher();
        zovtest::ownerMethod<long (*)(t_object *, t_object *, t_object *, t_object *, t_rect *)>(owner, "option_layout")(
            owner, panel(), patcher, nullptr, &area);
        const auto boxes = boxesOf(patcher, "radiogroup");
        // With no checkbox this gives null, which also tells TearDown that there is nothing to
        // reset; the caller asserts on it.
        EXPECT_EQ(boxes.size(), 1u);
        checkbox = boxes.empty() ? nullptr : boxes[0];
        return checkbox;
    }
    t_object *checkbox = nullptr;
};

TEST_F(ImageOwner, TabsAreTheCollectionsHoldingImagesWithBuiltInContentOnlyWhenIncluded)
{
    placeThings({image("mine.png", "/Users/me/pictures"), image("logo.png", "OST:/media"),
                 image("shared.jpg", "/Users/me/pictures")});
    writeFileList("Mine", {"mine.png"});
    writeFileList("Factory Only", {"logo.png"});
    writeFileList("Both", {"logo.png", "shared.jpg"});
    writeFileList("No Images", {"song.wav"});
    t_object *x = fresh("browser_images");
    // The owner collects its tabs from the base queries, so they have to run before the tabs are
    // read.
    zovtest::runBaseQueries(x, db);
    // "No Images" is left out because nothing in it is an image.
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "Both", "\"Factory Only\"", "Mine"}));
    t_object *box = layoutOption(x);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(atom_getlong(&controlValueOf(box)[0]), 1);
    userSets(box, {longAtom(0)});
    // The panel must refresh its tabs before it asks for rows, since the selected tab is part of
    // what the query filters by.
    EXPECT_EQ(takePanelLog(), (Strings{"updatefiltertabs", "sendquery"}));
    /* The tabs switch lists without another base query. */
    char *sql = nullptr;
    // A null query text means there is nothing to run: the owner already holds both lists of tabs
    // and only picks the other one.
    zovtest::ownerMethod<zov::browser::BaseQueryFn>(x, "basequery")(x, 0, &sql);
    EXPECT_EQ(sql, nullptr);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "Both", "Mine"}));
    // Index 2 counts from "All" at 0 and is "Mine" in the shortened list. The test owns the
    // returned dictionary and frees it.
    t_dictionary *extra = extraOf(x, 2);
    EXPECT_EQ(listed(x, "", extra), Strings{"mine"});
    object_free(extra);
    /* Without built-in content the query leaves the OST: rows out. */
    EXPECT_EQ(listed(x, ""), (Strings{"mine", "shared"}));
    userSets(box, {longAtom(1)});
    EXPECT_EQ(listed(x, ""), (Strings{"logo", "mine", "shared"}));
}

TEST_F(ImageOwner, RowsAreImagesOfALoadableTypeShownWithoutTheirLastSuffix)
{
    // Each dropped row fails for one reason: notes.txt has the image kind but no image type,
    // movie.mov and icon.svg are of another kind, and gone.png is marked removed.
    placeThings({image("my.photo.png", "/p"), image("notes.txt", "/p"), image("scan.jpeg", "/p"),
                 Row{"movie.mov", "moviefile", "/p"}, Row{"icon.svg", "vectorimagefile", "/p"},
                 Row{"gone.png", "imagefile", "/p", "", "", "", "removed"}});
    t_object *x = fresh("browser_images");
    /* icon.svg is a vector picture: no surface can be loaded from it, so it is no row. */
    EXPECT_EQ(listed(x, ""), (Strings{"my.photo", "scan"}));
    EXPECT_EQ(listed(x, "sc"), Strings{"scan"});
    EXPECT_EQ(listed(x, "hot"), Strings{"my.photo"}) << "three characters match anywhere";
    EXPECT_EQ(listed(x, "ho"), Strings{}) << "two characters match at the start only";
}

TEST_F(ImageOwner, NamesThatLookLikeSqlAreListedAsTheyAre)
{
    // Covers the characters with a meaning in SQL text and in LIKE patterns, then a line break,
    // bytes that are not UTF-8, and a name that would close a quoted string. The escape \xfe ends
    // at the u, which is no hex digit.
    const Strings names = {"it's.png", "100%.png", "a_b.png", "back\\slash.png", "two\nlines.png",
                           "bad\xff\xfeutf.png", "x'); DROP TABLE _things; --.png"};
    std::vector<Row> things;
    for (const auto &n : names)
        things.push_back(image(n.c_str(), "/p"));
    // There to expose an unescaped underscore: as a wildcard, "a_" would match ab as well as a_b.
    things.push_back(image("ab.png", "/p"));
    placeThings(things);
    t_object *x = fresh("browser_images");
    const struct {
        const char *search;
        Strings found;
    } cases[] = {
        {"it's", {"it's"}},
        {"100%", {"100%"}},
        {"a_b", {"a_b"}},
        {"a_", {"a_b"}},
        {"back\\", {"back\\slash"}},
        {"two\nl", {"two\nlines"}},
        {"x'); DROP", {"x'); DROP TABLE _things; --"}},
        {"'; DELETE FROM _things; --", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.search);
        EXPECT_EQ(listed(x, c.search), c.found);
    }
    // Seven names and ab.png make 8: each was stored, and no search text ran as a statement.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM _things"), (std::vector<Strings>{{"8"}}));
}

TEST_F(ImageOwner, DetailsEscapeTheNameAndThePath)
{
    t_object *x = fresh("browser_images");
    t_dictionary *metadata = dictionary_new();
    dictionary_appendstring(metadata, gensym("path"), "/a&b/<c>");
    t_atom dims[2];
    atom_setlong(dims, 640);
    atom_setlong(dims + 1, 480);
    dictionary_appendatoms(metadata, gensym("dimensions"), 2, dims);
    t_dictionary *row = rowDictionary("<a href=\"open:x\">x</a>.png", metadata);
    // Only the name and the path are encoded, as decimal character references (38, 60, 62 and 34
    // for ampersand, angle brackets and double quote); the owner's own markup around them stays as
    // it is.
    EXPECT_EQ(details(x, row),
              "<b>&#0060;a href=&#0034;open:x&#0034;&#0062;x&#0060;/a&#0062;.png</b> (640 x 480)<br />/a&#0038;b/&#0060;c&#0062;");
    object_free(row);
    row = rowDictionary("plain.png");
    // Without metadata there are neither dimensions nor a path line, but the space after the name
    // remains.
    EXPECT_EQ(details(x, row), "<b>plain.png</b> ");
    object_free(row);
}

TEST_F(ImageOwner, TheViewChoiceOutlivesThePanel)
{
    const struct {
        const char *category, *key;
    } cases[] = {{"browser_images", "image_categoryowner_resultsclass"},
                 {"browser_snippet", "snippet_categoryowner_resultsclass"},
                 {"browser_video", "video_categoryowner_resultsclass"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.category);
        t_object *x = fresh(c.category);
        EXPECT_STREQ(object_attr_getsym(x, gensym("results_classname"))->s_name, "photogrid");
        object_attr_setsym(x, gensym("results_classname"), gensym("results"));
        // The choice is read back from the preferences after "close", under a key of the
        // category's own; an owner made later starts from it.
        zovtest::ownerMethod<FinalizeFn>(x, "close")(x);
        t_symbol *kept = nullptr;
        dictionary_getsym(simpleprefs_dictionary(), gensym(c.key), &kept);
        EXPECT_EQ(kept, gensym("results"));
        EXPECT_STREQ(object_attr_getsym(fresh(c.category), gensym("results_classname"))->s_name, "results");
        // The preferences are shared by the process, so the entry is removed; otherwise a later
        // owner would not start with the default "photogrid".
        dictionary_deleteentry(simpleprefs_dictionary(), gensym(c.key));
    }
}

TEST_F(ImageOwner, ACollectionChangeRebuildsTheTabsOnceThePanelCloses)
{
    placeThings({image("a.png", "/p"), image("b.png", "/p")});
    writeFileList("First", {"a.png"});
    t_object *x = fresh("browser_images");
    zovtest::runBaseQueries(x, db);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "First"}));
    // The tabs were already built for an open panel, so this change must wait. Closing alone does
    // not rebuild them either: the next run of the base queries does.
    writeFileList("Second", {"b.png"});
    zovtest::runBaseQueries(x, db);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "First"})) << "open panel: pending";
    zovtest::ownerMethod<FinalizeFn>(x, "close")(x);
    zovtest::runBaseQueries(x, db);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "First", "Second"}));
    writeFileList("Third", {"a.png"});
    zovtest::runBaseQueries(x, db);
    EXPECT_EQ(zovtest::ownerTabs(x), (Strings{"All", "First", "Second", "Third"})) << "after a close: at once";
}

/* ---- snippets ---- */

class SnippetOwner : public OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        library = nativeFolder(path_userzovfolder());
        // Must hold before the suffix is added: an empty folder would turn the path into
        // "/Library" at the root, and TearDown deletes that path with all it contains. When the
        // check fails, library stays empty and nothing is removed.
        ASSERT_FALSE(library.empty());
        library += "/Library";
        snippets = library + "/Snippets";
        std::filesystem::create_directories(snippets + "/sub");
        // Its path begins with the text of the snippet folder's path without lying inside it,
        // which catches a plain comparison of prefixes.
        std::filesystem::create_directories(library + "/Snippets2");
    }
    void TearDown() override
    {
        // Removes the whole Library folder of the user folder, not just the files made here, so
        // the tests need a user folder that may be emptied.
        std::filesystem::remove_all(library);
        OwnerTest::TearDown();
    }
    // Returns the path it was given, so the tables below can create a file and name it in one
    // expression.
    std::string make(const std::string &path)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "{}";
        return path;
    }
    /* The context item chosen for a row of that folder and file name. */
    void remove(t_object *x, const std::string &folder, const std::string &name)
    {
        t_dictionary *metadata = dictionary_new();
        dictionary_appendstring(metadata, gensym("path"), folder.c_str());
        // The row's folder travels in its metadata and its file name apart from it, so a test can
        // put relative steps into either one.
        setPanelRows({rowDictionary(name.c_str(), metadata, "shown")});
        zovtest::ownerMethod<long (*)(t_object *, t_object *, long, long)>(x, "contextmenu")(x, panel(), 0, 0);
    }
    std::string library, snippets;
};

TEST_F(SnippetOwner, TheClassNamespaceChoosesTheSnippetKind)
{
    Row plain{"plain.zovsnip", "snippetfile", "/s"};
    Row audio{"tone.zovsnip", "snippetfile", "/s"};
    audio.meta = R"({"type": "ulkaudio"})";
    // Has to be cleared along with setting meta; plain and factory leave both as they are and so
    // have no type.
    audio.metaNull = false;
    Row video{"frame.zovsnip", "snippetfile", "/s"};
    video.meta = R"({"type": "ulkvorlen"})";
    video.metaNull = false;
    // Has no type, just like plain, so only its built-in path can keep it out of the lists for
    // "box" and "jit".
    Row factory{"factory.zovsnip", "snippetfile", "OST:/snippets/x"};
    placeThings({plain, audio, video, factory});
    const struct {
        const char *ns;
        Strings listed;
    } cases[] = {{"dsp.ulk", {"tone"}}, {"vor.ulk", {"frame"}}, {"box", {"plain"}}, {"jit", {"plain"}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ns);
        EXPECT_EQ(listed(zovtest::owner("browser_snippet", c.ns), ""), c.listed);
    }
}

TEST_F(SnippetOwner, RemoveDeletesOnlyASnippetFileOfTheUserFolder)
{
    // The files are made while the table is built, so all exist before the first removal. Besides
    // the two real snippets it tries another suffix, folders outside, the folder with the similar
    // name, a bare suffix without a name, and parent steps in the folder or in the name:
    // "sub/../../g.zovsnip" starts inside Snippets but ends in Library.
    const struct {
        std::string folder, name;
        std::string file; // the file that must go or stay
        bool deleted;
    } cases[] = {
        {snippets, "a.zovsnip", make(snippets + "/a.zovsnip"), true},
        {snippets + "/sub", "b.zovsnip", make(snippets + "/sub/b.zovsnip"), true},
        {snippets, "c.zovpat", make(snippets + "/c.zovpat"), false},
        {folder(), "d.zovsnip", make(folder() + "/d.zovsnip"), false},
        {library + "/Snippets2", "e.zovsnip", make(library + "/Snippets2/e.zovsnip"), false},
        {snippets + "/..", "f.zovsnip", make(library + "/f.zovsnip"), false},
        {snippets, "sub/../../g.zovsnip", make(library + "/g.zovsnip"), false},
        {snippets, ".zovsnip", make(snippets + "/.zovsnip"), false},
        {snippets, "missing.zovsnip", "", false},
    };
    t_object *x = fresh("browser_snippet");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder + " " + c.name);
        remove(x, c.folder, c.name);
        // The missing file has nothing to look for afterwards; the case only shows that the call
        // copes with it.
        if (!c.file.empty()) {
            EXPECT_EQ(std::filesystem::exists(c.file), !c.deleted);
        }
    }
}

TEST_F(SnippetOwner, TheContextItemAndTheDragNameComeFromTheRow)
{
    t_object *x = fresh("browser_snippet");
    t_dictionary *metadata = dictionary_new();
    dictionary_appendstring(metadata, gensym("path"), "/Users/me/Snippets");
    setPanelRows({rowDictionary("beat.zovsnip", metadata, "beat"), rowDictionary("bare.zovsnip")});
    long count = 0;
    t_symbol **items = nullptr;
    zovtest::ownerMethod<long (*)(t_object *, t_object *, long, long *, t_symbol ***)>(x, "getcontextmenu")(
        x, panel(), 0, &count, &items);
    ASSERT_EQ(count, 1);
    // The menu uses the text shown in the row, "beat", and not the file name.
    EXPECT_STREQ(items[0]->s_name, "Remove beat");
    // The owner allocates the array for the caller, who frees it; the symbols stay.
    sysmem_freeptr(items);
    using NameFn = long (*)(t_object *, t_object *, long, t_symbol *, t_symbol **);
    t_symbol *name = nullptr;
    zovtest::ownerMethod<NameFn>(x, "getname")(x, panel(), 0, gensym("default"), &name);
    // Joins the metadata's folder and the file name with its suffix. Row 1 has no metadata and so
    // no path, and the default passed in comes back.
    EXPECT_EQ(name, gensym("/Users/me/Snippets/beat.zovsnip"));
    zovtest::ownerMethod<NameFn>(x, "getname")(x, panel(), 1, gensym("default"), &name);
    EXPECT_EQ(name, gensym("default"));
}

} // namespace
