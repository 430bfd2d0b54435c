/*
 * Checks what a project answers to its window: item flags, contextual menus, command states, the
 * details markup, the device export and the layout of the boxes. The tests play the window's part
 * by sending the messages it would send and reading the results, console lines or files on disk.
 * Where the project needs a box or view, small registered classes stand in for it and store
 * attributes in plain struct fields that the tests can read. Such objects are hooked into the
 * project by hand and have to be unhooked before they are freed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <filesystem>

#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/objectstore.h"
#include "projectstest.h"

namespace {

using zovtest::folderId;
using zovtest::patcherText;
using zovtest::real;

/* The details box of the window, recording what it is asked to show. */
struct Details {
    // The object header has to come first, because pointers are cast between t_object and Details.
    t_object ob;
    t_object *listener;
    t_symbol *listenermessage;
    t_symbol *text;
};
// Filled by detailsShow for every box of this class, so a test clears it before counting.
std::vector<std::string> g_shown;

/* As the markup box answers them: "escapedtext" (text, &out) puts a new block in out, which
   the caller frees; "prepend2" takes the markup text. */
void detailsEscape(Details *, const char *text, char **out)
{
    // Each character is replaced on its own in one pass, so the ampersand of a new entity is not
    // escaped again: "<" gives "&lt;" and not "&amp;lt;".
    std::string escaped;
    for (const char *c = text; *c; ++c)
        escaped += *c == '<' ? "&lt;" : *c == '>' ? "&gt;" : *c == '&' ? "&amp;" : std::string(1, *c);
    *out = sysmem_newptr(static_cast<t_ptr_uint>(escaped.size() + 1));
    // One byte more than the text, so that the terminating zero is copied too.
    std::memcpy(*out, escaped.c_str(), escaped.size() + 1);
}

void detailsShow(Details *, const char *markup) { g_shown.push_back(markup); }

t_object *newDetails()
{
    // The static initialiser registers the class at the first call only; later calls just allocate
    // another object of it.
    static t_class *c = [] {
        t_class *made = class_new("projects_test_details", nullptr, nullptr, sizeof(Details), nullptr, 0);
        // Offset attributes write straight into the struct, so what the project sets on the box
        // can be read from the fields.
        class_addattr(made, attr_offset_new("listener", gensym("object"), 0, nullptr, nullptr, offsetof(Details, listener)));
        class_addattr(made, attr_offset_new("listenermessage", gensym("symbol"), 0, nullptr, nullptr,
                                            offsetof(Details, listenermessage)));
        class_addattr(made, attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr, offsetof(Details, text)));
        class_addmethod(made, zov::asMethod(&detailsEscape), "escapedtext", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&detailsShow), "prepend2", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

class ProjectWindowModel : public zovtest::ProjectsTest {
protected:
    // The project names an item by category and place in that category, so the item is first
    // looked up in its list. The texts are copied into strings before the array, which the caller
    // owns, is freed.
    static std::vector<std::string> menu(t_project *x, t_dataspec *item)
    {
        long c = project_category_index(project_category_forkind(item->kind));
        long n = static_cast<long>(linklist_getsize(x->items[c]));
        long index = 0;
        // The loop ends at n when the item is not in the list, so an unknown item asks for a place
        // past the end.
        while (index < n && linklist_getindex(x->items[c], index) != item)
            ++index;
        long count = 0;
        t_symbol **texts = nullptr;
        object_method(x, gensym("getcontextualmenu"), project_getcategory(c),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(index)), &count, &texts);
        std::vector<std::string> out;
        for (long i = 0; i < count; ++i)
            out.push_back(texts[i]->s_name);
        sysmem_freeptr(texts);
        return out;
    }
    static long flags(t_project *x, long category, long index)
    {
        t_symbol *name = nullptr, *kind = nullptr;
        // Starts at -1, so a call that leaves the value alone cannot pass for an item with no
        // flags set.
        long value = -1;
        object_method(x, gensym("getitemincategory"), project_getcategory(category),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(index)), &name, &kind, &value);
        return value;
    }
};

