/* The Explorer builds its window as a locked patcher of boxes made from creation texts and
   listens to them: tag buttons ("mouseup"), the filter field ("searchtext") and the content
   ("selectedname", "action" "makeone", "countchanged"). The content is the objects-by-category
   list; the icon view is made by name and, while no "iconpalette" class is registered, the
   name view stands in for it. The window's own view is never a target: when the active window
   is the Explorer's, the patcher view given by "settarget" is. */
#include "browserui/explorer/explorer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <unordered_map>
#include <vector>

#include "app/cluetable.h"
#include "app/preferences.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "browser/ownerkit.h"
#include "browser/querykind.h"
#include "browserui/categories/objectsowner.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/explorer/obc.h"
#include "browserui/explorer/objectrows.h"
#include "browserui/explorer/objdata.h"
#include "browserui/explorer/searchtext.h"
#include "browserui/panel/panelbuilder.h"
#include "data/dictionary.h"
#include "kernel/atomtext.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/methodforms.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "files/fileformats.h"
#include "files/pathnames.h"
#include "files/typelist.h"
#include "graphics/graphicsinternal.h"
#include "zov/jmouse.h"
#include "zov/jpopupmenu.h"
#include "zov/searchpath.h"
#include "zov/patcherview.h"

namespace zov::browserui {

namespace {

// Runs the object browser window: it builds the boxes, filters the list, describes the selection
// and puts the chosen object into a patcher. An Explorer has no window until showExplorer first
// calls build; after that the boxes report to explorer_notify, which sends each event on to
// filtering, details, menus or object creation. Tags and search text are kept in the filter state,
// which refilter hands to the content box. Closing the window drops the box pointers but leaves
// the Explorer usable, so a later show builds again. Preferences, query list and example cache are
// shared by all Explorers.
constexpr double kFontSize = 11.6;
// The positions carry meaning: index 0 stands alone when chosen, and the last one is the tag with
// the query menu and the file flag. The texts are keys that are translated when used.
const char *const kTagLabels[kExplorerTags] = {"All", "UI Objects", "Zov", "Sivo", "Vorlen", "Patchers"};
const char *const kTriangle = "\xe2\x96\xbc"; /* U+25BC */
// Stands in for a stored rectangle that has no size or is not finite; x, y, width, height.
const double kDefaultRect[4] = {200, 200, 600, 400};

// The values before any preference is read. One copy serves all Explorers, so a change made in one
// is seen by the others the next time they read it.
struct Preferences {
    double rect[4] = {100, 100, 450, 450};
    // For tab, 1 is the icon view and 2 the name view.
    t_atom_long startup = 0, iconwidth = 56, iconheight = 56, tab = 1, createobjectbox = 0, hideaftercreate = 1,
                movebelowtarget = 1, listexamples = 0;
};

Preferences &prefs()
{
    static Preferences p;
    return p;
}

// The t_object must come first, as pointers to it and to this struct are cast into each other. The
// memory comes from object_alloc, which runs no C++ constructor, so members that need one live in
// the separately allocated state.
struct Explorer {
    t_object ob;
    // The boxes below belong to this patcher and go with it. A null patcher means that no window
    // exists.
    t_object *patcher;
    t_object *view;
    t_object *categoryLabel, *countLabel, *showLabel, *menuButton, *filter, *content, *details;
    t_object *owner; /* "ownerpatcherview" */
    t_object *lines[3];
    // The view asked for, 1 or 2. It says nothing about the content's class, since the name view
    // may stand in for the icon view.
    long tab;
    long iconSize[2];
    char detailsShown;
    t_object *tags[kExplorerTags];
    // Owned: made in explorer_new and deleted in explorer_free, so the selected tags outlast a
    // closed window.
    ExplorerFilterState *state;
    t_object *query;
    t_object *target;
    // In the coordinates of target; zero stands for no point.
    double point[2];
    t_symbol *countText; /* what the item count label was last given */
    long queryMenuPending;  /* the press that scheduled the query menu; 0 for none */
    char queryMenuShowing;
    char categoryMenuShowing;
    char detailsConfigured;
    char queryChosen; /* tag 5 reads "Patchers" until a query is chosen from its menu */
};

t_class *g_class = nullptr;
// Made when the first Explorer is created and shared from then on. The Explorers point into it and
// do not free its queries.
t_linklist *g_queries = nullptr;

/* The Explorers alive: a menu pops up modally, and its Explorer may go while it is open. */
std::set<const void *> &liveExplorers()
{
    static std::set<const void *> live;
    return live;
}

// Ids count from 1 and an empty item becomes a separator without an id. The items "Show All", "",
// "Basic" thus get ids 1, none and 2. Callers take a result below 1 as no choice.
long popupNearBox(const std::vector<std::string> &items, long ticked, t_object *box, t_object *view)
{
    if (!box || !view)
        return 0;
    t_jpopupmenu *menu = jpopupmenu_create();
    if (!menu)
        return 0;
    jpopupmenu_setstandardstyle(menu, 0, 0, kFontSize);
    int id = 0;
    for (const std::string &item : items) {
        if (item.empty()) {
            jpopupmenu_addseperator(menu);
            continue;
        }
        ++id;
        jpopupmenu_additem(menu, id, item.c_str(), nullptr, id == ticked ? 1 : 0, 0, nullptr);
    }
    const int chosen = jpopupmenu_popup_nearbox(menu, box, view, static_cast<int>(ticked));
    jpopupmenu_destroy(menu);
    return chosen;
}

// Called through a pointer so that setExplorerPopup can put another function in place of the modal
// menu.
ExplorerPopup g_popup = &popupNearBox;

/* The examples test of the "Patchers" tag: a file is an example when its folder lies inside
   the application's "examples" or "docs" folder; looked up once per name. */
struct ExampleFolders {
    bool found = false;
    std::vector<std::string> roots;
    // Keyed by the symbol's address, which works because gensym gives the same symbol for the same
    // text.
    std::unordered_map<t_symbol *, bool> cache;
};

ExampleFolders &exampleFolders()
{
    static ExampleFolders f;
    return f;
}

// Finds the file by name, turns its folder into an absolute path and compares that with the roots.
// A file that cannot be found is no example, and this answer is cached too.
bool isExample(t_symbol *name)
{
    ExampleFolders &f = exampleFolders();
    if (!f.found) {
        // Set before the search, so folders that do not exist are not looked for again at each
        // call.
        f.found = true;
        for (const char *folder : {"examples", "docs"}) {
            short path = 0;
            char full[MAX_PATH_CHARS] = "";
            if (path_sysnameinpath(folder, &path) == 0 && path && path_toabsolutesystempath(path, "", full) == 0 && *full)
                f.roots.emplace_back(full);
        }
    }
    if (!name)
        return false;
    if (const auto found = f.cache.find(name); found != f.cache.end())
        return found->second;
    char file[MAX_PATH_CHARS] = "";
    // locatefile_extended takes a character buffer, so the name is copied, cut to the buffer's
    // size if need be.
    std::snprintf(file, sizeof file, "%s", name->s_name);
    short path = 0;
    uint32_t type = 0;
    const uint32_t json = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';
    bool example = false;
    char folder[MAX_PATH_CHARS] = "";
    if (locatefile_extended(file, &path, &type, &json, 1) == 0 && path_toabsolutesystempath(path, "", folder) == 0)
        for (const std::string &root : f.roots)
            example = example || std::strncmp(folder, root.c_str(), root.size()) == 0;
    f.cache[name] = example;
    return example;
}

void showDetails(Explorer *x);
void placeNearTarget(Explorer *x);

// Keeps a text with spaces together as one value in a creation text; without the quotes "UI
// Objects" would be read as two.
std::string quoted(const char *text) { return std::string("\"") + text + "\""; }

juce::Font explorerFont(bool bold)
{
    return juce::Font(static_cast<float>(kFontSize), bold ? juce::Font::bold : juce::Font::plain);
}

// Width in pixels of a UTF-8 text, used by layout to size labels and tags before it adds its
// padding.
double textWidth(const char *text, bool bold) { return explorerFont(bold).getStringWidthFloat(juce::String::fromUTF8(text)); }

// A null box is passed over, so layout can run while some boxes could not be made.
void place(t_object *box, double x, double y, double w, double h)
{
    if (!box)
        return;
    t_rect r{x, y, w, h};
    jbox_set_patching_rect(box, &r);
}

// The text is passed as an argument of "%s" and not as the format, so a percent sign in a
// translated label is left as it is.
t_object *make(Explorer *x, const std::string &text)
{
    t_object *box = newobject_sprintf(x->patcher, "%s", text.c_str());
    return box ? jbox_get_object(box) : nullptr;
}

std::string boxText(const char *publicName, const std::string &rest)
{
    // New boxes start as a 1 by 1 rectangle outside the visible area; layout moves them to their
    // places once the view's size is known.
    return std::string("@zovclass ") + browserBoxClass(publicName) + " @patching_rect -100 -100 1 1 " + rest;
}

// Registering makes the box's notifications arrive at explorer_notify. Boxes that merely show
// something, such as the labels and lines, are made without it. Null passes through, so it can
// wrap make directly.
t_object *attached(Explorer *x, t_object *box)
{
    if (box)
        object_attach_byptr_register(x, box, gensym("box"));
    return box;
}

int tagOf(Explorer *x, void *sender)
{
    // Missing tags are skipped, so a null sender matches none of them and gives -1.
    for (int i = 0; i < kExplorerTags; ++i)
        if (x->tags[i] && x->tags[i] == sender)
            return i;
    return -1;
}

std::string tagLabel(Explorer *x, int i)
{
    // Until a query has been picked from the menu the last tag keeps its plain word. Afterwards it
    // shows the query's label and a triangle, falling back on the plain word if the query gives no
    // label.
    if (i != kExplorerTags - 1 || !x->query || !x->queryChosen)
        return str_tr(kTagLabels[i]);
    t_symbol *label = nullptr;
    object_method(x->query, gensym("getlabel"), &label);
    return std::string(label ? label->s_name : str_tr(kTagLabels[i])) + " " + kTriangle;
}

void viewSize(Explorer *x, double &w, double &h)
{
    // Starts from the stored size, which remains in use when there is no view to ask.
    double r[4] = {0, 0, prefs().rect[2], prefs().rect[3]};
    if (x->view)
        object_attr_getdouble_array(x->view, gensym("rect"), 4, r);
    w = r[2];
    h = r[3];
}

// Places all boxes from top to bottom for the present window size. It must run again whenever the
// size, a tag's label, the content box or the details switch changes, as nothing else moves the
// boxes.
void layout(Explorer *x)
{
    double W = 0, H = 0;
    viewSize(x, W, H);
    const double showWidth = textWidth(str_tr("Show"), true) + 10;
    place(x->showLabel, 5, 2, showWidth, 24);
    // The extra height taken by wrapped tag rows. Everything below the tags is shifted by it: with
    // one wrap it is 24, so in a view 400 high with details shown the content starts at 72 and
    // gets 400 - 72 - 90 = 238.
    double R = 0;
    double tx = std::floor(5 + showWidth + 3);
    for (int i = 0; i < kExplorerTags; ++i) {
        const double w = std::floor(textWidth(tagLabel(x, i).c_str(), true) + 14);
        // A tag that would pass the right edge starts a new row at x 50. The first tag is
        // excepted, as a row break before it would leave an empty row.
        if (tx + w > W && i > 0) {
            R += 24;
            tx = 50;
        }
        place(x->tags[i], tx, R + 4, w, 16);
        tx = std::floor(tx + w + 3);
    }
    place(x->lines[0], 0, R + 24, W, 1);
    const double categoryWidth = textWidth(str_tr("Category"), true) + 10;
    place(x->categoryLabel, 5, R + 25, categoryWidth, 22);
    const double buttonX = 5 + categoryWidth;
    place(x->menuButton, buttonX, R + 27, 20, 18);
    const double countX = buttonX + 20 + 15;
    // Sized for a four-digit count and not for the present one, so the filter field does not jump
    // as the number changes.
    const double countWidth = textWidth((std::string("9999 ") + str_tr("Items")).c_str(), false) + 10;
    place(x->countLabel, countX, R + 26, countWidth, 22);
    const double filterX = countX + countWidth + 15;
    place(x->filter, filterX, R + 26, W - filterX, 20);
    place(x->lines[1], 0, R + 48, W, 1);
    const bool details = x->detailsShown && x->details;
    // The content gives up 90 pixels at the bottom when the details pane is shown; otherwise it
    // reaches the lower edge.
    place(x->content, 0, R + 48, W, H - (R + 48) - (details ? 90 : 0));
    if (x->lines[2])
        jbox_set_hidden(x->lines[2], details ? 0 : 1);
    if (x->details)
        jbox_set_hidden(x->details, details ? 0 : 1);
    // Placed even while hidden, so showing them again needs no more than the switch above.
    place(x->lines[2], 0, H - 90, W, 1);
    place(x->details, 0, H - 90, W, 90);
}

void updateCount(Explorer *x)
{
    // The method's pointer-sized result is the number itself, not an address. Without content the
    // count is 0.
    const long n = x->content ? static_cast<long>(reinterpret_cast<t_ptr_int>(object_method(x->content, gensym("count"))))
                              : 0;
    char text[64];
    // The singular is used for 1 alone, so an empty list reads "0 Items".
    std::snprintf(text, sizeof text, "%ld %s", n, str_tr(n == 1 ? "Item" : "Items"));
    x->countText = gensym(text);
    t_atom a;
    atom_setsym(&a, x->countText);
    if (x->countLabel)
        object_method_typed(x->countLabel, gensym("set"), 1, &a, nullptr);
}

// Sends the tags, the search text and the current query to the content box, which applies
// explorerFilter, then renews the count. Whatever changes one of these inputs has to call this, or
// the list stays as it was.
void refilter(Explorer *x)
{
    if (!x->content)
        return;
    // Copied from the shared preference at each run, since another Explorer may have switched it.
    x->state->listExamples = prefs().listexamples != 0;
    // Files are asked for when the last tag is selected, and the flag is zero for the others.
    const long flags = x->state->selected[kExplorerTags - 1] ? OBJDATA_FLAG_FILE : 0;
    // This array is on the stack and is valid for the length of the call below.
    t_object *queries[1] = {x->query};
    object_method(x->content, gensym("performfilter"), &explorerFilter, x->state, flags, x->query ? 1L : 0L, queries);
    updateCount(x);
}

// Has the argument list that defer_low calls with, although it needs the Explorer alone; build
// calls it directly with empty arguments.
void updateTagStates(Explorer *x, t_symbol *, long, t_atom *)
{
    for (int i = 0; i < kExplorerTags; ++i)
        if (x->tags[i])
            object_attr_setlong(x->tags[i], gensym("state"), x->state->selected[static_cast<size_t>(i)] ? 1 : 0);
}

void selectTag(Explorer *x, int tag, bool shift)
{
    x->state->selected[static_cast<size_t>(tag)] = true;
    // A plain click leaves the clicked tag as the sole one. Shift adds to the selection, except on
    // "All": with tags 1 and 2 selected, shift on 3 gives 1, 2 and 3, while shift on 0 gives 0
    // alone.
    if (!shift || tag == 0)
        for (int i = 0; i < kExplorerTags; ++i)
            if (i != tag)
                x->state->selected[static_cast<size_t>(i)] = false;
    // The tags are toggle buttons, so their states are written after the current event, when the
    // click's own change can no longer overwrite them.
    defer_low(x, zov::asMethod(&updateTagStates), nullptr, 0, nullptr);
    refilter(x);
}

// Makes sure that the content box is of the class the chosen view needs. It does not fill the new
// box: build and setTab call refilter afterwards.
void makeContent(Explorer *x)
{
    const bool icons = x->tab == 1 && class_findbyname(gensym("box"), gensym("iconpalette"));
    t_symbol *wanted = gensym(icons ? "iconpalette" : "obc");
    // When both views come down to the same class the box is kept, and the choice is still stored
    // as a preference.
    if (x->content && object_classname(x->content) == wanted) {
        prefs().tab = x->tab;
        return;
    }
    if (x->content) {
        // Detached before it is deleted, and the pointer cleared after, so no notification from
        // the dying box is taken for one from the content.
        object_detach_byptr(x, x->content);
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(x->patcher), x->content);
        x->content = nullptr;
    }
    char text[512];
    if (icons)
        std::snprintf(text, sizeof text, "@zovclass iconpalette @patching_rect 0 0 100 100 @xsize %ld @ysize %ld",
                      x->iconSize[0], x->iconSize[1]);
    else
        std::snprintf(text, sizeof text, "@zovclass obc @patching_rect 0 0 100 100");
    x->content = attached(x, make(x, text));
    if (x->content)
        object_attr_setfloat(x->content, gensym("scrollpos"), 0);
    // Remembered so that the next Explorer opens in the view used last.
    prefs().tab = x->tab;
    // The new box was made with a provisional rectangle, so it needs its real place now.
    layout(x);
}

// Makes the patcher, the boxes, then the view, and fills the content last. If the patcher cannot
// be made it returns with everything still null, and a later show tries again.
void build(Explorer *x, bool embedded)
{
    double r[4];
    std::memcpy(r, prefs().rect, sizeof r);
    // One NaN or infinity makes the sum not finite, so a single test covers four values. The
    // negated comparisons also catch a NaN in the width or height.
    if (!(r[2] > 0) || !std::isfinite(r[0] + r[1] + r[2] + r[3]) || !(r[3] > 0))
        std::memcpy(r, kDefaultRect, sizeof r);
    x->patcher = newLockedPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f 1 @presentation 0 @toolbarid explorerwindow",
        r[0], r[1], r[2], r[3], quoted(str_tr("Object Explorer")).c_str(), 232 / 255.0, 232 / 255.0, 232 / 255.0));
    if (!x->patcher)
        return;
    object_attr_setlong(x->patcher, gensym("enablehscroll"), 0);
    object_attr_setlong(x->patcher, gensym("enablevscroll"), 0);
    // The patcher's "free" notification is how the Explorer learns that its window was closed.
    object_attach_byptr_register(x, x->patcher, gensym("nobox"));
    const std::string font = "@fontsize 11.6 @fontname Arial";
    x->categoryLabel = make(x, boxText("comment", font + " @fontface 1 @text " + quoted(str_tr("Category"))));
    x->countLabel = make(x, boxText("comment", font + " @text items"));
    std::string button = "@text ";
    button += kTriangle;
    button += " @fontname Arial @annotation " + quoted(str_tr("Click to show a menu of object categories"));
    x->menuButton = attached(x, make(x, boxText("textbutton", button)));
    x->filter = attached(x, make(x, boxText("searchentry", "@deboss 1 @indent 3 " + font + " @emptytext " +
                                                               quoted(str_tr("Filter")))));
    x->showLabel = make(x, boxText("comment", font + " @fontface 1 @text " + quoted(str_tr("Show"))));
    for (int i = 0; i < kExplorerTags; ++i) {
        // The same label is given for the on and off state, so toggling a tag changes its look and
        // not its words.
        const std::string label = quoted(tagLabel(x, i).c_str());
        x->tags[i] = attached(x, make(x, boxText("textbutton", "@mode 1 @border 0 " + font + " @fontface 1 @text " + label +
                                                                   " @texton " + label +
                                                                   " @textcolor 0.35 0.35 0.35 1. @annotation " +
                                                                   quoted(str_tr("Show objects matching description")))));
    }
    for (t_object *&line : x->lines)
        line = make(x, boxText("uvra.line", ""));
    // The details pane depends on a class that may not be registered. The pointer then stays null,
    // which layout and the details functions test for.
    if (class_findbyname(gensym("box"), gensym("markup")))
        x->details = make(x, "@zovclass markup @fontsize 11.6 @border 8 @fontname Arial @patching_rect -100 -100 1 1 "
                             "@bgcolor 0.87 0.894 0.917 1.");
    object_method_parse(x->patcher, gensym("window"), "flags float", nullptr);
    object_method_parse(x->patcher, gensym("window"), "exec", nullptr);
    // An embedded Explorer gets a view without a window of its own, for the owner to place.
    // Otherwise "vis" opens the window and the patcher's first view is taken.
    if (embedded) {
        t_atom a[2];
        atom_setobj(a, x->patcher);
        atom_setsym(a + 1, gensym(""));
        x->view = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("patcherview"), 2, a));
    } else {
        object_method_parse(x->patcher, gensym("window"), "constraincontent 300 280 3000 3000", nullptr);
        object_method(x->patcher, gensym("vis"));
        x->view = jpatcher_get_firstview(x->patcher);
    }
    if (x->view) {
        // Through this registration a change of the view's "rect" reaches explorer_notify, which
        // stores it and lays the boxes out again.
        object_attach_byptr_register(x, x->view, gensym("nobox"));
        object_attr_setobj(x->view, gensym("owner"), &x->ob);
        if (!embedded)
            placeNearTarget(x);
    }
    // The order matters: the content must exist before the details can ask for its selection and
    // before refilter can send it the filter. The layout done by makeContent needs the view set
    // above.
    makeContent(x);
    showDetails(x);
    updateTagStates(x, nullptr, 0, nullptr);
    refilter(x);
}

