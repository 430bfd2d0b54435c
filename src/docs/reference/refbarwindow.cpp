/* The window is a patcher of boxes made from creation texts; the window attaches to the
   patcher, its view, the list, the application object and the view whose selection it follows,
   and forgets each as it hears it freed. Class information answers null in this program, so a
   class page shows nothing new; the operator lists of the code-generation patchers come from
   the dictionary bound to their namespace symbol. */
#include "docs/markup/systemfont.h"
#include "docs/reference/refbarwindow.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/zovdocmessages.h"
#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "browserui/boxes/boxnames.h"
#include "browserui/panel/panelbuilder.h"
#include "data/dictionary.h"
#include "docs/reference/referencepages.h"
#include "files/searchpath.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "docs/reference/symbolkit.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "view/viewframe.h"
#include "zov/appservices.h"
#include "zov/documentation.h"
#include "zov/jgraphics.h"
#include "zov/patcherview.h"

namespace zov::docs {

namespace {

// Builds and drives a documentation sidebar whose title comment, reference list and details pane
// are boxes of one patcher. Notices arrive in refbarwindow_notify: a new front window passes
// through activeWindow to checkSelection, which shows a class page or the operator list, while a
// new choice in the list fills the details pane. showClass and showOperators both save the
// outgoing page in a history of entries like this one before they replace it, and step sets a
// direction flag around them so that the page lands on the right side. The boxes live in the
// patcher, so their pointers are dropped when it goes. refbarwindow_initclass must run before a
// window can be made.
struct HistoryEntry {
    t_symbol *name;
    t_symbol *refname;
};

// The t_object must stay the first field, because the code casts between t_object pointers and
// this struct. Three fields are also exposed as attributes by their offset.
struct RefbarWindow {
    t_object ob;
    // Owned here: refbarwindow_free frees it, and if it is freed elsewhere the window asks for its
    // own deletion.
    t_object *patcher;
    t_object *view;
    t_object *refbar;
    t_object *app;
    // The view whose selection is followed. activeWindow sets it to the owner's current tab, not
    // to the front window's own view.
    t_object *active;
    // What the owner answered to "getholder"; activeWindow ignores a front window whose holder
    // differs.
    t_object *holder;
    t_object *comment;
    t_object *panel;
    t_object *details;
    // Set between "startdrag" and "enddrag", while changes of selection are not acted on.
    char dragging;
    char showdetails;
    // Null while the operator list is shown, which is also why the help command then does nothing.
    t_symbol *objectname;
    t_symbol *refname;
    t_symbol *classnamespace;
    // Borrowed from the class information lookup and not freed here. Null on an operator page, and
    // addHistory and selectedItemChanged use that to tell the two kinds of page apart.
    t_dictionary *classinfo;
    // Left, top, width and height. The constructor's default stands until the view reports a
    // usable size.
    double rect[4];
    // In both histories index 0 is the most recent entry.
    t_linklist *back;
    t_linklist *forward;
    // This flag and the next are set only while step is showing a page; addHistory reads them to
    // choose its list.
    char goingback;
    char goingforward;
    // Null for a free-standing window. It decides the namespace and which operator dictionary is
    // used.
    t_object *owner;
    zov::view::ViewFrame *frame;
};

t_class *g_window = nullptr;

t_object *application() { return static_cast<t_object *>(sym("zov")->s_thing); }

// The grey fallback is written first, so it remains if the lookup leaves the colour untouched.
void colourOf(const char *name, double fallback, t_jrgba &out)
{
    out = {fallback, fallback, fallback, 1};
    jcolor_getcolor(sym(name), &out, nullptr);
}

// The text passes through "%s", so a percent sign in an object or font name is not read as a
// format. Null comes back when there is no patcher or the box cannot be made, and callers store
// that null as it is.
t_object *make(RefbarWindow *x, const std::string &text)
{
    if (!x->patcher)
        return nullptr;
    t_object *box = newobject_sprintf(x->patcher, "%s", text.c_str());
    return box ? jbox_get_object(box) : nullptr;
}

void place(t_object *box, double left, double top, double width, double height)
{
    if (!box)
        return;
    t_rect r{left, top, width, height};
    jbox_set_patching_rect(box, &r);
}

void sendSymbol(t_object *o, const char *message, t_symbol *s)
{
    if (!o)
        return;
    t_atom a;
    atom_setsym(&a, s);
    object_method_typed(o, sym(message), 1, &a, nullptr);
}

// One buffer serves every call of format, so a result must be used or copied before the next call.
// The callers here hand it straight to make, whose std::string parameter copies it. Text beyond
// 4095 characters is cut.
char g_text[4096];

const char *format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
const char *format(const char *fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(g_text, sizeof g_text, fmt, args);
    va_end(args);
    return g_text;
}

void makePatcher(RefbarWindow *x)
{
    t_jrgba bg;
    colourOf("inspector_background", 0.2, bg);
    x->patcher = browserui::newUnscrolledPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title Documentation @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @noedit 1 "
        "@toolbarid refbar",
        x->rect[0], x->rect[1], x->rect[2], x->rect[3], bg.red, bg.green, bg.blue, bg.alpha));
    if (!x->patcher)
        return;
    // Registering here is what brings the patcher's "free" notice to refbarwindow_notify.
    object_attach_byptr_register(x, x->patcher, sym("nobox"));
}