TEST_F(ProjectWindowModel, ItemFlagsAndMenusFollowTheItemsState)
{
    std::string own = projectFolder("P", {{"patchers/main.zovpat", patcherText({"helper.txt"})},
                                          {"data/helper.txt", "h"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    // Adding the patcher also brings in helper.txt, which it depends on. That is the implicit item
    // found in category 3 below.
    project_add_file(x, "main.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    t_dataspec *gone = project_create_dataspec(x, gensym("gone.zovpat"), gensym("patcher"), 1, 0, 0, 0);
    ASSERT_EQ(project_add_dataspec(x, gone), 0);
    // The values add up from 1 for top-level, 2 for explicit, 4 for local and 8 for missing. The
    // missing item's 10 is 8 + 2; without the 4 it counts as global.
    EXPECT_EQ(flags(x, 0, 0), 1 | 2 | 4) << "top-level, explicit, local";
    EXPECT_EQ(flags(x, 0, 1), 10) << "a missing, explicit, global patcher";
    EXPECT_EQ(flags(x, 3, 0), 4) << "an implicit local dependency";

    // A leading parenthesis is part of the returned text and marks an entry the item's state rules
    // out, as "(Open" does for the missing file below. The separator takes up a position of its
    // own.
    EXPECT_EQ(menu(x, item(x, "main.zovpat")),
              (std::vector<std::string>{"Open", "Reveal in Finder", "-", "Remove From Project",
                                        "Don't Open on Project Load", "(Use Global Version",
                                        "(Overwrite Project-Local Version", "Update Dependencies"}));
    EXPECT_EQ(menu(x, gone), (std::vector<std::string>{"(Open", "(Reveal in Finder", "-", "Remove From Project"}));
    EXPECT_EQ(menu(x, item(x, "helper.txt")),
              (std::vector<std::string>{"Open", "Reveal in Finder", "-", "Include in Project", "(Open on Project Load",
                                        "(Use Global Version", "(Overwrite Project-Local Version",
                                        "(Update Dependencies"}));

    // "Remove From Project" on an item another patcher depends on leaves it, implicit.
    project_add_file(x, "helper.txt", folderId(real(own + "/data")), -1, nullptr);
    // The fourth entry depends on whether the item is explicit: adding the file by hand has turned
    // "Include in Project" into "Remove From Project".
    EXPECT_EQ(menu(x, item(x, "helper.txt"))[3], "Remove From Project");
    // helper.txt is item 0 of category 3, and position 3 is "Remove From Project", counted from 0
    // with the separator included.
    object_method(x, gensym("contextualmenuresult"), project_getcategory(3), reinterpret_cast<void *>(0),
                  reinterpret_cast<void *>(3));
    ASSERT_NE(item(x, "helper.txt"), nullptr);
    EXPECT_EQ(menu(x, item(x, "helper.txt"))[3], "Include in Project");
}

TEST_F(ProjectWindowModel, AProjectWithoutAFolderOffersFourEntries)
{
    t_project *x = project_new(gensym("Mem"), PROJECT_MEMORY_FOLDER, PROJECT_FLAG_NOAUTOSTART);
    ASSERT_NE(x, nullptr);
    // This project was not made through newProject, so it is put in made by hand for the fixture
    // to free.
    made.push_back(x);
    t_dataspec *d = project_init_dataspec(x, gensym("a.txt"), gensym("textfile"), 1, 1, 0, 0);
    ASSERT_EQ(project_add_dataspec(x, d), 0);
    EXPECT_EQ(menu(x, d), (std::vector<std::string>{"(Open", "(Reveal in Finder", "-", "Remove From Project"}));
}

TEST_F(ProjectWindowModel, CommandsAreEnabledByWhetherTheProjectHasAFolder)
{
    t_project *disk = newProject("P", projectFolder("P"));
    t_project *memory = project_new(gensym("Mem"), PROJECT_MEMORY_FOLDER, PROJECT_FLAG_NOAUTOSTART);
    ASSERT_TRUE(disk && memory);
    made.push_back(memory);
    const struct {
        const char *command;
        // The expected states for the project on disk and for the one in memory. Commands that
        // work on the folder are off without one, while savecoll, the details and the search paths
        // stay on.
        long withFolder, without;
    } rows[] = {{"showprojectfolder", 1, 0}, {"showopenactions", 1, 0}, {"consolidate", 1, 0},
                {"reloadproject", 1, 0},     {"savecoll", 1, 1},        {"showitemdetails", 1, 1},
                {"projectsearchpaths", 1, 1}};
    for (const auto &row : rows) {
        long flag = 0;
        // The two projects are asked in different ways: the first by a direct updatecommand
        // message, which also has to set flag to 1, the second through object_commandenabled.
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(disk, gensym("updatecommand"), gensym(row.command), &flag)),
                  row.withFolder)
            << row.command;
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(object_commandenabled(&memory->ob, gensym(row.command)), row.without) << row.command;
    }
    zov::ConsoleSink::instance().clear();
    t_atom result;
    // Preset to 7, so the 0 checked below must have been written by the command.
    atom_setlong(&result, 7);
    object_handlecommand(&disk->ob, gensym("savecoll"), 0, nullptr, &result);
    EXPECT_EQ(atom_getlong(&result), 0) << "nothing built, nothing reported as built";
    std::vector<std::string> lines = consoleTexts();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("savecoll: building a project is not available"), std::string::npos);
}

TEST_F(ProjectWindowModel, DetailsEscapeNamesAndLinkOnlyToParents)
{
    // The file name holds all three characters that have a meaning in markup, so a name put in
    // unescaped would change the text.
    std::string own = projectFolder("P", {{"patchers/x<i>&y.zovpat", patcherText({"helper.txt"})},
                                          {"data/helper.txt", "h"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    project_add_file(x, "x<i>&y.zovpat", folderId(real(own + "/patchers")), -1, nullptr);
    t_object *details = newDetails();
    x->detailsbox = details;
    g_shown.clear();
    project_setdetails(x, item(x, "x<i>&y.zovpat"), nullptr);
    ASSERT_EQ(g_shown.size(), 1u);
    // find must return 0, so the markup has to begin with this text and not just contain it.
    EXPECT_EQ(g_shown[0].find("<b>x&lt;i&gt;&amp;y.zovpat</b><br />Kind: <i>patcher</i><br />Path: <i>"), 0u)
        << g_shown[0];
    EXPECT_NE(g_shown[0].find("(project-local)<br />Is opened on project load<br />"), std::string::npos)
        << g_shown[0];
    // The second call adds a second text, hence index 1. Only this item is an implicit dependency,
    // so only its details offer the link to its parents.
    project_setdetails(x, item(x, "helper.txt"), nullptr);
    EXPECT_NE(g_shown[1].find("<i>Implicit</i> dependency [<showparents>show parent(s)</showparents>]<br />"),
              std::string::npos);
    // A click on the link comes back to the project: the box holds the project as listener and
    // "linkaction" as the message to send it.
    EXPECT_EQ(reinterpret_cast<Details *>(details)->listener, &x->ob);
    EXPECT_EQ(reinterpret_cast<Details *>(details)->listenermessage, gensym("linkaction"));
    // The project must let go of the box before it is freed, or its own teardown would still hold
    // a pointer to it.
    x->detailsbox = nullptr;
    object_free(details);
}

} // namespace

namespace {

// Gives -1 for an item that is not in its category. The place is looked up afresh for every
// choice, since adding or renaming items can move it.
long positionOf(t_project *x, t_dataspec *d)
{
    const long c = project_category_index(project_category_forkind(d->kind));
    const long n = static_cast<long>(linklist_getsize(x->items[c]));
    for (long i = 0; i < n; ++i)
        if (linklist_getindex(x->items[c], i) == d)
            return i;
    return -1;
}

// Stands for picking a menu entry by hand: category, place of the item in it, and position in the
// menu counted from 0.
void choose(t_project *x, t_dataspec *d, long position)
{
    const long c = project_category_index(project_category_forkind(d->kind));
    object_method(x, gensym("contextualmenuresult"), project_getcategory(c),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(positionOf(x, d))),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(position)));
}

} // namespace

/* "Update Dependencies" keeps the file as it was in a ".bak" copy beside it and saves the
   patcher again under a patcher suffix, the item following the new name; a file that is no
   patcher is left alone. */
TEST_F(ProjectWindowModel, UpdateDependenciesBacksUpAndSavesThePatcherAgain)
{
    const std::string original = patcherText({"helper.txt"});
    std::string own = projectFolder("P", {{"patchers/main.zovpat", original},
                                          {"patchers/old.pat", original},
                                          {"data/helper.txt", "h"}});
    t_project *x = newProject("P", own);
    ASSERT_NE(x, nullptr);
    const short patchers = folderId(real(own + "/patchers"));
    project_add_file(x, "main.zovpat", patchers, -1, nullptr);
    project_add_file(x, "old.pat", patchers, -1, nullptr);
    project_add_file(x, "helper.txt", folderId(real(own + "/data")), -1, nullptr);

    // Position 7 is "Update Dependencies", with the separator at 2 counted. For a text file the
    // choice must do nothing, so no backup appears.
    choose(x, item(x, "helper.txt"), 7);
    EXPECT_FALSE(std::filesystem::exists(real(own + "/data/helper.bak.txt")));

    // The backup gets ".bak" in front of the old suffix and keeps that suffix, while the saved
    // file always ends in .zovpat. So old.pat leads to old.bak.pat and old.zovpat.
    const struct {
        const char *name, *backup, *saved;
    } rows[] = {{"main.zovpat", "main.bak.zovpat", "main.zovpat"}, {"old.pat", "old.bak.pat", "old.zovpat"}};
    for (const auto &row : rows) {
        t_dataspec *d = item(x, row.name);
        ASSERT_NE(d, nullptr) << row.name;
        ASSERT_TRUE(project_spec_ispatcher(d)) << row.name;
        choose(x, d, 7);
        // The backup has to equal the first text byte for byte, which shows it was taken before
        // the patcher was saved again.
        EXPECT_EQ(zovtest::readFile(real(own + "/patchers/" + row.backup)), original) << row.name;
        const std::string saved = zovtest::readFile(real(own + "/patchers/" + row.saved));
        EXPECT_NE(saved.find("\"patcher\""), std::string::npos) << row.name;
        EXPECT_NE(saved.find("helper.txt"), std::string::npos) << row.name << ": the dependency is kept";
        // The item is looked up again by its new name, which for old.pat differs from the one used
        // to choose it.
        ASSERT_NE(item(x, row.saved), nullptr) << row.name;
        EXPECT_EQ(item(x, row.saved)->missing, 0) << row.name;
    }
    EXPECT_EQ(item(x, "old.pat"), nullptr) << "the item follows the new name";
}

/* The device export is offered for one top-level item found on disk and needs a device type. */
TEST_F(ProjectWindowModel, TheDeviceExportNeedsOneTopLevelPatcherAndADeviceType)
{
    // The command's state depends on the number of top-level patchers alone: the third row is
    // enabled although its type is 0, and the missing type is reported only when the export runs.
    const struct {
        std::vector<const char *> patchers;
        uint32_t type;
        long enabled;
        const char *said;
    } rows[] = {
        {{}, zovtest::code("iiii"), 0, "Project needs to have exactly one top-level patcher."},
        {{"a.zovpat", "b.zovpat"}, zovtest::code("iiii"), 0, "Project needs to have exactly one top-level patcher."},
        {{"a.zovpat"}, 0, 1, "Please define a Zov for Uvra device type in the Project Inspector"},
    };
    // The counter gives each row a project folder of its own: E0, E1 and E2.
    int n = 0;
    for (const auto &row : rows) {
        std::string own = projectFolder("E" + std::to_string(n++), {{"a.zovpat", patcherText()},
                                                                   {"b.zovpat", patcherText()},
                                                                   {"notes.txt", "n"}});
        t_project *x = newProject("E", own);
        ASSERT_NE(x, nullptr);
        // Added to every project but not made top-level, so it must not count towards the one
        // patcher needed.
        project_add_file(x, "notes.txt", folderId(real(own)), -1, nullptr);
        for (const char *name : row.patchers) {
            t_dataspec *added = nullptr;
            project_add_file(x, name, folderId(real(own)), -1, &added);
            ASSERT_NE(added, nullptr) << name;
            added->toplevel = 1; // opened on load
        }
        x->azvdtype = row.type;
        EXPECT_EQ(object_commandenabled(&x->ob, gensym("exportazvd")), row.enabled) << row.said;
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("exportazvdenable_internal"))), row.enabled);
        zov::ConsoleSink::instance().clear();
        // Every row fails with -1, the enabled one too, and the first console line has to give the
        // reason.
        EXPECT_EQ(reinterpret_cast<t_ptr_int>(object_method(x, gensym("exportazvd_internal"))), -1);
        std::vector<std::string> lines = consoleTexts();
        ASSERT_FALSE(lines.empty()) << row.said;
        EXPECT_NE(lines[0].find(row.said), std::string::npos) << lines[0];
    }
}