/* Near the point given by "settarget", on the display that holds it. */
void placeNearTarget(Explorer *x)
{
    // Embedded Explorers stay where their owner put them. A zero in either coordinate counts as no
    // point given, so the window keeps its own position.
    if (!prefs().movebelowtarget || x->owner || !x->target || !x->view || x->point[0] == 0 || x->point[1] == 0)
        return;
    long sx = 0, sy = 0;
    double w[4] = {};
    // All four numbers are needed, since the size enters the placement; anything less leaves the
    // window alone.
    if (!zov::graphics::canvasToScreen(x->target, x->point[0], x->point[1], sx, sy) ||
        object_attr_getdouble_array(x->view, gensym("windowrect"), 4, w) != 4)
        return;
    t_rect d{};
    jmonitor_getdisplayrect_forpoint(0, &d, static_cast<double>(sx), static_cast<double>(sy));
    const ExplorerRect r = explorerPlacement(static_cast<double>(sx), static_cast<double>(sy), {w[0], w[1], w[2], w[3]},
                                             {d.x, d.y, d.width, d.height});
    t_atom a[4];
    atom_setfloat(a, r.x);
    atom_setfloat(a + 1, r.y);
    atom_setfloat(a + 2, r.width);
    atom_setfloat(a + 3, r.height);
    object_attr_setvalueof(x->view, gensym("windowrect"), 4, a);
}