// Accepts the view's rectangle only if all four numbers arrive and width and height are positive.
// Otherwise the last good rectangle stays, so a layout made before the view has a size still gets
// sensible numbers.
void readViewRect(RefbarWindow *x)
{
    double r[4];
    if (x->view && object_attr_getdouble_array(x->view, sym("rect"), 4, r) == 4 && r[2] > 0 && r[3] > 0)
        std::memcpy(x->rect, r, sizeof r);
}

// The title row takes 33 and the details pane 120. At a height of 600 the list is 600 - 153 = 447
// high and ends at 33 + 447 = 480, just where relayout puts the panel; without details it is 567
// high. A change to either number must be made in relayout too.
double listHeight(RefbarWindow *x) { return x->rect[3] - (x->showdetails ? 153 : 33); }

void makeComment(RefbarWindow *x)
{
    if (x->comment)
        return;
    x->comment = make(x, format("@zovclass %s @fontsize 11 @fontname %s @patching_rect %.2f %.2f %.2f %.2f "
                                "@textcolor 0.9 0.9 0.9 1.0",
                                browserui::browserBoxClass("comment"), zov::docs::systemFontInBoxText().c_str(), 10.0, 0.0, x->rect[2],
                                33.0));
}

void setComment(RefbarWindow *x, t_symbol *s)
{
    makeComment(x);
    sendSymbol(x->comment, "set", s ? s : sym(""));
}

// Builds a fresh list instead of updating the old one. With a dictionary the object name is left
// empty and the categories are handed over afterwards; without one the list is made for the named
// class.
void makeRefbar(RefbarWindow *x, t_symbol *name, t_dictionary *d)
{
    if (x->refbar) {
        // Detached before deletion, so the old list's "free" notice does not reach this window in
        // the middle of the exchange.
        object_detach_byptr(x, x->refbar);
        jpatcher_deleteobj(reinterpret_cast<t_jpatcher *>(x->patcher), x->refbar);
        x->refbar = nullptr;
    }
    // The namespace, like the quoted empty name below, always puts something after its attribute
    // word; a gap would let the next word of the creation text be taken as the value.
    t_symbol *space = isEmpty(x->classnamespace) ? sym("box") : x->classnamespace;
    x->refbar = make(x, format("@zovclass refbar @objectname %s @classnamespace %s @patching_rect %.2f %.2f %.2f %.2f",
                               d || isEmpty(name) ? "\"\"" : name->s_name, space->s_name, 0.0, 33.0, x->rect[2],
                               listHeight(x)));
    if (!x->refbar)
        return;
    // Needed for the list's "selecteditem" changes to reach refbarwindow_notify.
    object_attach_byptr_register(x, x->refbar, sym("box"));
    if (d)
        object_method(x->refbar, sym("dictionary_categories"), d);
}

// Makes this window the listener of the details box under the message "linkaction". The element
// "o" carries "object %s", the form refbarwindow_linkaction takes as a request for a class page;
// "message" has no branch there.
void initDetails(RefbarWindow *x)
{
    if (!x->details)
        return;
    object_attr_setobj(x->details, sym("listener"), &x->ob);
    object_attr_setsym(x->details, sym("listenermessage"), sym("linkaction"));
    const char *elements[][5] = {{"o", "object %s", "1", "0", "0"}, {"m", "message %s", "0", "0", "1"}};
    const long underline[] = {1, 0};
    // The rows hold their numbers as text so that the table has one element type, and atol
    // converts them. The sixth value comes from the separate underline array, so both arrays must
    // keep the same order.
    for (int i = 0; i < 2; ++i) {
        t_atom a[6];
        atom_setsym(a, sym(elements[i][0]));
        atom_setsym(a + 1, sym(elements[i][1]));
        atom_setlong(a + 2, std::atol(elements[i][2]));
        atom_setlong(a + 3, std::atol(elements[i][3]));
        atom_setlong(a + 4, std::atol(elements[i][4]));
        atom_setlong(a + 5, underline[i]);
        object_method_typed(x->details, sym("define_element"), 6, a, nullptr);
    }
}

void setDetails(RefbarWindow *x, t_dictionary *d, t_symbol *name, bool reinitialise, t_symbol *link);

// Creates whatever is still absent, so repeated calls are cheap. If the markup class is not
// registered, details stays null, setDetails and setDetailsText return early, and the panel is
// still made.
void makeDetails(RefbarWindow *x)
{
    if (!x->details && class_findbyname(sym("box"), sym("markup"))) {
        t_jrgba bg, link;
        colourOf("refbar_details_background", 0.25, bg);
        colourOf("refbar_details_linkcolor", 0.6, link);
        x->details = make(x, format("@zovclass markup @fontsize 12 @border 11 @fontname %s @patching_rect %.2f %.2f "
                                    "%.2f %.2f @bgcolor %.2f %.2f %.2f 1. @textcolor 0.9 0.9 0.9 1.0 @linkcolor %.2f "
                                    "%.2f %.2f 1.0",
                                    zov::docs::systemFontInBoxText().c_str(), 0.0, x->rect[3] - 120, x->rect[2], 120.0, bg.red, bg.green,
                                    bg.blue, link.red, link.green, link.blue));
        initDetails(x);
        // Runs only when the box is new. refbarwindow_linkshowdescription is the other path that
        // writes the class's own description.
        if (x->classinfo)
            setDetails(x, x->classinfo, nullptr, false, nullptr);
    }
    if (!x->panel)
        x->panel = make(x, format("@zovclass %s @border 1 @bordercolor 0.5 0.5 0.5 1.0 @rounded 0 @patching_rect %.2f "
                                  "%.2f %.2f %.2f",
                                  browserui::browserBoxClass("panel"), 0.0, x->rect[3] - 118, x->rect[2] + 1, 120.0));
}

