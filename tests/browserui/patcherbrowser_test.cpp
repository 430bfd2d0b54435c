/* The browser panel's controller with a scripted owner and stand-in lists: layout, filter tabs
   and their subcategories, the saved tab, rows and their details, the hand-off of a row to the
   target, and the panel's life beside its target. */
#include <algorithm>
#include <string>
#include <vector>

#include "browser/categoryowner.h"
#include "browser/ownerkit.h"
#include "browserui/panel/panelbuilder.h"
#include "browserui/panel/patcherbrowser.h"
#include "browserui/panel/unibrowser.h"
#include "browseruitest.h"
#include "kernel/atomarray.h"
#include "kernel/atomtext.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "ownertest.h"
#include "kernel/sysprocess.h"
#include "patcher/patcher.h"
#include "time/mainqueue.h"
#include "time/scheduler.h"
#include "waiting.h"
#include "window/windowseams.h"

namespace {

using zov::browserui::PanelParts;

// The owner, the lists and the two seams all append here, so a case can compare a whole sequence
// with one vector. SetUp empties it, and a case empties it again when it wants to compare what one
// later step caused.
std::vector<std::string> g_log; // what the owner and the stand-in boxes were told, in order

/* ---- the scripted owner: three tabs, the third with subcategories ---- */

struct PanelOwner {
    // Must stay first: panelOwner() hands out &x->ob as the object, and the owner methods receive
    // that same address back as a PanelOwner.
    t_object ob;
    t_atom_long detailsheight;
    t_atom_long rowheight;
    t_symbol *omnistring;
};
t_class *g_panelOwnerClass = nullptr;

// Packs the names as symbols in the order given, because the panel refers to a subcategory by its
// position: in {any, short, long, huge}, subcategory 3 is "huge" and 0 is "any", which the tab's
// label leaves out.
t_atomarray *subcategoryAtoms(const std::vector<const char *> &names)
{
    std::vector<t_atom> atoms(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        atom_setsym(&atoms[i], gensym(names[i]));
    return atomarray_new(static_cast<long>(atoms.size()), atoms.data());
}

/* The tabs, made for the caller, who frees them, as every owner's. */
long owner_filtertab(PanelOwner *, t_dictionary **tabs)
{
    *tabs = [] {
        const char *labels[] = {"All", "Audio", "Video"};
        std::vector<t_atom> atoms(3);
        for (int i = 0; i < 3; ++i) {
            t_dictionary *tab = dictionary_new();
            dictionary_appendsym(tab, gensym("label"), gensym(labels[i]));
            // Index 2, Video, is the one tab with subcategories, which is why the popup cases work
            // on row 2.
            if (i == 2)
                dictionary_appendatomarray(tab, gensym("subcategories"),
                                           reinterpret_cast<t_object *>(subcategoryAtoms({"any", "short", "long", "huge"})));
            atom_setobj(&atoms[static_cast<size_t>(i)], tab);
        }
        t_atomarray *array = atomarray_new(3, atoms.data());
        // The flag makes the array free the tab dictionaries it holds, so the caller's single free
        // of the outer dictionary is enough for the whole tree.
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
        t_dictionary *d = dictionary_new();
        dictionary_appendatomarray(d, gensym("tabs"), reinterpret_cast<t_object *>(array));
        return d;
    }();
    return 0;
}

// Answers the panel's request for a tab's query and logs the raw numbers first, so the log tells
// which tab and subcategory were asked for. For tab 2, subtab 3, it logs "ouc 2 3" and gives
// category Video, subcategory huge and filter kick.
long owner_ouc(PanelOwner *, long tab, long subtab, t_dictionary **extra)
{
    const char *labels[] = {"All", "Audio", "Video"};
    const char *subs[] = {"any", "short", "long", "huge"};
    g_log.push_back("ouc " + std::to_string(tab) + " " + std::to_string(subtab));
    *extra = dictionary_new();
    // A number outside 0 to 2 reads the first label instead of running off the array; the log
    // keeps the number as it came.
    dictionary_appendsym(*extra, gensym("category"), gensym(labels[tab >= 0 && tab < 3 ? tab : 0]));
    if (tab == 2) {
        dictionary_appendsym(*extra, gensym("subcategory"), gensym(subs[subtab >= 0 && subtab < 4 ? subtab : 0]));
        // Reopening a panel with this tab saved is expected to put this word into the search
        // field.
        dictionary_appendsym(*extra, gensym("filter"), gensym("kick"));
    }
    return 0;
}

// Builds the text from the row's file name: "pack" gives "pack - ", and a row without one gives "?
// - ". The string is static because its address is handed out with mustfree 0, so the text holds
// until the next call.
long owner_makedetails(PanelOwner *, t_dictionary *row, char **text, char *mustfree)
{
    t_symbol *name = nullptr;
    dictionary_getsym(row, gensym("filename"), &name);
    static std::string made;
    made = std::string(name ? name->s_name : "?") + " - ";
    *text = made.data();
    *mustfree = 0;
    return 0;
}

// One handler for "help", "ref" and "forbidden"; the selector in s tells them apart. The first
// argument is read as a symbol if there is one, so "help" with "pack" logs "owner help pack".
void owner_typed(PanelOwner *, t_symbol *s, long argc, t_atom *argv)
{
    g_log.push_back(std::string("owner ") + s->s_name + (argc ? std::string(" ") + atom_getsym(argv)->s_name : ""));
}

// Leaves a trace in the log, so that a details link that got through to the owner's own close
// would show up.
long owner_close(PanelOwner *)
{
    g_log.push_back("close");
    return 0;
}

// Registers the class on the first call and reuses it afterwards, since a class outlives the case
// that made it. Each call then allocates a fresh owner, which the caller frees.
t_object *panelOwner()
{
    if (!g_panelOwnerClass) {
        t_class *c = class_new("panel_scripted_owner", nullptr, nullptr, sizeof(PanelOwner), nullptr, 0);
        zov::browser::addOwnerMethod(c, zov::asMethod(&owner_filtertab), "filtertab");
        zov::browser::addOwnerMethod(c, zov::asMethod(&owner_ouc), "ouc_dictionary");
        zov::browser::addOwnerMethod(c, zov::asMethod(&owner_makedetails), "makedetails");
        zov::browser::addOwnerMethod(c, zov::asMethod(&owner_close), "close");
        // Typed messages, unlike the four above. The details-link case relies on the owner
        // understanding "forbidden", so that its absence from the log is the panel's doing.
        class_addmethod(c, zov::asMethod(&owner_typed), "help", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&owner_typed), "ref", ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&owner_typed), "forbidden", ATOM_VARLIST, 0);
        // Plain offset attributes, so a case can change a value on the live owner with
        // object_attr_setlong and the next layout works with it.
        class_addattr(c, attr_offset_new("detailsheight", gensym("long"), 0, nullptr, nullptr,
                                         offsetof(PanelOwner, detailsheight)));
        class_addattr(c, attr_offset_new("rowheight", gensym("long"), 0, nullptr, nullptr, offsetof(PanelOwner, rowheight)));
        class_addattr(c, attr_offset_new("omnistring", gensym("symbol"), 0, nullptr, nullptr,
                                         offsetof(PanelOwner, omnistring)));
        class_register(gensym("nobox"), c);
        g_panelOwnerClass = c;
    }
    auto *x = static_cast<PanelOwner *>(object_alloc(g_panelOwnerClass));
    x->rowheight = 20;
    // Opens the file browser's query in the hand-off case, where it appears encoded as
    // "kind%3Aobject" before the typed words.
    x->omnistring = gensym("kind:object");
    return &x->ob;
}