/* The window that was in front before the Explorer showed: it keeps the keyboard focus. */
t_object *activeWindow()
{
    // The application object hangs on the "zov" symbol. If it is not there, the answer is null and
    // no focus is given back.
    t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
    return app ? object_attr_getobj(app, gensym("activenonfloatingwindow")) : nullptr;
}

void giveFocusBack(t_object *window)
{
    // zgetfn asks first whether the window has the method at all.
    if (window && zgetfn(window, gensym("bringtofront")))
        object_method(window, gensym("bringtofront"));
}

t_object *showExplorer(Explorer *x, bool embedded)
{
    // The first call builds, whether embedded or not. Later calls bring a floating window forward
    // again near its target, while an embedded Explorer has its existing view returned. The result
    // is null if building failed.
    if (!x->patcher) {
        // Read before build opens the new window, because afterwards the Explorer itself could be
        // the active one.
        t_object *before = embedded ? nullptr : activeWindow();
        build(x, embedded);
        giveFocusBack(before);
    } else if (!embedded && !x->owner) {
        t_object *before = activeWindow();
        placeNearTarget(x);
        object_method(x->patcher, gensym("vis"));
        giveFocusBack(before);
    }
    return x->view;
}

/* The sidebar controller asks "show" of the floating Explorer with no argument, and the
   embedded ones for their view with "makeview" and the flag. */