// The "set" without arguments comes first so that the markup is put into an emptied pane instead
// of in front of the old text.
void setDetailsText(RefbarWindow *x, const char *markup)
{
    if (!x->details)
        return;
    object_method_typed(x->details, sym("set"), 0, nullptr, nullptr);
    object_method(x->details, sym("prepend2"), const_cast<char *>(markup));
}

// A null dictionary, an absent key and a failed read all give null, so callers can chain fallbacks
// without further checks.
t_symbol *entrySymbol(t_dictionary *d, const char *key)
{
    t_symbol *s = nullptr;
    return d && dictionary_getsym(d, sym(key), &s) == ZOV_ERR_NONE ? s : nullptr;
}

// The details box does the escaping and hands back an allocated string, which is copied and then
// freed here. A null symbol is escaped as empty text.
std::string escaped(RefbarWindow *x, t_symbol *s)
{
    char *out = nullptr;
    object_method(x->details, sym("escapedtext"), const_cast<char *>(s ? s->s_name : ""), &out);
    std::string result = out ? out : "";
    sysmem_freeptr(out);
    return result;
}

// Writes the body first and then puts a header in front of it. The body is the first of
// description_xml, description and digest that exists. The name chooses the header: none gives the
// body alone, no link gives bold text, a link equal to the name gives an object element, and a
// different link gives a reference page link.
void setDetails(RefbarWindow *x, t_dictionary *d, t_symbol *name, bool reinitialise, t_symbol *link)
{
    if (reinitialise)
        initDetails(x);
    t_symbol *body = entrySymbol(d, "description_xml");
    // Symbols are compared by pointer, so just these two spellings of an empty description count
    // as absent and let the plain description or the digest be used.
    if (!body || body == sym("<description></description>") || body == sym("<description></description> "))
        body = nullptr;
    if (!body)
        body = entrySymbol(d, "description");
    if (!body)
        body = entrySymbol(d, "digest");
    if (!x->details) {
        if (name)
            error("missing details in setdetails");
        return;
    }
    sendSymbol(x->details, "set", body ? body : sym(""));
    if (!name)
        return;
    const std::string n = escaped(x, name);
    std::string header;
    if (!link)
        header = "<b>" + n + "</b><br />";
    else if (link == name)
        header = "<o>" + n + "</o><br />";
    else {
        const std::string l = escaped(x, link);
        // The attribute names type, name and display are the keys refbarwindow_showdoc looks for,
        // so the two must change together.
        header = "<link type=\"refpage\" name=\"" + l + "\" display=\"" + n + "\">" + n + "</link><br />";
    }
    object_method(x->details, sym("prepend2"), const_cast<char *>(header.c_str()));
}

// Run this after the boxes are rebuilt, since showClass does not place them. For a view of 250 by
// 600 with details shown, the title covers 0 to 33, the list 33 to 480, the panel 480 to 600 and
// the details 481 to 600, which leaves the panel's top edge visible.
void relayout(RefbarWindow *x)
{
    readViewRect(x);
    const double W = x->rect[2], H = x->rect[3];
    place(x->comment, 5, 0, W, 33);
    place(x->refbar, 0, 33, W, listHeight(x));
    // The lower boxes are hidden, not deleted, so their content is still there when details are
    // shown again.
    for (t_object *box : {x->panel, x->details})
        if (box)
            jbox_set_hidden(box, x->showdetails ? 0 : 1);
    if (x->showdetails) {
        place(x->panel, 0, H - 120, W + 2, 120);
        place(x->details, 0, H - 119, W + 1, 119);
    }
}

void setTitle(RefbarWindow *x)
{
    if (!x->patcher)
        return;
    char title[512];
    // The pattern passes through translation before it is used as a format, so a translation must
    // keep exactly one %s. Titles are cut at 511 characters.
    std::snprintf(title, sizeof title, gensym_tr("%s reference")->s_name, x->objectname ? x->objectname->s_name : "");
    object_attr_setsym(x->patcher, sym("title"), sym(title));
}

// Uses sysmem memory because the history lists free their items as plain memory. On failure it
// returns null and addHistory saves nothing.
HistoryEntry *newEntry(t_symbol *name, t_symbol *refname)
{
    auto *e = reinterpret_cast<HistoryEntry *>(sysmem_newptrclear(sizeof(HistoryEntry)));
    if (e) {
        e->name = name;
        e->refname = refname;
    }
    return e;
}

/* The page shown now goes onto a history: the back one (emptying the forward one) for a new
   page, the forward one while going back, the back one while going forward. */
void addHistory(RefbarWindow *x)
{
    // A class page is saved by its names. An operator page is recognised by having no class
    // information and a namespace other than "box", and is saved under the marker name "operators"
    // that step tests for. Anything else leaves the histories alone.
    HistoryEntry *e = nullptr;
    if (x->objectname && x->classinfo)
        e = newEntry(x->objectname, x->refname);
    else if (!x->classinfo && !isEmpty(x->classnamespace) && x->classnamespace != sym("box"))
        e = newEntry(sym("operators"), nullptr);
    if (!e)
        return;
    // After pages A, B and C the back list holds B, A. Going back takes B off, and C, the page
    // being left, goes to the front of the forward list.
    if (x->goingback) {
        linklist_insertindex(x->forward, e, 0);
    } else {
        linklist_insertindex(x->back, e, 0);
        // Only a fresh page empties the forward list; while stepping forward its remaining entries
        // are still needed.
        if (!x->goingforward)
            linklist_clear(x->forward);
    }
}