/* ---- a stand-in list: "refresh", "repaintrow" and a "selected" that, as the real list does,
   tells its controller of the selection ---- */

struct StandInList {
    t_object ob;
    // Filled in by open() after the panel exists, because the panel is made from the lists and so
    // cannot be known earlier.
    t_object *controller;
    // Serves twice: as the label in the log and as the start of the message name, so "filtertab"
    // leads to "filtertab_itemselected" and "results" to "results_itemselected".
    const char *prefix;
    long selected;
};
t_class *g_listClass = nullptr;

void list_refresh(StandInList *x) { g_log.push_back(std::string(x->prefix) + " refresh"); }
void list_repaintrow(StandInList *x, t_atom_long row)
{
    g_log.push_back(std::string(x->prefix) + " repaintrow " + std::to_string(row));
}

// Stores the row, logs it and then calls the controller, in that order, so a log shows "filtertab
// selected 0" ahead of the "ouc 0 0" that the panel's answer causes. An empty value means no
// selection and is passed on as -1.
t_zov_err list_setselected(StandInList *x, t_object *, long argc, t_atom *argv)
{
    x->selected = argc > 0 ? static_cast<long>(atom_getlong(argv)) : -1;
    g_log.push_back(std::string(x->prefix) + " selected " + std::to_string(x->selected));
    const std::string message = std::string(x->prefix) + "_itemselected";
    using SelectFn = long (*)(t_object *, long);
    // A controller without a message of that name is simply not told.
    if (auto f = zovtest::ownerMethod<SelectFn>(x->controller, message.c_str()))
        f(x->controller, x->selected);
    return ZOV_ERR_NONE;
}