t_object *explorer_show(Explorer *x) { return showExplorer(x, false); }
t_object *explorer_makeview(Explorer *x, long embedded) { return showExplorer(x, embedded != 0); }

void explorer_settarget(Explorer *x, t_object *view, t_pt *point)
{
    // The old target is released before the new one is taken, so that its notifications stop. The
    // attachment to the new view lets "free" clear the pointer when that view goes.
    if (x->target)
        object_detach_byptr(x, x->target);
    x->target = view;
    if (view)
        object_attach_byptr_register(x, view, gensym("nobox"));
    // The coordinates are copied, so the caller's point need not outlast the call. A null point is
    // stored as 0, 0, which the placement reads as none.
    x->point[0] = point ? point->x : 0;
    x->point[1] = point ? point->y : 0;
}

bool usableTarget(t_object *view)
{
    // A locked view cannot be edited, so nothing is inserted there.
    return view && object_classname(view) == gensym("patcherview") && !patcherview_get_locked(view);
}

/* The patcher view objects go into: the active window's, unless that is the Explorer's own
   (then the view given by "settarget"); an embedded Explorer's owner's current tab. */
t_object *targetView(Explorer *x)
{
    t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
    t_object *window = app ? object_attr_getobj(app, gensym("activenonfloatingwindow")) : nullptr;
    t_object *view = window && zgetfn(window, gensym("getassoc")) ? static_cast<t_object *>(object_method(window, gensym("getassoc")))
                                                               : nullptr;
    if (x->owner) {
        // Cleared first, so that an owner without a current tab leads to no target and not to the
        // active window found above.
        view = nullptr;
        object_method(x->owner, gensym("currenttabpatcherview"), &view);
    } else if (!view || view == x->view || object_classname(view) != gensym("patcherview")) {
        view = x->target;
    }
    return usableTarget(view) ? view : nullptr;
}

t_symbol *selectedName(Explorer *x)
{
    t_symbol *name = x->content ? object_attr_getsym(x->content, gensym("selectedname")) : nullptr;
    // An empty selection comes back as null, which spares the callers a second test.
    return name && *name->s_name ? name : nullptr;
}

bool canMakeOne(Explorer *x)
{
    t_object *view = targetView(x);
    // Needs a selection, an unlocked target and a patcher that takes boxes. The "makeone" command
    // is enabled by this same test, so the menu and the action agree.
    return selectedName(x) && view && jpatcher_is_box_namespace(patcherview_get_patcher(view));
}

void closeWindow(Explorer *x, t_symbol *, long, t_atom *)
{
    if (x->view)
        object_method(x->view, gensym("wclose"));
}

void hideAfterCreate(Explorer *x)
{
    // Put off until the current event is over: the request can come from the content box, which
    // lies in the window about to be closed. Embedded Explorers have no window of their own to
    // hide.
    if (prefs().hideaftercreate && !x->owner)
        defer_low(x, zov::asMethod(&closeWindow), nullptr, 0, nullptr);
}

void explorer_makeone(Explorer *x)
{
    if (!canMakeOne(x))
        return;
    t_object *view = targetView(x);
    t_symbol *name = selectedName(x);
    // The stored point is in the coordinates of the "settarget" view, so it is left out when the
    // object goes into another one.
    insertObjectInView(view, name, view == x->target ? x->point : nullptr);
    hideAfterCreate(x);
}

void setDetails(Explorer *x, const std::string &text)
{
    if (!x->details)
        return;
    // "set" without arguments empties the pane, and the markup is then put in front of nothing.
    // Without it the new text would stand before the old.
    object_method_typed(x->details, gensym("set"), 0, nullptr, nullptr);
    object_method(x->details, gensym("prepend2"), text.c_str());
}

void configureDetails(Explorer *x)
{
    if (x->detailsConfigured || !x->details)
        return;
    x->detailsConfigured = 1;
    // Clicks in the pane come back to this Explorer as a "linkaction" message, which
    // explorer_linkaction takes apart by its first word.
    object_attr_setobj(x->details, gensym("listener"), &x->ob);
    object_attr_setsym(x->details, gensym("listenermessage"), gensym("linkaction"));
    const struct {
        const char *tag, *format;
        long values[4];
    } elements[] = {{"o", "object %s", {1, 0, 0, 1}}, {"m", "message %s", {0, 0, 1, 0}}};
    for (const auto &e : elements) {
        t_atom a[6];
        atom_setsym(a, gensym(e.tag));
        atom_setsym(a + 1, gensym(e.format));
        for (int i = 0; i < 4; ++i)
            atom_setlong(a + 2 + i, e.values[i]);
        object_method_typed(x->details, gensym("define_element"), 6, a, nullptr);
    }
}

// For plain text that goes into markup, so a name with "<" or "&" is shown as written and not read
// as a tag.
std::string escaped(const char *text) { return zov::browser::markupEscaped(text ? text : ""); }

void defaultDetails(Explorer *x)
{
    t_symbol *headline = nullptr, *text = nullptr;
    // If there is no clue text for the Explorer, a plain translated headline takes its place, so
    // the pane is not left with the last selection's text.
    if (jclue_getmessage(gensym("explorer"), gensym("default"), &headline, &text) == ZOV_ERR_NONE && headline)
        setDetails(x, "<b>" + escaped(headline->s_name) + "</b><br /><br />" + escaped(text ? text->s_name : ""));
    else
        setDetails(x, "<b>" + escaped(str_tr("object explorer")) + "</b>");
}

void objectDetails(Explorer *x, t_symbol *name)
{
    t_dictionary *record = nullptr;
    objdata_getobjectbynameincategory(gensym("Basic"), name, &record);
    setDetails(x, "<b>" + escaped(name->s_name) + "</b><br /><br />" + escaped(referenceText(record, "digest").toRawUTF8()));
}