// Never returns null: without an owner, a patcher or a namespace the answer is "box", which the
// rest of the code treats as the ordinary object namespace.
t_symbol *ownerNamespace(RefbarWindow *x)
{
    t_object *patcher = x->owner ? patcherview_get_patcher(x->owner) : nullptr;
    t_symbol *space = patcher ? object_attr_getsym(patcher, sym("classnamespace")) : nullptr;
    return isEmpty(space) ? sym("box") : space;
}

// Looks for class information under the reference name, then the mapped object name, then the name
// as given. The first hit is stored as refname. If none hits, classinfo is null and refname empty,
// though the object name and namespace have already changed.
void setObject(RefbarWindow *x, t_symbol *name, t_symbol *refname)
{
    x->objectname = object_refpage_objname2objname(name);
    x->classnamespace = ownerNamespace(x);
    x->classinfo = nullptr;
    x->refname = sym("");
    for (t_symbol *candidate : {isEmpty(refname) ? nullptr : refname, x->objectname, name}) {
        if (!candidate)
            continue;
        if (auto *info = object_refpage_get_class_info_fromclassname_ex(x->classnamespace, candidate)) {
            x->classinfo = info;
            x->refname = candidate;
            return;
        }
    }
}

// A request for the page already shown returns at once, with a null reference name counting as
// equal to an empty one. When no class information is found, the boxes keep what they showed.
// Callers must run relayout afterwards.
void showClass(RefbarWindow *x, t_symbol *name, t_symbol *refname)
{
    if (!name || (name == x->objectname && (refname ? refname : sym("")) == (x->refname ? x->refname : sym(""))))
        return;
    // Must come before setObject, which overwrites the very fields that describe the page being
    // left.
    addHistory(x);
    setObject(x, name, refname);
    if (!x->classinfo)
        return;
    setComment(x, entrySymbol(x->classinfo, "digest"));
    makeRefbar(x, x->refname, nullptr);
    makeDetails(x);
    setTitle(x);
}

// The dictionary hangs on the namespace symbol itself. Its class name is checked before the cast,
// because a symbol can be bound to an object of some other kind.
t_dictionary *operatorDictionary(RefbarWindow *x)
{
    if (!x->owner)
        return nullptr;
    t_symbol *space = ownerNamespace(x);
    if (space == sym("box"))
        return nullptr;
    auto *bound = static_cast<t_object *>(space->s_thing);
    return bound && object_classname(bound) == sym("dictionary") ? reinterpret_cast<t_dictionary *>(bound) : nullptr;
}

void setOperators(RefbarWindow *x, bool refilter)
{
    t_dictionary *d = operatorDictionary(x);
    if (!d)
        return;
    // Set before makeRefbar, which reads the namespace for the list's creation text.
    x->classnamespace = ownerNamespace(x);
    setComment(x, gensym_tr("operator list"));
    makeRefbar(x, nullptr, d);
    makeDetails(x);
    setDetailsText(x, "");
    // The constructor passes false and skips this; showOperators passes true to give the new list
    // an empty filter.
    if (refilter && x->refbar)
        sendSymbol(x->refbar, "perform_filter_contains", sym(""));
}

/* Showing the operators stops following the front window: the operator list belongs to the
   owner view's patcher, which stays what it is whatever comes to the front. */
void showOperators(RefbarWindow *x)
{
    // Saved before the two fields below are cleared, since addHistory reads both.
    addHistory(x);
    x->objectname = nullptr;
    x->classinfo = nullptr;
    if (x->app) {
        // From here no "activewindow" change reaches this window. The view in active stays
        // attached, so its selection is still followed.
        object_detach_byptr(x, x->app);
        x->app = nullptr;
    }
    setOperators(x, true);
}

// Gives null for no selection or a failed read, the box when exactly one is selected, and the
// pointer value -1 for several. That last value is only a marker and must not be dereferenced.
void selectionBox(RefbarWindow *x, t_object **box)
{
    *box = nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    if (!x->active || object_attr_getvalueof(x->active, sym("selectedboxes"), &count, &atoms) != ZOV_ERR_NONE)
        return;
    if (count == 1 && atom_gettype(atoms) == ATOM_OBJECT)
        *box = static_cast<t_object *>(atom_getobj(atoms));
    else if (count > 1)
        *box = reinterpret_cast<t_object *>(-1);
    sysmem_freeptr(atoms);
}