t_zov_err list_getselected(StandInList *x, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    // Gives room for the one atom written next when the caller brought none.
    atom_alloc(argc, argv, &alloc);
    atom_setlong(*argv, x->selected);
    *argc = 1;
    return ZOV_ERR_NONE;
}

/* Details: a text attribute and what "prepend2" brought. */
struct StandInDetails {
    t_object ob;
    t_symbol *text;
};
t_class *g_detailsClass = nullptr;

// Registered for both "prepend2" and "set", and in either case replaces the text with the first
// argument, so what is read afterwards is the last thing sent. No arguments give the empty symbol
// rather than null, which lets cases compare s_name directly.
void details_prepend2(StandInDetails *x, t_symbol *, long argc, t_atom *argv)
{
    x->text = argc ? atom_getsym(argv) : gensym("");
}

void registerStandIns()
{
    // The two classes are made together, so the one pointer answers for both.
    if (g_listClass)
        return;
    g_listClass = class_new("panel_standin_list", nullptr, nullptr, sizeof(StandInList), nullptr, 0);
    class_addmethod(g_listClass, zov::asMethod(&list_refresh), "refresh", 0);
    class_addmethod(g_listClass, zov::asMethod(&list_repaintrow), "repaintrow", ATOM_LONG, 0);
    // Accessor functions instead of an offset, because setting "selected" has to run the call to
    // the controller.
    class_addattr(g_listClass, attribute_new("selected", gensym("long"), 0, zov::asMethod(&list_getselected),
                                             zov::asMethod(&list_setselected)));
    class_register(gensym("nobox"), g_listClass);
    g_detailsClass = class_new("panel_standin_details", nullptr, nullptr, sizeof(StandInDetails), nullptr, 0);
    class_addmethod(g_detailsClass, zov::asMethod(&details_prepend2), "prepend2", ATOM_VARLIST, 0);
    class_addmethod(g_detailsClass, zov::asMethod(&details_prepend2), "set", ATOM_VARLIST, 0);
    class_addattr(g_detailsClass,
                  attr_offset_new("text", gensym("symbol"), 0, nullptr, nullptr, offsetof(StandInDetails, text)));
    class_register(gensym("nobox"), g_detailsClass);
}

// Counted from 1 as menu items are: 4 picks subcategory 3, and 1 picks subcategory 0.
long g_popupChoice = 0;
// Lets the popup seam reach the panel, which is made after the seam is installed.
t_object *g_popupPanel = nullptr;

// Holds one panel's surroundings. SetUp makes the owner, the lists, the details and the target and
// replaces the seams, but leaves the panel to open(), so a case decides on category and tabs. A
// case that frees the panel or the target itself must null the pointer, or TearDown frees it a
// second time.
class PatcherBrowserPanel : public browseruitest::OwnerTest {
protected:
    void SetUp() override
    {
        OwnerTest::SetUp();
        registerStandIns();
        g_log.clear();
        owner = panelOwner();
        tabs = static_cast<StandInList *>(object_alloc(g_listClass));
        tabs->prefix = "filtertab";
        results = static_cast<StandInList *>(object_alloc(g_listClass));
        results->prefix = "results";
        details = static_cast<StandInDetails *>(object_alloc(g_detailsClass));
        // The panel needs an object to belong to, not a patcher view, so one more list object
        // serves as its target.
        target = static_cast<t_object *>(object_alloc(g_listClass));
        // Read before the replacement below, so that TearDown can put back exactly what was there.
        installed = zov::browserui::patcherbrowser_seams();
        zov::browserui::PanelSeams seams;
        // Takes the place of the menu: logs how many items it was offered, sends the panel a click
        // elsewhere while the menu counts as open, and returns the choice the case has set.
        seams.popup = [](const std::vector<t_symbol *> &items, const t_rect &) {
            g_log.push_back("popup " + std::to_string(items.size()));
            // A click outside while the menu shows leaves the panel.
            object_method(g_popupPanel, gensym("clickinscreen"));
            return g_popupChoice;
        };
        // Takes the place of the insertion into the target. It logs the role and name the dragger
        // carries, so a row of kind "object" named "pack" reads "insert object pack".
        seams.insert = [](t_object *, t_object *dragger) {
            t_symbol *name = nullptr;
            object_method(dragger, gensym("getname"), &name);
            g_log.push_back(std::string("insert ") + object_attr_getsym(dragger, gensym("dragrole"))->s_name + " " +
                            (name ? name->s_name : "?"));
        };
        zov::browserui::patcherbrowser_setseams(seams);
    }
    void TearDown() override
    {
        // The panel goes first, while the lists, details and owner it was built from still exist.
        if (panel)
            object_free(panel);
        zov::browserui::patcherbrowser_setseams(installed);
        object_free(tabs);
        object_free(results);
        object_free(details);
        if (target)
            object_free(target);
        object_free(owner);
        OwnerTest::TearDown();
    }