/* The file's kind (the description registered for its suffix, empty for none) and where it
   is. */
void fileDetails(Explorer *x, t_symbol *name)
{
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS | TYPELIST_DEVICES, &count);
    char file[MAX_PATH_CHARS] = "";
    std::snprintf(file, sizeof file, "%s", name->s_name);
    short path = 0;
    uint32_t type = 0;
    char full[MAX_PATH_CHARS] = "";
    // A file that cannot be found is shown by its name alone, without kind or location.
    if (locatefile_extended(file, &path, &type, types, count) != 0 || path_toabsolutesystempath(path, file, full) != 0) {
        setDetails(x, "<b>" + escaped(name->s_name) + "</b><br /><br />");
        return;
    }
    // The last dot counts and stays part of the suffix: "a.b.zovpat" is looked up as ".zovpat".
    const char *dot = std::strrchr(name->s_name, '.');
    t_symbol *kind = dot ? fileformat_suffixtodesc(dot) : nullptr;
    setDetails(x, "<b>" + escaped(name->s_name) + "</b><br /><br />" + escaped(str_tr("Kind")) + ":" +
                      escaped(kind ? kind->s_name : "") + "<br />" + escaped(str_tr("Location")) + ":" + escaped(full));
}

/* The selection described by its class's reference text, its record, or its file. */
void showDetails(Explorer *x)
{
    // The first case that fits decides: no selection, a role other than "object", a class with a
    // reference page, the plain object box, and a file for whatever remains.
    configureDetails(x);
    t_symbol *name = selectedName(x);
    t_symbol *role = x->content ? object_attr_getsym(x->content, gensym("dragrole")) : nullptr;
    if (!name) {
        defaultDetails(x);
        return;
    }
    if (role && role != gensym("object")) {
        fileDetails(x, name);
        return;
    }
    if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), name)) {
        if (!x->details)
            return;
        // The marked-up description is preferred, as the pane can render it; the plain one serves
        // when that is empty.
        juce::String description = referenceText(info, "description_xml");
        if (description.isEmpty())
            description = referenceText(info, "description");
        object_method_typed(x->details, gensym("set"), 0, nullptr, nullptr);
        object_attr_setsym(x->details, gensym("text"), gensym(description.toRawUTF8()));
        // The icon view adds the digest to the heading, the name view shows the name alone.
        const std::string head = x->tab == 1 ? "<b>" + escaped(name->s_name) + "</b>: " +
                                                   escaped(referenceText(info, "digest").toRawUTF8()) +
                                                   "<br /><br />"
                                             : "<b>" + escaped(name->s_name) + "</b><br /><br />";
        // The heading goes in last because it is placed before the text already set.
        object_method(x->details, gensym("prepend2"), head.c_str());
        return;
    }
    if (name == gensym("newobj"))
        objectDetails(x, name);
    else
        fileDetails(x, name);
}

// Drops the pointers and frees nothing, since the boxes belong to the patcher. Both callers detach
// from the patcher before this, as the pointer is gone afterwards. With patcher null, the next
// show builds a new window.
void forgetWindow(Explorer *x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    x->patcher = nullptr;
    x->view = nullptr;
    x->categoryLabel = x->countLabel = x->showLabel = x->menuButton = x->filter = x->content = x->details = nullptr;
    for (t_object *&t : x->tags)
        t = nullptr;
    for (t_object *&l : x->lines)
        l = nullptr;
    // The filter field of a new window starts empty, so the search text has to match it.
    x->state->search.clear();
}