// Does nothing while the sidebar's view is hidden or when several boxes are selected, so the
// present page stays. With no box selected it shows the operators, but only if the current
// namespace is not "box".
void checkSelection(RefbarWindow *x)
{
    if (!x->view || !patcherview_get_visible(x->view))
        return;
    t_object *box = nullptr;
    selectionBox(x, &box);
    if (box == reinterpret_cast<t_object *>(-1))
        return;
    if (!box) {
        if (x->classnamespace != sym("box"))
            showOperators(x);
        return;
    }
    t_object *o = jbox_get_object(box);
    if (!o)
        return;
    t_symbol *classname = object_classname(o);
    t_symbol *shown = classname;
    // The class name of a nested patcher says nothing about which one it is, so its help name is
    // used if it has one. The buffer starts zeroed, so a patcher that writes nothing keeps the
    // plain class name.
    if (classname == sym("jpatcher")) {
        char help[256] = {};
        if (zgetfn(o, sym("helpname")))
            object_method(o, sym("helpname"), help);
        if (help[0])
            shown = sym(help);
    } else if (t_symbol *description = object_attr_getsym(o, sym("description"));
               !isEmpty(description) && description != classname) {
        shown = description;
    }
    char page[512] = {};
    object_getrefpagefilename(o, page);
    // An empty page name becomes null, which makes setObject go straight on to the object's names.
    showClass(x, shown, page[0] ? sym(page) : nullptr);
    relayout(x);
}

// Turns to the owner's current tab when a window of the same holder comes to the front. This
// window's own view and the view already followed are skipped, so a click in the sidebar does not
// change what it follows.
void activeWindow(RefbarWindow *x)
{
    t_object *window = x->app ? object_attr_getobj(x->app, sym("activewindow")) : nullptr;
    if (!window || !zgetfn(window, sym("getassoc")))
        return;
    auto *assoc = static_cast<t_object *>(object_method(window, sym("getassoc")));
    if (!assoc || assoc == x->view || assoc == x->active || !x->owner)
        return;
    t_object *holder = nullptr;
    if (zgetfn(assoc, sym("getholder")))
        object_method(assoc, sym("getholder"), &holder);
    if (holder != x->holder)
        return;
    // The old view is released first; otherwise its registration would outlast the pointer and
    // could no longer be undone from here.
    if (x->active)
        object_detach_byptr(x, x->active);
    // Starts as the owner, so the owner itself is followed if the call writes no other view.
    t_object *current = x->owner;
    object_method(x->owner, sym("currenttabpatcherview"), &current);
    x->active = current;
    if (current)
        object_attach_byptr_register(x, current, sym("nobox"));
    checkSelection(x);
}

// The list reports a pair, the section key and the item. On a class page the item is looked up
// inside that section of the class information; on an operator page the item is itself a class
// name in the list's namespace.
void selectedItemChanged(RefbarWindow *x)
{
    long count = 0;
    t_atom *pair = nullptr;
    if (object_attr_getvalueof(x->refbar, sym("selecteditem"), &count, &pair) != ZOV_ERR_NONE)
        return;
    t_symbol *key = count > 0 ? atom_getsym(pair) : nullptr;
    t_symbol *item = count > 1 ? atom_getsym(pair + 1) : nullptr;
    // The atom array can go now because the two symbols are interned and do not live in it.
    sysmem_freeptr(pair);
    if (isEmpty(item))
        return;
    t_symbol *space = object_attr_getsym(x->refbar, sym("classnamespace"));
    if (x->classinfo) {
        t_object *section = nullptr;
        if (dictionary_getdictionary(x->classinfo, key, &section) != ZOV_ERR_NONE || !section)
            return;
        auto *sectionDict = reinterpret_cast<t_dictionary *>(section);
        if (key == sym("seealsos")) {
            // A related item with class information is shown as an object link. One without is
            // taken for a document, and only its name and a hint to double-click are shown.
            if (auto *info = object_refpage_get_class_info_fromclassname_ex(space, item)) {
                setDetails(x, info, item, false, item);
            } else {
                char markup[2048];
                std::snprintf(markup, sizeof markup, gensym_tr("<b>%s</b><br />Double-click to view the document")->s_name,
                              escaped(x, item).c_str());
                setDetailsText(x, markup);
            }
        } else {
            t_object *entry = nullptr;
            if (dictionary_getdictionary(sectionDict, item, &entry) == ZOV_ERR_NONE && entry)
                setDetails(x, reinterpret_cast<t_dictionary *>(entry), item, false, nullptr);
        }
    } else if (space != sym("box")) {
        if (auto *info = object_refpage_get_class_info_fromclassname_ex(space, item))
            setDetails(x, info, item, false, item);
    }
}

void freeSelf(RefbarWindow *x, t_symbol *, long, t_atom *) { object_free(x); }

/* The frame goes before its view: its toolbars ask the view for their state until then. */
void dropFrame(RefbarWindow *x)
{
    delete x->frame;
    x->frame = nullptr;
}