    t_object *open(const char *category = "panel_test", bool withTabs = true)
    {
        PanelParts parts;
        parts.target = target;
        // Without tabs the list still exists but the panel is not told of it, which keeps tab
        // messages out of cases about rows.
        parts.filterTabs = withTabs ? &tabs->ob : nullptr;
        parts.resultsView = &results->ob;
        parts.details = &details->ob;
        // The saved tab is kept per category, so cases use categories of their own; sharing one
        // would let an earlier case's tab decide what a later one opens with.
        parts.category = gensym(category);
        parts.classnamespace = gensym("box");
        parts.owner = owner;
        panel = zov::browserui::patcherbrowser_new(parts);
        // From here on a selection made in either list comes back to the panel.
        tabs->controller = results->controller = panel;
        g_popupPanel = panel;
        return panel;
    }
    // Asks the panel for a tab's label as its list would. The text is copied before it is freed,
    // and freed only when the panel set mustfree; the flag is left for the caller to check. A null
    // text becomes "<null>", so a comparison fails readably.
    std::string tabText(long row, long selected, char *mustfree)
    {
        char *text = nullptr;
        using GetItemFn = long (*)(t_object *, long, long, char **, void *, void *, char *);
        zovtest::ownerMethod<GetItemFn>(panel, "filtertab_getitem")(panel, row, selected, &text, nullptr, nullptr,
                                                                    mustfree);
        std::string out = text ? text : "<null>";
        if (*mustfree)
            sysmem_freeptr(text);
        return out;
    }
    /* The panel's results as the model would announce them: file name and kind per row
       (an empty kind for none). */
    void announce(const std::vector<std::pair<const char *, const char *>> &rows)
    {
        std::vector<t_atom> atoms(rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            t_dictionary *d = dictionary_new();
            dictionary_appendsym(d, gensym("filename"), gensym(rows[i].first));
            // Made different from the file name, so that a mix-up of the two in results_getitem
            // shows.
            dictionary_appendsym(d, gensym("displayname"), gensym((std::string("shown ") + rows[i].first).c_str()));
            // An empty kind leaves the key out altogether, which makes the row one without drag or
            // insertion.
            if (*rows[i].second)
                dictionary_appendsym(d, gensym("kind"), gensym(rows[i].second));
            atom_setobj(&atoms[i], d);
        }
        t_atomarray *array = atomarray_new(static_cast<long>(atoms.size()), atoms.data());
        atomarray_flags(array, ATOMARRAY_FLAG_FREECHILDREN);
        t_dictionary *announced = dictionary_new();
        dictionary_appendatomarray(announced, gensym("results"), reinterpret_cast<t_object *>(array));
        object_method(panel, gensym("notify"), gensym("x"), gensym("results"), nullptr, announced);
        object_release(reinterpret_cast<t_object *>(announced)); // the panel keeps its own
    }

    t_object *owner = nullptr, *panel = nullptr, *target = nullptr;
    StandInList *tabs = nullptr, *results = nullptr;
    zov::browserui::PanelSeams installed; // the layer's, put back after each case
    StandInDetails *details = nullptr;
};