void saveRect(Explorer *x)
{
    double r[4];
    // The stored rectangle stays as it was unless the view gives four numbers with a real width
    // and height.
    if (x->view && object_attr_getdouble_array(x->view, gensym("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
        std::memcpy(prefs().rect, r, sizeof r);
}

/* A release on a tag ends a press that was waiting for the query menu. */
void tagReleased(Explorer *x, int tag, bool shift)
{
    // A release that comes while the menu is open belongs to the press that opened it and must not
    // select a tag as well.
    if (x->queryMenuShowing)
        return;
    // A release within the 400 ms wait leaves no pending press, so the scheduled queryMenu finds
    // no match and a short click just selects the tag.
    x->queryMenuPending = 0;
    selectTag(x, tag, shift);
}

/* The category menu: "Show All" opens every section, a category discloses that one. */
void categoryMenu(Explorer *x)
{
    if (x->categoryMenuShowing || !x->content)
        return;
    long count = 0;
    t_symbol **names = nullptr;
    object_method(x->content, gensym("getcategories"), &count, &names);
    // The names are copied and the returned array freed at once, before the modal menu opens.
    std::vector<t_symbol *> categories(names, names + (names ? std::max(count, 0L) : 0));
    sysmem_freeptr(names);
    if (categories.empty())
        return;
    std::vector<std::string> items{str_tr("Show All"), ""};
    for (t_symbol *c : categories)
        items.emplace_back(c ? c->s_name : "");
    x->categoryMenuShowing = 1;
    const long chosen = g_popup(items, 0, x->menuButton, x->view);
    // Nothing in x may be touched before this test, since the Explorer can be freed while the menu
    // is open.
    if (!liveExplorers().count(x))
        return;
    x->categoryMenuShowing = 0;
    // The content is tested again because the window may have closed meanwhile though the Explorer
    // lives on.
    if (!x->content || chosen < 1 || chosen > static_cast<long>(categories.size()) + 1)
        return;
    // Id 1 is "Show All", sent as the empty symbol. The separator has no id, so categories start
    // at 2: with "Basic" and "Color" listed, choosing "Color" gives 3 and index 3 - 2 = 1.
    object_method(x->content, gensym("disclosecategory"), chosen == 1 ? gensym("") : categories[static_cast<size_t>(chosen - 2)]);
}

t_object *queryAt(long i)
{
    // An index outside the list gives null, as does a list that was not made.
    return g_queries && i >= 0 && i < linklist_getsize(g_queries) ? static_cast<t_object *>(linklist_getindex(g_queries, i))
                                                                 : nullptr;
}

void setTagLabel(Explorer *x, int tag)
{
    if (!x->tags[tag])
        return;
    t_symbol *label = gensym(tagLabel(x, tag).c_str());
    // Both texts are set, because the toggle button shows one while off and the other while on.
    object_attr_setsym(x->tags[tag], gensym("text"), label);
    object_attr_setsym(x->tags[tag], gensym("texton"), label);
}

/* The press-and-hold menu of the "Patchers" tag: the query objects' labels, the current one
   ticked; a choice makes that query current and shows its files alone. */
void queryMenu(Explorer *x, t_symbol *, long argc, t_atom *argv)
{
    // The press number tells timers apart. If press 7 was released and press 8 is held, the timer
    // of 7 arrives while 8 is pending and is ignored. The test for a living Explorer has to come
    // first, before x is read.
    if (!liveExplorers().count(x) || argc < 1 || atom_getlong(argv) != x->queryMenuPending || !x->queryMenuPending)
        return;
    x->queryMenuPending = 0;
    const long count = g_queries ? static_cast<long>(linklist_getsize(g_queries)) : 0;
    if (count == 0 || !x->tags[kExplorerTags - 1])
        return;
    std::vector<std::string> items;
    long ticked = 0;
    for (long i = 0; i < count; ++i) {
        t_symbol *label = nullptr;
        object_method(queryAt(i), gensym("getlabel"), &label);
        // A query without a label is shown as "?", because an empty item would become a separator
        // and shift the ids of those after it.
        items.emplace_back(label && *label->s_name ? label->s_name : "?");
        if (queryAt(i) == x->query)
            ticked = i + 1;
    }
    x->queryMenuShowing = 1;
    const long chosen = g_popup(items, ticked, x->tags[kExplorerTags - 1], x->view);
    // As in the category menu, x is not read until it is known to be alive.
    if (!liveExplorers().count(x))
        return;
    x->queryMenuShowing = 0;
    if (chosen < 1 || chosen > count)
        return;
    x->query = queryAt(chosen - 1);
    x->queryChosen = 1;
    // The label is changed before the layout, since the tag's width is measured from its text and
    // the tags after a wrap depend on it. selectTag then filters with the new query.
    setTagLabel(x, kExplorerTags - 1);
    layout(x);
    selectTag(x, kExplorerTags - 1, false);
}

void pressQueryTag(Explorer *x)
{
    static long presses = 0;
    // Counting starts at 1, which keeps 0 free to mean that no press is waiting.
    x->queryMenuPending = ++presses;
    t_atom a;
    atom_setlong(&a, x->queryMenuPending);
    schedule_defer(x, zov::asMethod(&queryMenu), 400, nullptr, 1, &a);
}

// The hub for everything the Explorer is attached to. The message is looked at first and then the
// sender, as the same message can come from several boxes.
t_zov_err explorer_notify(Explorer *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("free")) {
        if (sender && sender == x->patcher) {
            // The rectangle must be saved before forgetWindow, which clears the view it is read
            // from.
            saveRect(x);
            object_detach_byptr(x, x->patcher);
            forgetWindow(x);
        } else if (sender && sender == x->target) {
            // The pointer is cleared so that later inserts and placements do not use a view that
            // is gone.
            x->target = nullptr;
        }
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("attr_modified") && data) {
        // For "attr_modified" the data is the attribute object, so its name has to be asked for.
        auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (sender == x->view && name == gensym("rect")) {
            saveRect(x);
            layout(x);
        } else if (sender == x->content && name == gensym("selectedname")) {
            showDetails(x);
        }
        return ZOV_ERR_NONE;
    }
    if (msg == gensym("searchtext") && sender == x->filter) {
        // A null text counts as an empty search, which lifts the restriction.
        x->state->search = data ? static_cast<t_symbol *>(data)->s_name : "";
        refilter(x);
    } else if (msg == gensym("mouseup")) {
        // Shift is read from the keyboard's present state, as the notification does not carry it.
        if (const int tag = tagOf(x, sender); tag >= 0)
            tagReleased(x, tag, juce::ModifierKeys::currentModifiers.isShiftDown());
    } else if (msg == gensym("mousedown")) {
        if (sender && sender == x->menuButton)
            categoryMenu(x);
        else if (sender && tagOf(x, sender) == kExplorerTags - 1)
            pressQueryTag(x);
    } else if (msg == gensym("action") && data == gensym("makeone")) {
        explorer_makeone(x);
    } else if (msg == gensym("dragobjectcreated")) {
        hideAfterCreate(x);
    } else if (msg == gensym("countchanged")) {
        updateCount(x);
    } else if (msg == gensym("iconaltclicked") && data) {
        t_atom a;
        atom_setsym(&a, static_cast<t_symbol *>(data));
        t_object *app = static_cast<t_object *>(gensym("zov")->s_thing);
        // A missing application object and a failed "openhelp" end in the same console message.
        if (!app || object_method_typed(app, gensym("openhelp"), 1, &a, nullptr) != ZOV_ERR_NONE)
            error("no help file found for %s", static_cast<t_symbol *>(data)->s_name);
    }
    return ZOV_ERR_NONE;
}

/* ---- commands ---- */

void explorer_help(Explorer *x)
{
    // The opener is a function pointer that may not be set; the command then does nothing.
    if (t_symbol *name = selectedName(x); name && referenceOpeners().help)
        referenceOpeners().help(name->s_name);
}

void explorer_reference(Explorer *x)
{
    if (t_symbol *name = selectedName(x); name && referenceOpeners().reference)
        referenceOpeners().reference(name->s_name);
}

/* A link of the details pane: "link" goes to the reference bar's "showdoc" (a class method,
   no instance), "object" opens that object's reference page. */
void explorer_linkaction(Explorer *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *what = atom_getsym(argv);
    if (what == gensym("link")) {
        t_class *bar = class_findbyname(gensym("nobox"), gensym("refbarwindow"));
        using ShowDoc = void (*)(t_object *, t_symbol *, long, t_atom *);
        // The method is fetched from the class and called with a null object. It is cast to
        // ShowDoc for the call, so that type must match the method's real arguments. The leading
        // "link" word is removed.
        if (method m = bar ? class_method(bar, gensym("showdoc")) : nullptr)
            reinterpret_cast<ShowDoc>(reinterpret_cast<void (*)()>(m))(nullptr, gensym("showdoc"), argc - 1, argv + 1);
    } else if (what == gensym("object") && argc > 1 && atom_gettype(argv + 1) == ATOM_SYMBOL &&
               referenceOpeners().reference) {
        referenceOpeners().reference(atom_getsym(argv + 1)->s_name);
    }
}

void explorer_showdetails(Explorer *x)
{
    // Flipping the switch is not enough: layout hides or shows the pane and gives its 90 pixels to
    // the content or takes them back.
    x->detailsShown = !x->detailsShown;
    layout(x);
}

void setTab(Explorer *x, long tab)
{
    if (x->tab == tab)
        return;
    x->tab = tab;
    // Without a window the choice is just stored, and build reads it later. With one, the content
    // may be a new and empty box, so it is filtered again.
    if (x->patcher) {
        makeContent(x);
        refilter(x);
    }
}

void explorer_viewbyicon(Explorer *x) { setTab(x, 1); }
void explorer_viewbyname(Explorer *x) { setTab(x, 2); }

// Changes width and height by the same amount and stores both, so that new Explorers start with
// this size. The limits are tested by the two callers, on the width alone.
void zoom(Explorer *x, long by)
{
    x->iconSize[0] += by;
    x->iconSize[1] += by;
    prefs().iconwidth = x->iconSize[0];
    prefs().iconheight = x->iconSize[1];
    if (x->content && x->tab == 1) {
        object_attr_setlong(x->content, gensym("xsize"), x->iconSize[0]);
        object_attr_setlong(x->content, gensym("ysize"), x->iconSize[1]);
    }
}

void explorer_iconzoomin(Explorer *x)
{
    // The last step goes from 99 to 100; at 100 the command does nothing, and enabler shows it
    // disabled by the same test.
    if (x->tab == 1 && x->iconSize[0] < 100)
        zoom(x, 1);
}
void explorer_iconzoomout(Explorer *x)
{
    // The smallest width reached is 25.
    if (x->tab == 1 && x->iconSize[0] > 25)
        zoom(x, -1);
}

// Any nonzero value becomes 0, and 0 becomes 1.
void toggle(t_atom_long &preference) { preference = !preference; }
void explorer_option_createobjectbox(Explorer *) { toggle(prefs().createobjectbox); }
void explorer_option_hideaftercreate(Explorer *) { toggle(prefs().hideaftercreate); }
void explorer_option_movebelowtarget(Explorer *) { toggle(prefs().movebelowtarget); }
void explorer_option_listexamples(Explorer *x)
{
    toggle(prefs().listexamples);
    // This Explorer's list changes at once; others that are open take up the new value when they
    // next filter.
    refilter(x);
}

/* The enabler of a command: whether it is enabled, and its tick in *checked. */
long enabler(Explorer *x, t_symbol *command, char *checked)
{
    // An unknown or null command ends in the last branch, disabled and without a tick. The limits
    // here repeat those in the commands themselves and must be changed together with them.
    const std::string c = command ? command->s_name : "";
    char tick = 0;
    long enabled = 1;
    if (c == "showdetails")
        tick = x->detailsShown;
    else if (c == "makeone")
        enabled = canMakeOne(x);
    else if (c == "help" || c == "reference")
        enabled = selectedName(x) != nullptr;
    else if (c == "viewbyicon")
        tick = x->tab == 1;
    else if (c == "viewbyname")
        tick = x->tab == 2;
    else if (c == "iconzoomin")
        enabled = x->tab == 1 && x->iconSize[0] < 100;
    else if (c == "iconzoomout")
        enabled = x->tab == 1 && x->iconSize[0] > 25;
    else if (c == "explorer_option_createobjectbox")
        tick = prefs().createobjectbox != 0;
    else if (c == "explorer_option_hideaftercreate") {
        // Hiding and moving the window do not apply to an Explorer with an owner, so both options
        // are greyed there while their ticks still show the stored values.
        enabled = !x->owner;
        tick = prefs().hideaftercreate != 0;
    } else if (c == "explorer_option_movebelowtarget") {
        enabled = !x->owner;
        tick = prefs().movebelowtarget != 0;
    } else if (c == "explorer_option_listexamples")
        tick = prefs().listexamples != 0;
    else
        enabled = 0;
    // Callers that want the enabled state alone pass null.
    if (checked)
        *checked = tick;
    return enabled;
}

long explorer_updatecommand(Explorer *x, t_symbol *command, char *handled)
{
    if (handled)
        *handled = 1;
    return enabler(x, command, nullptr);
}

/* ---- making ---- */

void *explorer_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<Explorer *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->state = new ExplorerFilterState;
    // The filter reaches the example test through this pointer in its state.
    x->state->isExample = &isExample;
    // A stored 0 is no view, so it becomes the icon view.
    x->tab = prefs().tab == 0 ? 1 : prefs().tab;
    x->iconSize[0] = prefs().iconwidth;
    x->iconSize[1] = prefs().iconheight;
    x->detailsShown = 1;
    // Must be done before a menu can open, because the menu functions give up on an Explorer that
    // is not in this set.
    liveExplorers().insert(x);
    if (!g_queries)
        querykind_init(&g_queries);
    // The first query is current from the start, although the tag still reads "Patchers" until one
    // is picked from the menu.
    x->query = g_queries && linklist_getsize(g_queries) > 0 ? static_cast<t_object *>(linklist_getindex(g_queries, 0))
                                                           : nullptr;
    return x;
}

void explorer_free(Explorer *x)
{
    // Taken out first, so a menu still open or a timer still running finds the Explorer gone.
    liveExplorers().erase(x);
    if (x->target)
        object_detach_byptr(x, x->target);
    if (x->patcher) {
        // Detached and forgotten before it is freed, so the patcher's own "free" notification does
        // not come back into an Explorer that is being destroyed. The local copy is needed because
        // forgetWindow clears the pointer.
        object_detach_byptr(x, x->patcher);
        t_object *patcher = x->patcher;
        forgetWindow(x);
        object_free(patcher);
    }
    // Comes last, since forgetWindow still clears the search text in it.
    delete x->state;
}

// The field is a template argument, so each preference gets a plain function of its own that can
// be registered as a getter without extra data.
template <t_atom_long Preferences::*Field>
t_zov_err getLong(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    // Makes room for one atom in the caller's list, or fails without touching the preference.
    if (!argc || !argv || atom_alloc_array(1, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setlong(*argv, prefs().*Field);
    *argc = 1;
    return ZOV_ERR_NONE;
}

template <t_atom_long Preferences::*Field>
t_zov_err setLong(t_object *, t_object *, long argc, t_atom *argv)
{
    // An empty list or a symbol leaves the value as it was and still reports success.
    if (argc >= 1 && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT))
        prefs().*Field = atom_getlong(argv);
    return ZOV_ERR_NONE;
}

t_zov_err getRect(t_object *, t_object *, long *argc, t_atom **argv)
{
    char alloc = 0;
    if (!argc || !argv || atom_alloc_array(4, argc, argv, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    for (int i = 0; i < 4; ++i)
        atom_setfloat(*argv + i, prefs().rect[i]);
    *argc = 4;
    return ZOV_ERR_NONE;
}

/* Whole numbers, as the window is placed; a rectangle without width or height is the default
   one, anything not finite is refused. */
t_zov_err setRect(t_object *, t_object *, long argc, t_atom *argv)
{
    // Fewer than four values leave the stored rectangle unchanged.
    if (argc < 4)
        return ZOV_ERR_NONE;
    double r[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = atom_getfloat(argv + i);
        if (!std::isfinite(r[i])) {
            std::memcpy(prefs().rect, kDefaultRect, sizeof r);
            return ZOV_ERR_NONE;
        }
        // Cut to whole numbers before the size is tested: a width of 0.5 becomes 0 and so brings
        // in the default rectangle, while an x of 40000 becomes 32767.
        r[i] = std::trunc(std::clamp(r[i], -32767.0, 32767.0));
    }
    if (r[2] <= 0 || r[3] <= 0)
        std::memcpy(r, kDefaultRect, sizeof r);
    std::memcpy(prefs().rect, r, sizeof r);
    return ZOV_ERR_NONE;
}

void definePreferences()
{
    struct LongPreference {
        const char *name, *label;
        method get, set;
    };
    const LongPreference longs[] = {
        {"explorer_startup", "Explorer Window at Startup", zov::asMethod(&getLong<&Preferences::startup>),
         zov::asMethod(&setLong<&Preferences::startup>)},
        {"explorer_iconwidth", "Explorer Icon Width", zov::asMethod(&getLong<&Preferences::iconwidth>),
         zov::asMethod(&setLong<&Preferences::iconwidth>)},
        {"explorer_iconheight", "Explorer Icon Height", zov::asMethod(&getLong<&Preferences::iconheight>),
         zov::asMethod(&setLong<&Preferences::iconheight>)},
        {"explorer_tab", "Explorer Tab", zov::asMethod(&getLong<&Preferences::tab>), zov::asMethod(&setLong<&Preferences::tab>)},
        {"explorer_createobjectbox", "Explorer Create Object Box", zov::asMethod(&getLong<&Preferences::createobjectbox>),
         zov::asMethod(&setLong<&Preferences::createobjectbox>)},
        {"explorer_hideaftercreate", "Explorer Hide After Create Object",
         zov::asMethod(&getLong<&Preferences::hideaftercreate>), zov::asMethod(&setLong<&Preferences::hideaftercreate>)},
        {"explorer_movebelowtarget", "Explorer Show Below Target", zov::asMethod(&getLong<&Preferences::movebelowtarget>),
         zov::asMethod(&setLong<&Preferences::movebelowtarget>)},
        {"explorer_listexamples", "Explorer List Patchers in Examples Folder",
         zov::asMethod(&getLong<&Preferences::listexamples>), zov::asMethod(&setLong<&Preferences::listexamples>)},
    };
    // The rectangle is defined apart from the table because it is four atoms and has its own
    // checks; the others share the getter and setter templates.
    preferences_define("explorer_rect", "atom", "Explorer Window Location", "rect", "Explorer", 0,
                       zov::asMethod(&getRect), zov::asMethod(&setRect), 0);
    for (const LongPreference &p : longs)
        preferences_define(p.name, "long", p.label, std::strcmp(p.name, "explorer_startup") == 0 ? "onoff" : "", "Explorer",
                           0, p.get, p.set, 0);
}

} // namespace

// Takes a snapshot of the state and box places. A tag whose box is missing gets a zero rectangle,
// so both lists stay in step by index.
ExplorerLook explorerLook(t_object *explorer)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    ExplorerLook look;
    for (int i = 0; i < kExplorerTags; ++i) {
        look.tags.push_back(x->state->selected[static_cast<size_t>(i)]);
        t_rect r{};
        if (x->tags[i])
            jbox_get_patching_rect(x->tags[i], &r);
        look.tagRects.push_back({r.x, r.y, r.width, r.height});
    }
    t_rect c{};
    if (x->content)
        jbox_get_patching_rect(x->content, &c);
    look.contentRect = {c.x, c.y, c.width, c.height};
    look.countText = x->countText ? x->countText->s_name : "";
    look.search = x->state->search;
    look.content = x->content;
    t_symbol *tag5 = x->tags[kExplorerTags - 1] ? object_attr_getsym(x->tags[kExplorerTags - 1], gensym("text")) : nullptr;
    look.tag5 = tag5 ? tag5->s_name : "";
    return look;
}

void explorerType(t_object *explorer, const char *text)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    // Sent from the filter box, so it takes the same way through explorer_notify as typed text.
    // Without a window there is no box and nothing happens.
    if (x->filter)
        object_notify(x->filter, gensym("searchtext"), gensym(text));
}

std::pair<bool, bool> explorerCommandState(t_object *explorer, const char *command)
{
    char checked = 0;
    const bool enabled = enabler(reinterpret_cast<Explorer *>(explorer), gensym(command), &checked) != 0;
    return {enabled, checked != 0};
}

void explorerClickTag(t_object *explorer, int tag, bool shift)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    // Goes straight to the release handling with the given shift state, and ignores a tag out of
    // range.
    if (tag >= 0 && tag < kExplorerTags)
        tagReleased(x, tag, shift);
}