t_zov_err refbarwindow_notify(RefbarWindow *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    auto *from = static_cast<t_object *>(sender);
    if (msg == sym("free")) {
        // The boxes die with their patcher, so their pointers are simply forgotten. The window has
        // no use without the patcher and goes as well.
        if (from == x->patcher) {
            dropFrame(x);
            object_detach_byptr(x, x->patcher);
            if (x->view)
                object_detach_byptr(x, x->view);
            x->patcher = nullptr;
            x->view = nullptr;
            x->refbar = x->comment = x->panel = x->details = nullptr;
            // Deferred because the object is still inside its own notification; freeing it here
            // would destroy it while this call is using it.
            defer_low(x, zov::asMethod(&freeSelf), nullptr, 0, nullptr);
        } else if (from == x->active) {
            x->active = nullptr;
        } else if (from == x->view) {
            dropFrame(x);
            x->view = nullptr;
        } else if (from == x->refbar) {
            x->refbar = nullptr;
        } else if (from == x->app) {
            x->app = nullptr;
        }
        return ZOV_ERR_NONE;
    }
    // The test for a sender matters because active may be null, and a notice without a sender
    // would otherwise match it.
    if (from == x->active && from) {
        if (msg == sym("startdrag")) {
            x->dragging = 1;
            return ZOV_ERR_NONE;
        }
        // A drag can change the selection many times; the page is brought up to date once, at the
        // end.
        if (msg == sym("enddrag")) {
            x->dragging = 0;
            checkSelection(x);
            return ZOV_ERR_NONE;
        }
        /* The window in front was examined before the sidebar's view was shown, when a
           selection counts for nothing: the selection is examined once the drawer shows it. */
        if (msg == sym("patcherdraweropen")) {
            checkSelection(x);
            return ZOV_ERR_NONE;
        }
    }
    if (msg != sym("attr_modified") || !data)
        return ZOV_ERR_NONE;
    auto *attr = static_cast<t_symbol *>(object_method(data, sym("getname")));
    if (from == x->app && attr == sym("activewindow"))
        activeWindow(x);
    else if (from == x->active && attr == sym("selectedboxes") && !x->dragging)
        checkSelection(x);
    else if (from == x->view && from && attr == sym("rect"))
        relayout(x);
    else if (from == x->refbar && from && attr == sym("selecteditem"))
        selectedItemChanged(x);
    return ZOV_ERR_NONE;
}

// Replaces an existing view as well as making the first. The flag decides whether the second atom
// is passed; the constructor sets it for a window without an owner.
t_object *refbarwindow_makepatcherview(RefbarWindow *x, long flag)
{
    if (x->view) {
        dropFrame(x);
        object_detach_byptr(x, x->view);
        t_object *old = x->view;
        // Cleared before the free, so nothing that runs during it can reach the dying view through
        // this window.
        x->view = nullptr;
        object_free(old);
    }
    if (!x->patcher || !class_findbyname(sym("nobox"), sym("patcherview")))
        return nullptr;
    t_atom a[2];
    atom_setobj(a, x->patcher);
    atom_setsym(a + 1, sym(""));
    x->view = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("patcherview"), flag ? 2 : 1, a));
    if (x->view) {
        // From here a change of the view's "rect" leads to relayout. The relayout below gives the
        // boxes their first places in this view.
        object_attach_byptr_register(x, x->view, sym("nobox"));
        object_attr_setobj(x->view, sym("owner"), &x->ob);
        relayout(x);
    }
    return x->view;
}

/* A view without a window has no frame, so no toolbars: the sidebar's gets one of its own,
   whose toolbars come from the patcher's toolbar set (Back, Forward and the search field).
   The view asks its owner for the component it shows. */
void refbarwindow_getcomponent(RefbarWindow *x, juce::Component **out)
{
    if (!out)
        return;
    *out = nullptr;
    if (!x->view)
        return;
    // A view that already has a frame supplies the component itself. Otherwise the window's frame
    // is made on the first request and kept until dropFrame; if no maker is available, the bare
    // patcher component is returned.
    if (zov::view::ViewFrame *own = zov::view::frameOf(x->view)) {
        *out = &own->frameComponent();
        return;
    }
    if (!x->frame)
        if (zov::view::FrameMaker maker = zov::view::frameMaker())
            x->frame = maker(x->view);
    if (x->frame)
        *out = &x->frame->frameComponent();
    else
        object_method(x->view, sym("patchercomponent"), out);
}

void refbarwindow_performsearch(RefbarWindow *x, t_symbol *text)
{
    if (x->refbar)
        sendSymbol(x->refbar, "perform_filter_contains", text ? text : sym(""));
}

/* Key and value pairs: "type", "name" and "display". */
void refbarwindow_showdoc(RefbarWindow *x, long argc, t_atom *argv)
{
    t_symbol *type = nullptr, *name = nullptr, *display = nullptr;
    // A trailing key without a value is ignored: with five atoms the pairs at 0 and 2 are read,
    // and the loop stops at 4 because 5 < 5 is false.
    for (long i = 0; argv && i + 1 < argc; i += 2) {
        t_symbol *key = atom_getsym(argv + i);
        t_symbol *value = atom_getsym(argv + i + 1);
        if (key == sym("type"))
            type = value;
        else if (key == sym("name"))
            name = value;
        else if (key == sym("display"))
            display = value;
    }
    if (isEmpty(name))
        return;
    if (type == sym("refpage")) {
        if (!x)
            return;
        // The display text is the object to show and the name is its reference page. Without
        // display text the name stands for the object.
        if (!isEmpty(display))
            showClass(x, display, name);
        else
            showClass(x, name, nullptr);
        relayout(x);
        return;
    }
    // A tutorial named "intro" becomes "intro.zovtut.xml"; a name of any type but tutorial or
    // vignette is used as it stands.
    char file[2048];
    std::snprintf(file, sizeof file, "%s%s", name->s_name,
                  type == sym("tutorial") ? ".zovtut.xml" : type == sym("vignette") ? ".zovvig.xml" : "");
    short path = 0;
    uint32_t kind = 0;
    char full[4096];
    /* A document that cannot be found is not asked for: the browser could only report it
       missing under a name the user never gave. */
    if (locatefile_extended(file, &path, &kind, nullptr, 0) != 0 || path_toabsolutesystempath(path, file, full) != 0)
        return;
    t_atom a;
    atom_setsym(&a, sym(full));
    // Looked up afresh because showOperators sets x->app to null, and documents must still open
    // from an operator page.
    if (t_object *app = application())
        object_method_typed(app, sym("showdoc"), 1, &a, nullptr);
}