// With 80 pixels of details in 240 by 400, the details begin at 400 - 80 = 320 and the divider
// stands at 319. The results start at 31 and are 279 high, ending at 310, ten pixels above the
// details. With no details the results run to the bottom, 400 - 31 = 369, and the details box is
// parked outside the panel.
TEST_F(PatcherBrowserPanel, LayoutForSizesAndDetails)
{
    struct Case {
        double w, h;
        long detailsheight;
        t_rect results, details;
    };
    // The stand-in results view is not the list class: it spans the panel as a grid does.
    const Case cases[] = {{240, 400, 0, {0, 31, 240, 369}, {-100, -100, 10, 10}},
                          {240, 400, 80, {0, 31, 240, 279}, {5, 320, 230, 80}},
                          {600, 900, 120, {0, 31, 600, 739}, {5, 780, 590, 120}}};
    open();
    for (const Case &c : cases) {
        // The panel is opened once for all sizes, so the layout has to read the height from the
        // owner at each call.
        object_attr_setlong(owner, gensym("detailsheight"), c.detailsheight);
        const auto l = zov::browserui::patcherbrowser_layout(panel, c.w, c.h);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        // Vectors make one comparison of the four numbers and print them when it fails.
        EXPECT_EQ(std::vector<double>({l.results.x, l.results.y, l.results.width, l.results.height}),
                  std::vector<double>({c.results.x, c.results.y, c.results.width, c.results.height}));
        EXPECT_EQ(std::vector<double>({l.details.x, l.details.y, l.details.width, l.details.height}),
                  std::vector<double>({c.details.x, c.details.y, c.details.width, c.details.height}));
        EXPECT_EQ(l.tabs.height, c.results.height);
        // 97 pixels of the width go to what stands beside the field, which leaves 143 in a panel
        // 240 wide.
        EXPECT_EQ(l.search.width, c.w - 97);
        if (c.detailsheight) {
            EXPECT_EQ(l.divider.y, c.h - c.detailsheight - 1);
        }
    }
}

// Nothing is saved for this category yet, so row 0 is chosen. The panel sets the list's "selected"
// and the list's answer starts the query, hence one "ouc" after the selection and not two.
TEST_F(PatcherBrowserPanel, TheFirstQuerySelectsTheFirstTab)
{
    open("panel_first");
    object_method(panel, gensym("initquery"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"filtertab refresh", "filtertab selected 0", "ouc 0 0"}));
}

TEST_F(PatcherBrowserPanel, ASubcategoryFromThePopupNamesTheTab)
{
    open("panel_popup");
    char mustfree = 0;
    // Before a subcategory is picked the label is the bare tab name, which is not allocated for
    // the caller.
    EXPECT_EQ(tabText(2, 1, &mustfree), "Video");
    EXPECT_EQ(mustfree, 0);
    g_popupChoice = 4;
    g_log.clear();
    using PopupFn = long (*)(t_object *, long, t_rect *);
    t_rect r{0, 0, 10, 10};
    zovtest::ownerMethod<PopupFn>(panel, "filtertab_itemsubmenupopup")(panel, 2, &r);
    // Choice 4 becomes subcategory 3. The row is repainted because its label changes, and the
    // query follows the repaint; no "selected" is sent to the list.
    EXPECT_EQ(g_log, (std::vector<std::string>{"popup 4", "filtertab repaintrow 2", "ouc 2 3"}));
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(target), panel) << "the click outside did nothing";
    EXPECT_EQ(tabText(2, 1, &mustfree), "Video huge");
    // The joined label is made for the call, so the caller has to free it; tabText has done so by
    // now.
    EXPECT_EQ(mustfree, 1);
    EXPECT_EQ(tabText(2, 0, &mustfree), "Video") << "only while selected";
    // Choice 1 is "any", subcategory 0: the label falls back to the bare name and there is nothing
    // to free.
    g_popupChoice = 1;
    zovtest::ownerMethod<PopupFn>(panel, "filtertab_itemsubmenupopup")(panel, 2, &r);
    EXPECT_EQ(tabText(2, 1, &mustfree), "Video");
    EXPECT_EQ(mustfree, 0);
}

TEST_F(PatcherBrowserPanel, ReopeningRestoresTheSavedTabAndFilter)
{
    // A first panel of the category chooses the third tab's second subcategory with a filter.
    open("panel_restore");
    // Choice 2 is "short", subcategory 1, which the second panel must come back with as "ouc 2 1".
    g_popupChoice = 2;
    t_rect r{0, 0, 10, 10};
    using PopupFn = long (*)(t_object *, long, t_rect *);
    zovtest::ownerMethod<PopupFn>(panel, "filtertab_itemsubmenupopup")(panel, 2, &r);
    // The first panel has to be gone before the second is made, so that whatever comes back was
    // kept outside the panel.
    object_free(panel);
    panel = nullptr;
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(target), nullptr);

    // The saved query's "filter" goes into the search field too.
    auto *field = static_cast<StandInDetails *>(object_alloc(g_detailsClass));
    // Filled in by hand because open() gives the panel no search field. The details class serves
    // as the field, since it remembers the text it was sent.
    PanelParts parts;
    parts.target = target;
    parts.filterTabs = &tabs->ob;
    parts.resultsView = &results->ob;
    parts.searchField = &field->ob;
    parts.category = gensym("panel_restore");
    parts.owner = owner;
    panel = zov::browserui::patcherbrowser_new(parts);
    tabs->controller = results->controller = g_popupPanel = panel;
    g_log.clear();
    object_method(panel, gensym("initquery"));
    // Unlike a first query there is no "refresh". The saved subcategory must be in place before
    // the query goes out, or the log would end in "ouc 2 0".
    EXPECT_EQ(g_log, (std::vector<std::string>{"filtertab selected 2", "filtertab repaintrow 2", "ouc 2 1"}));
    EXPECT_STREQ(field->text->s_name, "kick");
    object_free(field);
}