void explorerPressTag(t_object *explorer, int tag)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    // A negative tag stands for the category menu button; one past the last tag does nothing.
    t_object *box = tag < 0 ? x->menuButton : tag < kExplorerTags ? x->tags[tag] : nullptr;
    if (box)
        explorer_notify(x, gensym("nobox"), gensym("mousedown"), box, nullptr);
}

std::string explorerQueryLabel(t_object *explorer)
{
    auto *x = reinterpret_cast<Explorer *>(explorer);
    t_symbol *label = nullptr;
    if (x->query)
        object_method(x->query, gensym("getlabel"), &label);
    return label ? label->s_name : "";
}

ExplorerPopup setExplorerPopup(ExplorerPopup popup)
{
    // Returns the function used so far, so the caller can put it back. Null restores the built-in
    // menu.
    return std::exchange(g_popup, popup ? popup : &popupNearBox);
}

ExplorerRect explorerPlacement(double sx, double sy, const ExplorerRect &window, const ExplorerRect &display)
{
    ExplorerRect r = window;
    // Centred on the point, but at least 10 inside the display's left edge: a window 450 wide at
    // sx 500 starts at 275, and at sx 100 it starts at 10.
    r.x = std::max(sx - window.width / 2, display.x + 10);
    // Below the point is tried first, then above. For a window 450 high on a display from 0 to
    // 1080, sy 300 needs 790 and gives y 340; sy 900 does not fit below and gives 900 - 450 - 50 =
    // 400.
    if (display.y + display.height > sy + window.height + 40) {
        r.y = sy + 40;
    } else if (sy - (window.height + 50) > display.y) {
        r.y = sy - window.height - 50;
    } else {
        // Neither side has room, so it goes below and loses height. On a display 600 high with sy
        // 300 it starts at 340 and is 600 - 10 - 340 = 250 high.
        r.y = sy + 40;
        r.height = display.y + display.height - 10 - (sy + 40);
    }
    return r;
}