// Follows the two forms the details box can send. For "link" the first atom is dropped, which
// leaves the key and value pairs refbarwindow_showdoc expects.
void refbarwindow_linkaction(RefbarWindow *x, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return;
    t_symbol *first = atom_getsym(argv);
    if (first == sym("object") && argc > 1) {
        showClass(x, atom_getsym(argv + 1), nullptr);
        relayout(x);
    } else if (first == sym("link")) {
        refbarwindow_showdoc(x, argc - 1, argv + 1);
    }
}

void refbarwindow_linkshowdescription(RefbarWindow *x, long argc, t_atom *argv)
{
    // Asks for reinitialisation, so the listener and the elements are defined again before the
    // text is written.
    if (argc > 0 && argv && atom_getsym(argv) == sym("object") && x->details && x->classinfo)
        setDetails(x, x->classinfo, nullptr, true, nullptr);
}

void refbarwindow_linkshowoperators(RefbarWindow *x, long argc, t_atom *argv)
{
    if (argc > 0 && argv && atom_getsym(argv) == sym("operators"))
        showOperators(x);
}

// The enabled output is set to 1 whatever the command is; the state of the command itself is the
// return value.
t_atom_long refbarwindow_updatecommand(RefbarWindow *x, t_symbol *name, long *enabled)
{
    if (enabled)
        *enabled = 1;
    return object_commandenabled(&x->ob, name);
}

// Shared ending of the commands: the result is 1 even if the command found nothing to do.
t_zov_err answer(t_atom *rv)
{
    if (rv)
        atom_setlong(rv, 1);
    return ZOV_ERR_NONE;
}

t_zov_err helpCommand(RefbarWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (x->objectname)
        classname_openhelp(x->objectname->s_name);
    return answer(rv);
}

t_zov_err refCommand(RefbarWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (!isEmpty(x->refname))
        classname_openrefpage_ext(x->classnamespace, x->refname->s_name);
    return answer(rv);
}

// Takes the newest entry from one history and shows it, while addHistory saves the page being left
// on the other.
void step(RefbarWindow *x, bool back)
{
    t_linklist *from = back ? x->back : x->forward;
    if (linklist_getsize(from) == 0)
        return;
    auto *e = static_cast<HistoryEntry *>(linklist_getindex(from, 0));
    // Copied because the entry is freed before the page is shown. chuckindex takes it off the list
    // without freeing it, so the free below is needed.
    const HistoryEntry entry = *e;
    linklist_chuckindex(from, 0);
    sysmem_freeptr(e);
    (back ? x->goingback : x->goingforward) = 1;
    if (entry.name == sym("operators")) {
        showOperators(x);
    } else {
        showClass(x, entry.name, entry.refname);
        relayout(x);
    }
    (back ? x->goingback : x->goingforward) = 0;
}

t_zov_err backCommand(RefbarWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    step(x, true);
    return answer(rv);
}

t_zov_err forwardCommand(RefbarWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    step(x, false);
    return answer(rv);
}

t_zov_err closeSidebarCommand(RefbarWindow *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    if (x->active)
        object_method(x->active, sym("closesidebar"));
    return answer(rv);
}

t_zov_err nothingCommand(RefbarWindow *, t_symbol *, long, t_atom *, t_atom *rv) { return answer(rv); }

// Help is offered only in the "box" namespace, while the reference command needs no more than an
// existing list.
long helpEnabled(RefbarWindow *x, t_symbol *) { return x->refbar && x->classnamespace == sym("box") ? 1 : 0; }
long refEnabled(RefbarWindow *x, t_symbol *) { return x->refbar ? 1 : 0; }
long backEnabled(RefbarWindow *x, t_symbol *) { return linklist_getsize(x->back) > 0 ? 1 : 0; }
long forwardEnabled(RefbarWindow *x, t_symbol *) { return linklist_getsize(x->forward) > 0 ? 1 : 0; }
long always(RefbarWindow *, t_symbol *) { return 1; }

/* The toolbar's title is lit while the sidebar has the keyboard: the command's check mark
   follows the view's focus each time the toolbar asks. */
long titleEnabled(RefbarWindow *x, t_symbol *name)
{
    const bool focus = x->view && zgetfn(x->view, sym("hasfocus")) && object_method(x->view, sym("hasfocus"));
    jmenu_command_setstate(name, focus ? 1 : 0);
    return 1;
}

// The memory flag makes the lists free their entries as plain memory, both when cleared and when
// the list itself is freed.
t_linklist *newHistory()
{
    t_linklist *l = linklist_new();
    linklist_flags(l, OBJ_FLAG_MEMORY);
    return l;
}

// An absent argument and one of another type both give null, so the constructor accepts short
// argument lists.
t_symbol *symbolAt(long argc, t_atom *argv, long i)
{
    return i < argc && atom_gettype(argv + i) == ATOM_SYMBOL ? atom_getsym(argv + i) : nullptr;
}

/* The arguments: the object name, the reference name (or none), one the window ignores, and
   the owner patcher view (or none). */