namespace {

/* A box or view of the window: its rectangles and whether it is hidden. */
struct Placed {
    // The header comes first here too, since placeOf casts a t_object back to Placed.
    t_object ob;
    // An array attribute keeps its number of values in a field of its own beside the values.
    long rectcount;
    double rect[4];
    long patchingcount;
    double patching_rect[4];
    t_atom_long hidden;
};
t_object *newPlaced(double width = 0, double height = 0)
{
    static t_class *c = [] {
        t_class *made = class_new("projects_test_placed", nullptr, nullptr, sizeof(Placed), nullptr, 0);
        class_addattr(made, attr_offset_array_new("rect", gensym("float64"), 4, 0, nullptr, nullptr,
                                                  offsetof(Placed, rectcount), offsetof(Placed, rect)));
        class_addattr(made, attr_offset_array_new("patching_rect", gensym("float64"), 4, 0, nullptr, nullptr,
                                                  offsetof(Placed, patchingcount), offsetof(Placed, patching_rect)));
        class_addattr(made, attr_offset_new("hidden", gensym("long"), 0, nullptr, nullptr, offsetof(Placed, hidden)));
        class_register(gensym("nobox"), made);
        return made;
    }();
    auto *p = static_cast<Placed *>(object_alloc(c));
    // The count is set by hand because the rectangle is written directly and not through its
    // attribute; without it a reader of "rect" would find no values.
    p->rectcount = 4;
    p->rect[2] = width;
    p->rect[3] = height;
    return &p->ob;
}

// Reads patching_rect, which the project sets when it lays out the window, and not rect, which
// holds the size given to newPlaced.
std::vector<double> placeOf(t_object *o)
{
    const double *r = reinterpret_cast<Placed *>(o)->patching_rect;
    return {r[0], r[1], r[2], r[3]};
}

/* The details area takes 120 pixels from the tree when it is shown and gives them back. */
TEST_F(ProjectWindowModel, ShowingDetailsShrinksTheTreeAndPlacesTheDetailsBelow)
{
    t_project *x = newProject("L", projectFolder("L"));
    ASSERT_NE(x, nullptr);
    t_object *window = newPlaced(), *view = newPlaced(300, 500);
    // Stored as a reference, so the window does not own the view and the test frees both at the
    // end.
    object_obex_storeflags(window, gensym("firstview"), view, OBJ_FLAG_REF);
    x->window = window;
    x->projectview = newPlaced();
    x->separatorbox = newPlaced();
    x->detailsbox = newPlaced();
    x->detailsvisible = 0;

    EXPECT_EQ(object_handlecommand(&x->ob, gensym("showitemdetails"), 0, nullptr, nullptr), ZOV_ERR_NONE);
    // The view is 300 by 500. The tree keeps 500 - 120 = 380 in height, the separator lies at 382
    // with a height of 1, and the details start right below it at 383. Both are one pixel wider
    // than the view.
    EXPECT_EQ(placeOf(x->projectview), (std::vector<double>{0, 0, 300, 380}));
    EXPECT_EQ(placeOf(x->separatorbox), (std::vector<double>{0, 382, 301, 1}));
    EXPECT_EQ(placeOf(x->detailsbox), (std::vector<double>{0, 383, 301, 119}));
    EXPECT_EQ(reinterpret_cast<Placed *>(x->detailsbox)->hidden, 0);
    // The project remembers the full height of the view, not the tree's reduced 380.
    EXPECT_EQ(x->viewrect[3], 500);

    // The same command switches back: the tree gets its 500 again and the two other boxes are
    // hidden.
    EXPECT_EQ(object_handlecommand(&x->ob, gensym("showitemdetails"), 0, nullptr, nullptr), ZOV_ERR_NONE);
    EXPECT_EQ(placeOf(x->projectview), (std::vector<double>{0, 0, 300, 500}));
    EXPECT_EQ(reinterpret_cast<Placed *>(x->separatorbox)->hidden, 1);
    EXPECT_EQ(reinterpret_cast<Placed *>(x->detailsbox)->hidden, 1);

    // The pointers are collected before the project's fields are cleared, and the fields are
    // cleared before anything is freed, so the project never holds a freed box.
    t_object *boxes[] = {x->projectview, x->separatorbox, x->detailsbox, view, window};
    x->window = x->projectview = x->separatorbox = x->detailsbox = nullptr;
    for (t_object *o : boxes)
        object_free(o);
}

} // namespace