void insertObjectInView(t_object *view, t_symbol *name, const double *point)
{
    if (!view || !name)
        return;
    // A view that can place objects by itself is left to do it, with the point's coordinates
    // passed by address when there is one.
    if (zgetfn(view, gensym("insertincenter"))) {
        if (point)
            object_method(view, gensym("insertincenter"), name, 1L, &point[0], &point[1]);
        else
            object_method(view, gensym("insertincenter"), name, 1L);
        return;
    }
    /* Until the view inserts by itself: the class's own box, else an object box typed with the
       name, at the point given or near the top left. */
    t_object *patcher = patcherview_get_patcher(view);
    if (!patcher)
        return;
    t_class *c = class_findbyname(gensym("box"), name);
    // A point of exactly 0, 0 counts as none, as in "settarget", and 40, 40 is used in its place.
    const bool at = point && (point[0] != 0 || point[1] != 0);
    const double px = at ? point[0] : 40, py = at ? point[1] : 40;
    // A class with its own box is made directly. Any other name, known or not, is typed into an
    // object box, which then has to resolve it.
    if (c && class_is_ui(c))
        newobject_sprintf(patcher, "@zovclass %s @patching_rect %.2f %.2f 100 22", name->s_name, px, py);
    else
        newobject_sprintf(patcher, "@zovclass newobj @patching_rect %.2f %.2f 100 22 @text %s", px, py,
                          quoted(name->s_name).c_str());
}

void explorer_initclass()
{
    // Registers the class and its preferences once. A second call would otherwise define both
    // again.
    if (g_class)
        return;
    t_class *c = class_new("explorer", zov::asMethod(&explorer_new), zov::asMethod(&explorer_free), sizeof(Explorer),
                           nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&explorer_show), "show", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_makeview), "makeview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_settarget), "settarget", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_updatecommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&explorer_linkaction), "linkaction", ATOM_NOTCALLABLE, 0);
    const struct {
        const char *name;
        method m;
    } commands[] = {
        {"showdetails", zov::asMethod(&explorer_showdetails)},
        {"makeone", zov::asMethod(&explorer_makeone)},
        {"help", zov::asMethod(&explorer_help)},
        {"reference", zov::asMethod(&explorer_reference)},
        {"viewbyicon", zov::asMethod(&explorer_viewbyicon)},
        {"viewbyname", zov::asMethod(&explorer_viewbyname)},
        {"iconzoomin", zov::asMethod(&explorer_iconzoomin)},
        {"iconzoomout", zov::asMethod(&explorer_iconzoomout)},
        {"explorer_option_createobjectbox", zov::asMethod(&explorer_option_createobjectbox)},
        {"explorer_option_hideaftercreate", zov::asMethod(&explorer_option_hideaftercreate)},
        {"explorer_option_movebelowtarget", zov::asMethod(&explorer_option_movebelowtarget)},
        {"explorer_option_listexamples", zov::asMethod(&explorer_option_listexamples)},
    };
    // Registered without argument types, so the commands are called with the Explorer alone.
    for (const auto &command : commands)
        class_addmethod(c, command.m, command.name, 0);
    // Setting this attribute fills owner, and that is what marks the Explorer as embedded for
    // targeting, hiding and placement.
    class_addattr(c, attr_offset_new("ownerpatcherview", gensym("object"), 0, nullptr, nullptr, offsetof(Explorer, owner)));
    class_register(gensym("box"), c);
    g_class = c;
    definePreferences();
}

} // namespace zov::browserui