void *refbarwindow_new(t_symbol *, long argc, t_atom *argv)
{
    t_symbol *name = symbolAt(argc, argv, 0);
    t_symbol *refname = symbolAt(argc, argv, 1);
    t_object *owner = argc > 3 && atom_gettype(argv + 3) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv + 3))
                                                                         : nullptr;
    auto *x = static_cast<RefbarWindow *>(object_alloc(g_window));
    if (!x)
        return nullptr;
    x->app = application();
    x->showdetails = 1;
    const double rect[4] = {600, 100, 250, 600};
    std::memcpy(x->rect, rect, sizeof rect);
    // The histories, the owner, the namespace and the patcher must all be in place before the
    // first page, because showClass uses the histories and make returns null without a patcher.
    x->back = newHistory();
    x->forward = newHistory();
    x->owner = owner;
    x->classnamespace = ownerNamespace(x);
    makePatcher(x);
    if (!isEmpty(name))
        showClass(x, name, refname);
    else if (owner)
        setOperators(x, false);
    if (owner) {
        refbarwindow_makepatcherview(x, 0);
        // The holder has to be stored before activeWindow runs below, which compares it with the
        // front window's holder.
        object_method(owner, sym("getholder"), &x->holder);
        object_method(owner, sym("setdocwindowview"), x->view);
    } else {
        refbarwindow_makepatcherview(x, 1);
        if (x->patcher)
            object_method(x->patcher, sym("vis"));
    }
    // Attached only after the first page is built. The call to activeWindow then examines the
    // window already in front, for which no change notice will come.
    if (x->app)
        object_attach_byptr_register(x, x->app, sym("nobox"));
    activeWindow(x);
    return x;
}

// Detaches before freeing, so the patcher's "free" notice does not come back to an object that is
// being destroyed. If the patcher went first, notify has already cleared the pointer and this part
// is skipped.
void refbarwindow_free(RefbarWindow *x)
{
    if (x->active)
        object_detach_byptr(x, x->active);
    if (x->app)
        object_detach_byptr(x, x->app);
    dropFrame(x);
    if (x->patcher) {
        object_detach_byptr(x, x->patcher);
        if (x->view)
            object_detach_byptr(x, x->view);
        if (x->refbar)
            object_detach_byptr(x, x->refbar);
        t_object *patcher = x->patcher;
        x->patcher = nullptr;
        object_free(patcher);
    }
    object_free(x->back);
    object_free(x->forward);
}

// Names come out newest first, in the order of the list.
void historyNames(t_linklist *l, std::vector<std::string> &out)
{
    const t_atom_long n = linklist_getsize(l);
    for (t_atom_long i = 0; i < n; ++i)
        if (auto *e = static_cast<HistoryEntry *>(linklist_getindex(l, i)))
            out.push_back(e->name->s_name);
}

} // namespace

// The object pointers are borrowed and last no longer than the window's own; the names are copied.
// The argument must be a refbarwindow, since the cast is not checked.
RefbarWindowState refbarWindowState(t_object *window)
{
    auto *x = reinterpret_cast<RefbarWindow *>(window);
    RefbarWindowState s{x->patcher, x->view, x->refbar, x->details, x->comment, x->panel,
                        x->objectname ? x->objectname->s_name : "", {}, {}};
    historyNames(x->back, s.back);
    historyNames(x->forward, s.forward);
    return s;
}

} // namespace zov::docs

using namespace zov::docs;

extern "C" {

// A second call returns at once. g_window is set last, after registration, and refbarwindow_new
// allocates from it.
void refbarwindow_initclass(void)
{
    if (g_window)
        return;
    t_class *c = class_new("refbarwindow", zov::asMethod(&refbarwindow_new), zov::asMethod(&refbarwindow_free),
                           sizeof(RefbarWindow), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_makepatcherview), "makepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_getcomponent), "getcomponent", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_performsearch), "performsearch", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_linkaction), "linkaction", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_showdoc), "showdoc", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_linkshowdescription), "linkshowdescription", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_linkshowoperators), "linkshowoperators", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&refbarwindow_updatecommand), "updatecommand", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("view", gensym("object"), 0, nullptr, nullptr, offsetof(RefbarWindow, view)));
    // There is no setter, so a new value takes effect at the next relayout and does not cause one.
    // The declared type must go on matching the char field.
    class_addattr(c, attr_offset_new("showdetails", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(RefbarWindow, showdetails)));
    class_addattr(c, attr_offset_new("ownerpatcherview", gensym("object"), 0, nullptr, nullptr,
                                     offsetof(RefbarWindow, owner)));
    // Pairs each command with the test that says whether it is available. The enabler also
    // receives the command's name, which titleEnabled needs to set the check mark.
    struct Row {
        const char *name;
        t_zov_err (*run)(RefbarWindow *, t_symbol *, long, t_atom *, t_atom *);
        long (*enabled)(RefbarWindow *, t_symbol *);
    };
    static const Row commands[] = {
        {"refbar_help", &helpCommand, &helpEnabled},
        {"refbar_ref", &refCommand, &refEnabled},
        {"refbar_back", &backCommand, &backEnabled},
        {"refbar_fwd", &forwardCommand, &forwardEnabled},
        {"closesidebar", &closeSidebarCommand, &always},
        {"sidebarsearchbarenabler", &nothingCommand, &always},
        {"titleenabler", &nothingCommand, &titleEnabled},
    };
    for (const Row &k : commands)
        class_addcommand(c, zov::asMethod(k.run), zov::asMethod(k.enabled), nullptr, k.name);
    class_register(gensym("nobox"), c);
    g_window = c;
}

} // extern "C"