TEST_F(PatcherBrowserPanel, RowsDetailsAndTheHandOffOfARow)
{
    open("panel_rows", false);
    announce({{"pack", "object"}, {"nokind.txt", ""}});
    EXPECT_EQ(g_log.back(), "results refresh");
    long count = 0;
    zovtest::ownerMethod<long (*)(t_object *, long *)>(panel, "results_count")(panel, &count);
    EXPECT_EQ(count, 2);
    using GetItemFn = long (*)(t_object *, long, long, char **, char **, char **, char *);
    struct Case {
        long row;
        const char *text, *filename;
    };
    // Rows past the end and below 0 give empty strings, not null, so the caller can use the text
    // without a check.
    const Case cases[] = {{0, "shown pack", "pack"}, {1, "shown nokind.txt", "nokind.txt"}, {2, "", ""}, {-1, "", ""}};
    for (const Case &c : cases) {
        char *text = nullptr, *filename = nullptr;
        // Starts as neither 0 nor 1, so the 0 found later was written by the panel.
        char mustfree = 9;
        zovtest::ownerMethod<GetItemFn>(panel, "results_getitem")(panel, c.row, 0, &text, &filename, nullptr, &mustfree);
        EXPECT_STREQ(text, c.text) << c.row;
        EXPECT_STREQ(filename, c.filename) << c.row;
        EXPECT_EQ(mustfree, 0);
    }
    EXPECT_EQ(object_method(panel, gensym("getnthresult"), reinterpret_cast<void *>(5)), nullptr);

    // Details: the owner's text for the row, empty for none.
    using SelectFn = long (*)(t_object *, long);
    // The text comes from owner_makedetails and so carries the file name, not the display name
    // "shown pack".
    zovtest::ownerMethod<SelectFn>(panel, "results_itemselected")(panel, 0);
    EXPECT_STREQ(details->text->s_name, "pack - ");
    zovtest::ownerMethod<SelectFn>(panel, "results_itemselected")(panel, -1);
    EXPECT_STREQ(details->text->s_name, "");

    // A row with a kind goes to the target; one without gives no drag and no insertion.
    g_log.clear();
    // Two double clicks but one expected entry: the second row has no kind, so nothing is inserted
    // for it.
    zovtest::ownerMethod<SelectFn>(panel, "results_itemdblclick")(panel, 0);
    zovtest::ownerMethod<SelectFn>(panel, "results_itemdblclick")(panel, 1);
    EXPECT_EQ(g_log, std::vector<std::string>{"insert object pack"});
    // A non-null start, so the null found below shows that the panel cleared it.
    t_object *drag = reinterpret_cast<t_object *>(1);
    zovtest::ownerMethod<long (*)(t_object *, long, t_object **)>(panel, "results_getdrag")(panel, 1, &drag);
    EXPECT_EQ(drag, nullptr);
}

TEST_F(PatcherBrowserPanel, DetailsLinksReachOnlyTheTypedHelpAndReference)
{
    open("panel_links", false);
    using ActionFn = long (*)(t_object *, long, t_atom *);
    // The owner answers all four messages, so what fails to arrive was held back by the panel. The
    // message is the first atom, its argument the second.
    for (const char *message : {"help", "ref", "forbidden", "close"}) {
        t_atom a[2];
        atom_setsym(a, gensym(message));
        atom_setsym(a + 1, gensym("pack"));
        zovtest::ownerMethod<ActionFn>(panel, "detailsaction")(panel, 2, a);
    }
    EXPECT_EQ(g_log, (std::vector<std::string>{"owner help pack", "owner ref pack"}));
}

TEST_F(PatcherBrowserPanel, ThePanelGoesWithItsTarget)
{
    open("panel_life", false);
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(target), panel);
    object_method(panel, gensym("mouseup"));
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(target), panel) << "not shrunk: stays";
    // The address is kept for the lookup after the free; it is compared, not followed.
    t_object *gone = target;
    object_free(target);
    target = nullptr;
    panel = nullptr; // freed with its target
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(gone), nullptr) << "looked up by address only";
}

TEST_F(PatcherBrowserPanel, TheSearchMovesToTheFileBrowserAfterTheNotice)
{
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.lastWindowClosed = nullptr; // the window opened here must not let the application quit
    zov::window::setWindowSeams(seams);
    open("panel_handoff", false);
    // The text comes in one notice and the request to open in a second, which carries no text, so
    // the panel has to remember it in between.
    object_method(panel, gensym("notify"), gensym("x"), gensym("searchtext"), nullptr, gensym("pac k"));
    object_method(panel, gensym("notify"), gensym("x"), gensym("openquery"), nullptr, nullptr);
    EXPECT_EQ(zov::browserui::unibrowser_state(gensym("file")).window, nullptr) << "not inside the notice";
    // The window is opened from the main queue, so the queue is run by hand until it appears.
    ASSERT_TRUE(zovtest::eventually([] {
        sched_dequeue();
        return zov::browserui::unibrowser_state(gensym("file")).window != nullptr;
    }));
    t_object *w = zov::browserui::unibrowser_state(gensym("file")).window;
    const std::string address = zov::browserui::unibrowser_address(w)->s_name;
    // The owner's omnistring, a space and the typed text, percent-encoded: "kind:object pac k" has
    // its colon as %3A and both spaces as %20.
    const std::string tail = "#browse/kind%3Aobject%20pac%20k";
    // Compares just the end of the address. The min keeps the subtraction from wrapping below zero
    // when the address is shorter than the tail; the whole address is compared then.
    EXPECT_EQ(address.substr(address.size() - std::min(address.size(), tail.size())), tail);
    object_free(w);
}

} // namespace

namespace {

/* A panel built whole for the objects: its boxes laid out, the owner's rows reaching its
   results list through the shared model. */
class BuiltPanel : public browseruitest::OwnerTest {};

TEST_F(BuiltPanel, ListsItsCategorysRows)
{
    placeThings({{"pack", "object", "/objects", "pack", "lists", "Zov"}});
    // This fixture does not register the list class itself, and the case may run without a
    // PatcherBrowserPanel case before it.
    registerStandIns();
    t_object *target = static_cast<t_object *>(object_alloc(g_listClass));
    zov::browserui::PanelBoxes boxes{};
    t_object *panel = zov::browserui::patcherbrowser_build(target, gensym("browser_objects"), gensym("box"), 240, 400,
                                                           &boxes);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(target), panel);
    ASSERT_NE(boxes.resultsView, nullptr);
    ASSERT_NE(boxes.filterTabs, nullptr);
    double r[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(boxes.resultsView, gensym("patching_rect"), 4, r);
    // Under the owner's option controls, above its 60-pixel details.
    EXPECT_EQ(std::vector<double>(r, r + 4), (std::vector<double>{120, 59, 120, 400 - 70 - 59}));
    // The tabs take 5 to 120 and the list begins at 120, side by side from y 59. Both are 400 - 70
    // - 59 = 271 high; the 70 is the 60 of details and the ten pixels between them and the
    // results.
    double t[4] = {0, 0, 0, 0};
    object_attr_getdouble_array(boxes.filterTabs, gensym("patching_rect"), 4, t);
    EXPECT_EQ(std::vector<double>(t, t + 4), (std::vector<double>{5, 59, 115, 400 - 70 - 59}));
    // Shown in no view, the tab list has no rows to select: tell the panel as its list would.
    zovtest::ownerMethod<long (*)(t_object *, long)>(panel, "filtertab_itemselected")(panel, 0);
    long count = 0;
    // Rows arrive through the model some time after the selection, so the scheduler and the main
    // queue are run in turn until the count rises.
    const bool listed = zovtest::eventually([&] {
        sched_poll(1);
        sched_dequeue();
        zovtest::ownerMethod<long (*)(t_object *, long *)>(panel, "results_count")(panel, &count);
        return count > 0;
    });
    ASSERT_TRUE(listed);
    char *text = nullptr;
    using GetItemFn = long (*)(t_object *, long, long, char **, char **, char **, char *);
    // Nulls stand for the outputs that are not wanted, and the panel has to leave them alone.
    zovtest::ownerMethod<GetItemFn>(panel, "results_getitem")(panel, 0, 0, &text, nullptr, nullptr, nullptr);
    EXPECT_STREQ(text, "pack");
    // The panel is freed ahead of its target here, the reverse of ThePanelGoesWithItsTarget, and
    // the lookup must forget it just the same.
    object_free(panel);
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(target), nullptr);
    object_free(target);
}

/* The images panel's two halves switch its results between the grid and the list: each click
   makes the view of that class again (the list with its filter tabs beside it) and tells the
   owner, who keeps the choice. */
TEST_F(BuiltPanel, TheViewSwitchRemakesTheResultsAsTheGridOrTheList)
{
    placeThings();
    registerStandIns();
    t_object *target = static_cast<t_object *>(object_alloc(g_listClass));
    t_object *owner = nullptr;
    ASSERT_EQ(categoryowner_lookup(gensym("browser_images"), gensym("box"), &owner), 0);
    // The choice of view lives in the owner, so it has to be set before the build for the panel to
    // start as a grid.
    object_attr_setsym(owner, gensym("results_classname"), gensym("photogrid"));
    zov::browserui::PanelBoxes boxes{};
    t_object *panel = zov::browserui::patcherbrowser_build(target, gensym("browser_images"), gensym("box"), 240, 400,
                                                           &boxes);
    ASSERT_NE(panel, nullptr);
    const zov::browserui::ViewSwitch *views = zov::browserui::patcherbrowser_viewswitch(panel);
    ASSERT_NE(views, nullptr) << "the images panel has no view switch";
    auto rectOf = [](t_object *box) {
        double r[4] = {0, 0, 0, 0};
        object_attr_getdouble_array(box, gensym("patching_rect"), 4, r);
        return std::vector<double>(r, r + 4);
    };
    EXPECT_EQ(rectOf(views->screen[1]), (std::vector<double>{120, 31, 120, 24}));
    // Below the switch and the owner's option: the results start at 54 + 29.
    EXPECT_EQ(rectOf(boxes.resultsView), (std::vector<double>{0, 83, 240, 400 - 70 - 83}));
    // Grid to list and back to grid. The list leaves 120 pixels at its left for the tabs; the grid
    // has none and spans all 240. Both are 400 - 70 - 83 = 247 high.
    const struct {
        int half;
        const char *classname;
        bool tabs;
        std::vector<double> rect;
    } steps[] = {
        {1, "results", true, {120, 83, 120, 400 - 70 - 83}},
        {0, "photogrid", false, {0, 83, 240, 400 - 70 - 83}},
    };
    t_object *shown = boxes.resultsView;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.classname);
        using SwitchFn = long (*)(t_object *, t_object *);
        zovtest::ownerMethod<SwitchFn>(panel, "clickscreen_mousedown")(panel, views->screen[step.half]);
        // Asked for again after the click, because the boxes filled in at the build, or in the
        // step before, no longer describe the panel.
        const zov::browserui::PanelBoxes now = zov::browserui::patcherbrowser_boxes(panel);
        ASSERT_NE(now.resultsView, nullptr);
        EXPECT_NE(now.resultsView, shown) << "the results view was not made again";
        EXPECT_EQ(object_classname(jbox_get_object(now.resultsView)), gensym(step.classname));
        EXPECT_EQ(now.filterTabs != nullptr, step.tabs);
        EXPECT_EQ(rectOf(now.resultsView), step.rect);
        EXPECT_EQ(object_attr_getsym(owner, gensym("results_classname")), gensym(step.classname));
        shown = now.resultsView;
    }
    object_free(panel);
    object_free(target);
}

} // namespace

namespace {

/* A view that goes inactive while the application is in front lets go of its panel; one that
   goes inactive because another application came to the front keeps it. */
TEST_F(BuiltPanel, ADeactivatedViewFreesItsPanelOnlyWithTheApplicationInFront)
{
    zov::window::WindowSeams seams = zov::window::windowSeams();
    seams.lastWindowClosed = nullptr; // the window opened here must not let the application quit
    zov::window::setWindowSeams(seams);
    // A real view is needed here, since it is the view's own activation that lets go of the panel;
    // "vis" opens the window that brings one.
    t_object *patcher = browseruitest::controlPatcher();
    object_method(patcher, gensym("vis"));
    t_object *view = jpatcher_get_firstview(patcher);
    ASSERT_NE(view, nullptr);
    t_object *panel = zov::browserui::patcherbrowser_build(view, gensym("browser_objects"), gensym("box"), 240, 400);
    ASSERT_NE(panel, nullptr);
    object_method(view, gensym("activate"), reinterpret_cast<void *>(1));
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(view), panel);
    object_method(view, gensym("activate"), reinterpret_cast<void *>(0));
    // The suite cannot choose which application is in front: it holds the case it is in.
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(view), sysprocess_isfront() ? nullptr : panel);
    // The view goes with its patcher, so the lookup after it uses the view's address alone.
    // Whichever way the check before went, no panel may be left.
    object_free(patcher);
    EXPECT_EQ(zov::browserui::patcherbrowser_visiblefortarget(view), nullptr) << "freed with its target";
}

} // namespace
