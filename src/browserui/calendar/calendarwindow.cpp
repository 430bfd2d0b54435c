/* The calendar popup and the save-as-template popup. Each window object builds its patcher,
   shows it in a "jpopupholder" view that follows the owner view, asks the owner's root view
   for a click screen (a click outside comes back as "clickinscreen") and watches the owner
   view. Freeing a window frees its patcher, which takes the popup view and the boxes with it.

   A day menu's items keep a copy of each event's path and type rather than the event: the
   calendar may replace an event (the same file opened again) while the menu is open. */
#include "browserui/calendar/calendarwindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "browserui/boxes/boxnames.h"
#include "browserui/calendar/calendar.h"
#include "browserui/panel/panelbuilder.h"
#include "browserui/panel/viewswitch.h"
#include "data/dictionary.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/recentfiles.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "time/deferred.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/templates.h"
#include "toolkit/boxes/calendargrid.h"
#include "view/patcherview.h"

namespace {

// The type may be null here; calendarwindow_menuresult turns a null one into the empty symbol
// before sending it on.
struct MenuEntry {
    std::string path;
    t_symbol *type;
};

// The memory comes from object_alloc, which runs no C++ constructors, so calendarwindow_new sets
// the fields by hand and the map is held by pointer, made there and deleted in
// calendarwindow_free.
struct CalendarWindow {
    t_object ob;
    t_object *patcher;
    t_object *popupview;
    t_object *ownerview;
    t_object *grid;
    t_object *stream;
    /* Grid View on the left, Stream View on the right. */
    zov::browserui::ViewSwitch views;
    // Item number to file, for the menu built last. Numbers start at 1 and run on across the
    // menu's sections.
    std::map<long, MenuEntry> *menuitems;
    // Set at the start of tearDown. Notifications that arrive while the parts are being freed see
    // it and return, so the window is not freed a second time.
    char closing;
};

// The name and the default flag mirror the popup's boxes: templatewindow_notify updates them as
// the boxes report changes, and a click on Save reads them from here rather than from the boxes.
struct TemplateWindow {
    t_object ob;
    t_object *patcher;
    t_object *popupview;
    t_object *ownerview;
    t_object *savescreen;
    t_object *toggle;
    t_symbol *templatename;
    char makedefault;
    char closing;
};

t_class *g_calendarWindowClass = nullptr, *g_templateWindowClass = nullptr;
// Keyed by owner view, so a view has at most one calendar popup. The table is also how a deferred
// call learns whether its window still exists, so an entry must be gone by the time its window's
// memory is.
std::map<t_object *, CalendarWindow *> g_openCalendars;
std::map<t_object *, TemplateWindow *> g_openTemplates;
// Kept outside the windows, so a popup opened later starts in the view chosen last. The values
// match the halves of the view switch.
char g_viewType = 0; /* 0 month grid, 1 stream */

t_symbol *sym(const char *s) { return gensym(s); }

using zov::browserui::clickScreenBox;
using zov::browserui::interfaceColour;
using zov::browserui::quotedSystemFont;

// Falls back to the view itself when the call leaves root null, so callers can send click screen
// messages without a null check.
t_object *rootViewOf(t_object *view)
{
    t_object *root = nullptr;
    object_method(view, sym("rootpatcherview"), &root);
    return root ? root : view;
}

/* The popover view of a popup patcher beside the owner view. */
t_object *popupViewFor(t_object *patcher, t_object *owner, t_object *window, const char *settings)
{
    return zov::browserui::newPopupHolderView(patcher, dictionary_sprintf("%s", settings), owner, window);
}

/* Watches an object, registering it in "nobox" when it is not registered yet. */
void watch(t_object *watcher, t_object *watched)
{
    if (watched)
        object_attach_byptr_register(watcher, watched, sym("nobox"));
}

// Accepts null, which tearDown relies on: a window whose patcher could not be made has neither a
// patcher nor a popup view to detach from.
void unwatch(t_object *watcher, t_object *watched)
{
    if (watched)
        object_detach_byptr(watcher, watched);
}

/* ---------------------------------------------------------------- the calendar popup */

void applyViewType(CalendarWindow *x)
{
    // The two boxes share one rectangle, so their hidden flags must stay opposite; the switch is
    // updated in the same place to keep it in step with what is shown.
    const bool stream = g_viewType == 1;
    object_attr_setchar(x->grid, sym("hidden"), stream ? 1 : 0);
    object_attr_setchar(x->stream, sym("hidden"), stream ? 0 : 1);
    zov::browserui::showViewChoice(x->views, stream ? 1 : 0);
}

// The top 30 units belong to the switch and both boxes take the 240 by 240 below it: 30 + 240 =
// 270, the height openCalendar gives the patcher. A change to one of these sizes needs the others
// changed too.
void placeCalendarBoxes(CalendarWindow *x)
{
    zov::browserui::placeBox(x->grid, {0, 30, 240, 240});
    zov::browserui::placeBox(x->stream, {0, 30, 240, 240});
    zov::browserui::placeViewSwitch(x->views, 6, 10, 0, 30);
}

// The boxes are made at a dummy rectangle and get their real one from placeCalendarBoxes. They
// belong to the patcher, so the window keeps plain pointers to them and does not free them itself.
void buildCalendarBoxes(CalendarWindow *x)
{
    t_object *p = x->patcher;
    // Quoting answers one buffer a thread: each text is translated into a copy first.
    const std::string grid = str_tr("Grid View"), stream = str_tr("Stream View");
    x->views = zov::browserui::makeViewSwitch(p, &x->ob, grid.c_str(), stream.c_str(), "viewbygrid.svg",
                                              "viewbylist.svg");
    const t_jrgba bg = interfaceColour("browser_background"), activity = interfaceColour("calendar_activity"),
                  success = interfaceColour("calendar_success"), stripe = interfaceColour("calendar_stripe2");
    x->grid = newobject_sprintf(p,
                                "@zovclass calendargrid @patching_rect -10 -10 100 100 @bgcolor %.2f %.2f %.2f %.2f "
                                "@color %.2f %.2f %.2f %.2f @elementcolor %.2f %.2f %.2f %.2f @fontname %s",
                                bg.red, bg.green, bg.blue, bg.alpha, activity.red, activity.green, activity.blue,
                                activity.alpha, success.red, success.green, success.blue, success.alpha, quotedSystemFont());
    // The window is the grid's model: it registers the getdaystate, calendarmenu and menuresult
    // methods that supply day states and menus and take the chosen item.
    if (x->grid)
        object_attr_setobj(x->grid, sym("model"), &x->ob);
    t_calendar *calendar = zov::browserui::sharedCalendar();
    // The calendar is hung on this symbol before the stream box is made, so it can already be
    // reached through s_thing during the box's creation. The attribute below can be set only once
    // the box exists.
    sym("##calhack##")->s_thing = reinterpret_cast<t_object *>(calendar);
    x->stream = newobject_sprintf(p,
                                  "@zovclass calendarstream @patching_rect -10 -10 100 100 @stripe1 %.2f %.2f %.2f "
                                  "%.2f @stripe2 %.2f %.2f %.2f %.2f",
                                  bg.red, bg.green, bg.blue, bg.alpha, stripe.red, stripe.green, stripe.blue,
                                  stripe.alpha);
    if (x->stream)
        object_attr_setobj(x->stream, sym("calendar"), reinterpret_cast<t_object *>(calendar));
}

// False means the patcher could not be made. The window is then not in the table of open popups,
// and the caller has to free it.
bool openCalendar(CalendarWindow *x, t_object *owner)
{
    x->ownerview = owner;
    t_rect r{};
    patcherview_get_rect(owner, &r);
    const t_jrgba bg = interfaceColour("browser_background");
    // The popup is 240 wide with its right edge on the owner's right edge, 35 below the owner's
    // top. An owner at x 100, y 50 and 800 wide gives 100 + 800 - 240 = 660 for the left and 85
    // for the top.
    x->patcher = zov::browserui::newLockedPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f %.6f %.6f @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarvisible 0 "
        "@noedit 1",
        r.x + r.width - 240, r.y + 35, 240.0, 270.0, mayquote(str_tr("Palette")), bg.red, bg.green, bg.blue,
        bg.alpha));
    if (!x->patcher)
        return false;
    object_attr_setchar(x->patcher, sym("enablehscroll"), 0);
    object_attr_setchar(x->patcher, sym("enablevscroll"), 0);
    watch(&x->ob, x->patcher);
    x->popupview = popupViewFor(x->patcher, owner, &x->ob,
                                "@followownerview 1 @bordercolor 0.85 0.85 0.85 1.0 @borderthickness 0 "
                                "@bordercornersize 0 @candragbackground 0 @toolbaroffset 0 @animationtime 500 "
                                "@animationgrowpos 2 @positioninsidetoolbar 1 @followedges 6 ");
    buildCalendarBoxes(x);
    // Done before the popup view is made visible, so the grid and the stream are not both showing
    // when it appears.
    applyViewType(x);
    if (x->popupview) {
        object_attr_setchar(x->popupview, sym("visible"), 1);
        watch(&x->ob, x->popupview);
    }
    placeCalendarBoxes(x);
    // Watching the owner lets the popup go when the owner is freed or its lock changes; the table
    // entry makes the popup findable by calendarwindow_show and by deferred closes.
    watch(&x->ob, owner);
    g_openCalendars[owner] = x;
    object_method(rootViewOf(owner), sym("addclickscreen"), &x->ob, reinterpret_cast<void *>(0L),
                  reinterpret_cast<void *>(0L), reinterpret_cast<void *>(1L), reinterpret_cast<void *>(0L));
    return true;
}

/* What both windows do as they go: the click screen removed, out of the table of open popups,
   no longer watching, the patcher (with the popup view and the boxes) freed. */
template <typename Window>
void tearDown(Window *x, std::map<t_object *, Window *> &open)
{
    x->closing = 1;
    if (x->ownerview) {
        object_method(rootViewOf(x->ownerview), sym("removeclickscreen"));
        // The entry is erased only if it is this window's own. A window that failed to open has an
        // owner but no entry, and must not remove one that belongs to another window.
        auto found = open.find(x->ownerview);
        if (found != open.end() && found->second == x)
            open.erase(found);
        unwatch(&x->ob, x->ownerview);
    }
    // Detached before the patcher is freed, so the going of these two parts is not reported back
    // to a window that is already on its way out.
    unwatch(&x->ob, x->popupview);
    unwatch(&x->ob, x->patcher);
    // The fields are cleared before the free, so code reached during it finds null rather than a
    // dying patcher. The popup view is cleared as well because it goes with the patcher.
    t_object *patcher = x->patcher;
    x->patcher = x->popupview = nullptr;
    if (patcher)
        object_free(patcher);
}

/* A window goes with its owner view, its popup view or its patcher: true when the
   notification was such a going and the window is freed. */
template <typename Window>
bool goneWithPart(Window *x, t_symbol *msg, void *sender)
{
    // After a true answer the window's memory is gone, and the caller must return without touching
    // it.
    if ((msg != sym("free") && msg != sym("willfree")) ||
        (sender != x->ownerview && sender != x->popupview && sender != x->patcher))
        return false;
    // Parts already going are forgotten so that tearDown leaves them alone. If the popup view
    // goes, the patcher is kept and tearDown frees it; if the patcher goes, both are cleared and
    // nothing is left to free; if the owner goes, both are kept and freed in the usual way.
    if (sender != x->ownerview)
        x->popupview = nullptr;
    if (sender == x->patcher)
        x->patcher = nullptr;
    object_free(x);
    return true;
}

// Compares addresses and never reads through x, so it may be given a pointer to a window that has
// since been freed. Deferred calls depend on this. The search is by value because the owner, the
// table's key, could only be read from the window itself.
template <typename Window>
bool isOpen(Window *x, const std::map<t_object *, Window *> &open)
{
    for (const auto &entry : open)
        if (entry.second == x)
            return true;
    return false;
}

void calendarwindow_free(CalendarWindow *x)
{
    // The boxes go first and the menu table after them, so the table still exists for anything a
    // box sends while it is being freed.
    tearDown(x, g_openCalendars);
    delete x->menuitems;
    x->menuitems = nullptr;
}

void closeCalendar(CalendarWindow *x)
{
    if (!x->closing)
        object_free(x);
}

/* A click on a click screen or a box of the popup closes it after the click is over: the
   screen or box handling it would otherwise be freed under its own event. */
void closeCalendarLater(CalendarWindow *x, t_symbol *, short, t_atom *)
{
    // The window may have gone between the click and this call. Two quick clicks queue two calls:
    // the first frees the window, and the second finds it missing from the table and does nothing.
    if (isOpen(x, g_openCalendars))
        closeCalendar(x);
}

// Reads the attribute's name from the data of an "attr_modified" message. Missing data gives null,
// which matches no symbol made by gensym.
t_symbol *attributeName(void *data)
{
    return data ? static_cast<t_symbol *>(object_method(data, sym("getname"))) : nullptr;
}

t_zov_err calendarwindow_notify(CalendarWindow *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The order matters: closing is read while the window still exists, and when goneWithPart
    // answers true the return follows with no further use of x.
    if (x->closing || goneWithPart(x, msg, sender))
        return 0;
    // Locking and unlocking the owner both close the popup, as the new value is not looked at.
    if (sender == x->ownerview && msg == sym("attr_modified") && attributeName(data) == sym("locked"))
        object_free(x);
    return 0;
}

void calendarwindow_clickinscreen(CalendarWindow *x)
{
    if (!x->closing)
        defer_low(x, zov::asMethod(&closeCalendarLater), nullptr, 0, nullptr);
}

// Writes 0 for a day without events, 1 for a day with some, and 2 when a completed lesson is among
// them. A document followed by a completed lesson sets 1, then 2, and the loop stops there since
// no higher state exists.
void calendarwindow_getdaystate(CalendarWindow *, t_atom_long year, t_atom_long month, t_atom_long day,
                                t_atom_long *state)
{
    if (!state)
        return;
    t_datetime date{};
    date.year = static_cast<uint32_t>(year);
    date.month = static_cast<uint32_t>(month);
    date.day = static_cast<uint32_t>(day);
    t_linklist *events = nullptr;
    calendar_lookup(zov::browserui::sharedCalendar(), &date, &events);
    *state = 0;
    for (t_llelem *node = events ? events->head : nullptr; node; node = node->next) {
        *state = 1;
        if (datedevent_matchkind(static_cast<t_datedevent *>(node->thing), sym("completed_lesson"))) {
            *state = 2;
            break;
        }
    }
}

juce::Colour jucecolour(const char *name)
{
    // White is the starting value, so the result is defined even if the lookup leaves the colour
    // untouched.
    juce::Colour c = juce::Colours::white;
    jcolor_getjucecolor(sym(name), c);
    return c;
}

// Builds the menu for one day and hands it to the caller as a raw pointer that the caller then
// owns. The pointer is null when there is no date or no event to list.
void calendarwindow_calendarmenu(CalendarWindow *x, t_calendardate *date, void **menu)
{
    if (!menu)
        return;
    *menu = nullptr;
    // Cleared before the early returns, so a number from an earlier menu cannot pick a file once a
    // new menu has been asked for.
    x->menuitems->clear();
    if (!date)
        return;
    t_datetime day{};
    day.year = static_cast<uint32_t>(date->year);
    day.month = static_cast<uint32_t>(date->month);
    day.day = static_cast<uint32_t>(date->day);
    t_linklist *events = nullptr;
    calendar_lookup(zov::browserui::sharedCalendar(), &day, &events);
    struct Section {
        const char *kind, *header, *colour;
    };
    // The order here is the order in the menu. An event whose kind matches none of these rows is
    // not listed, so a new kind needs a row of its own. A null colour gives white items.
    static const Section sections[] = {{"completed_lesson", "Completed Lessons", "calendar_success"},
                                       {"lesson", "Lessons", nullptr},
                                       {"document", "Opened Documents", nullptr},
                                       {"project", "Opened Projects", nullptr},
                                       {"helpfile", "Opened Help Files", nullptr}};
    auto built = std::make_unique<juce::PopupMenu>();
    const juce::Colour header = jucecolour("calendar_menu_header");
    // Counted across the sections and raised before use, so the first item is 1. JUCE keeps 0 for
    // a menu dismissed without a choice.
    long number = 0;
    // The day's list is walked once per section, which groups the events by kind and keeps the
    // list's order within a group. Lesson A, document B, lesson C become Lessons with A as 1 and C
    // as 2, then Opened Documents with B as 3.
    for (const Section &s : sections) {
        bool headed = false;
        for (t_llelem *node = events ? events->head : nullptr; node; node = node->next) {
            auto *e = static_cast<t_datedevent *>(node->thing);
            if (!datedevent_matchkind(e, sym(s.kind)))
                continue;
            // The header waits for the first match, so a section without events leaves no empty
            // heading.
            if (!headed) {
                juce::PopupMenu::Item item(juce::String::fromUTF8(str_tr(s.header)));
                // A header takes no number and no table entry, so it cannot be confused with a
                // file.
                item.isSectionHeader = true;
                item.isEnabled = false;
                item.colour = header;
                built->addItem(std::move(item));
                headed = true;
            }
            juce::PopupMenu::Item item(juce::String::fromUTF8(e->name ? string_getptr(e->name) : ""));
            item.itemID = static_cast<int>(++number);
            item.colour = s.colour ? jucecolour(s.colour) : juce::Colours::white;
            built->addItem(std::move(item));
            (*x->menuitems)[number] = {e->path ? string_getptr(e->path) : "", e->type};
        }
    }
    // Ownership passes to the caller only when there is at least one item; otherwise the empty
    // menu is freed on return.
    if (number > 0)
        *menu = built.release();
}

/* The chosen document, opened once the popup has gone. The popup holds the toolkit's modal
   state: while it is up, any window of ours that the window manager or the server gives the
   keyboard hands it straight back to the popup, so the document would open or come forward
   behind it and never take the keyboard. Leaving the popup for a document is what a click on
   that document's window does: it closes the popup. The path and type travel as atoms, since
   the popup (and its table of menu items) is gone by the time the document opens. */
void openChosenLater(CalendarWindow *, t_symbol *path, short argc, t_atom *argv)
{
    // The message symbol carries the path, the first atom the popup's address and the second the
    // file type. Anything of another shape is dropped before the address is used.
    if (argc < 2 || atom_gettype(argv) != ATOM_OBJECT || atom_gettype(argv + 1) != ATOM_SYMBOL || !path)
        return;
    // The address may be out of date by now, so it goes through isOpen before anything reads from
    // it.
    auto *popup = reinterpret_cast<CalendarWindow *>(atom_getobj(argv));
    if (isOpen(popup, g_openCalendars))
        closeCalendar(popup);
    short folder = 0;
    char file[MAX_PATH_CHARS];
    // Splits the absolute path into folder and file name, the form both the search for an open
    // window and the opening call take. A non-zero result means it could not be split, and nothing
    // is opened.
    if (path_frompathname(path->s_name, &folder, file) != 0)
        return;
    // A document already open comes to the front rather than opening a second copy of it.
    if (void *open = loader_findtoplevelwindow(file, folder)) {
        object_method(open, sym("front"));
        return;
    }
    recent_openfile(file, folder, zov::browserui::typeCode(atom_getsym(argv + 1)));
}

void calendarwindow_menuresult(CalendarWindow *x, t_atom_long number)
{
    // A number that is not in the table, such as 0 for a dismissed menu, is ignored and leaves the
    // popup open.
    auto found = x->menuitems->find(static_cast<long>(number));
    if (found == x->menuitems->end())
        return;
    const MenuEntry &entry = found->second;
    // The length must stay below MAX_PATH_CHARS, leaving room for the terminator, because
    // openChosenLater splits the path into a buffer of that size.
    if (entry.path.empty() || entry.path.size() >= MAX_PATH_CHARS)
        return;
    // The menu's own box is still handling the choice: the popup closes after it.
    t_atom args[2];
    atom_setobj(args, &x->ob);
    // A null type travels as the empty symbol, since openChosenLater insists on a symbol atom and
    // would otherwise not open the file.
    atom_setsym(args + 1, entry.type ? entry.type : sym(""));
    // Deferred with a null receiver, because the call itself frees the popup and carries on
    // afterwards to open the file.
    defer_low(nullptr, zov::asMethod(&openChosenLater), sym(entry.path.c_str()), 2, args);
}

void calendarwindow_clickscreen_mousedown(CalendarWindow *x, t_object *screen)
{
    // The half is negative when the clicked screen is not part of the switch. Otherwise it is 0
    // for the grid and 1 for the stream, the same numbering as g_viewType, so the two compare
    // directly.
    const int half = zov::browserui::viewSwitchHalf(x->views, screen);
    if (half < 0 || half == g_viewType)
        return;
    g_viewType = static_cast<char>(half);
    applyViewType(x);
}

void *calendarwindow_alloc() { return calendarwindow_new(); }

/* ---------------------------------------------------------------- the template popup */

void templatewindow_free(TemplateWindow *x) { tearDown(x, g_openTemplates); }

void closeTemplateLater(TemplateWindow *x, t_symbol *, short, t_atom *)
{
    if (isOpen(x, g_openTemplates) && !x->closing)
        object_free(x);
}

t_zov_err templatewindow_notify(TemplateWindow *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (x->closing)
        return 0;
    // Sent by the watched name box with the text as a symbol. Missing data becomes the empty
    // symbol, so templatename stays non-null for saving.
    if (msg == sym("searchtext")) {
        x->templatename = data ? static_cast<t_symbol *>(data) : sym("");
    } else if (msg == sym("modified") && sender == x->toggle) {
        long ac = 0;
        t_atom *av = nullptr;
        // The call hands back an atom array that this code must release. The free below stands
        // outside the success test so that an array returned with an error or a zero count is
        // released too.
        if (object_getvalueof(x->toggle, &ac, &av) == ZOV_ERR_NONE && av && ac > 0)
            x->makedefault = atom_getlong(av) ? 1 : 0;
        if (av)
            sysmem_freeptr(av);
    } else {
        // The answer can be ignored because nothing after this reads x, which may have been freed.
        goneWithPart(x, msg, sender);
    }
    return 0;
}

void templatewindow_clickinscreen(TemplateWindow *x)
{
    if (!x->closing)
        defer_low(x, zov::asMethod(&closeTemplateLater), nullptr, 0, nullptr);
}

// A click on one of the popup's click screens closes it, and one on the Save screen saves first.
// Saving happens at once, while the name, the default flag and the owner are still there; closing
// is deferred because the clicked screen is still handling the event.
void templatewindow_clickscreen_mouseup(TemplateWindow *x, t_object *screen)
{
    if (x->closing)
        return;
    if (screen == x->savescreen && x->ownerview) {
        // A local copy, since the call takes the symbol's address; a write through it would not
        // reach the window's own field.
        t_symbol *name = x->templatename;
        templates_savepatcher(reinterpret_cast<t_jpatcher *>(patcherview_get_patcher(x->ownerview)), &name,
                              x->makedefault);
    }
    defer_low(x, zov::asMethod(&closeTemplateLater), nullptr, 0, nullptr);
}

void *templatewindow_alloc() { return saveastemplatewindow_new(); }

// Whether the popup opened is reported through rv alone; the return value is no error either way.
// The result atom is optional, and saveAsTemplateMessage passes null for it.
t_zov_err saveAsTemplateCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *rv)
{
    const bool shown = zov::browserui::showSaveAsTemplate(view);
    if (rv)
        atom_setlong(rv, shown ? 1 : 0);
    return ZOV_ERR_NONE;
}

long saveAsTemplateEnabled(t_object *view, t_symbol *) { return patcherview_get_patcher(view) ? 1 : 0; }

/* The menu sends the command's name as a plain message. */
void saveAsTemplateMessage(t_object *view, t_symbol *s, long argc, t_atom *argv)
{
    saveAsTemplateCommand(view, s, argc, argv, nullptr);
}

// Follows openCalendar's steps and its contract: false leaves a window outside the table for the
// caller to free.
bool openTemplate(TemplateWindow *x, t_object *owner)
{
    x->ownerview = owner;
    t_rect r{};
    patcherview_get_rect(owner, &r);
    const t_jrgba bg = interfaceColour("browser_background");
    x->patcher = zov::browserui::newLockedPatcher(dictionary_sprintf(
        "@defrect %.6f %.6f 240 96 @title %s @bgcolor %.6f %.6f %.6f %.6f @presentation 0 @toolbarvisible 0 "
        "@noedit 1",
        r.x + r.width - 240, r.y + 35, mayquote(str_tr("Save As Template")), bg.red, bg.green, bg.blue, bg.alpha));
    if (!x->patcher)
        return false;
    object_attr_setchar(x->patcher, sym("enablehscroll"), 0);
    object_attr_setchar(x->patcher, sym("enablevscroll"), 0);
    watch(&x->ob, x->patcher);
    x->popupview = popupViewFor(x->patcher, owner, &x->ob,
                                "@followownerview 1 @bordercolor 0.85 0.85 0.85 1.0 @borderthickness 0 "
                                "@bordercornersize 0 @candragbackground 0 @toolbaroffset 0 @animationtime 200 "
                                "@positioninsidetoolbar 1 @followedges 6 ");
    t_object *p = x->patcher;
    t_object *name = newobject_sprintf(p, "@zovclass %s @patching_rect 10 10 220 22 @fontsize 12 @emptytext %s",
                                       zov::browserui::browserBoxClass("searchentry"),
                                       mayquote(str_tr("Template Name")));
    x->toggle = newobject_sprintf(p, "@zovclass %s @patching_rect 10 40 20 20 @itemtype 1 @size 1",
                                  zov::browserui::browserBoxClass("radiogroup"));
    newobject_sprintf(p, "@zovclass %s @patching_rect 32 40 150 20 @fontsize 11 @text %s @textcolor 1 1 1 1",
                      zov::browserui::browserBoxClass("comment"), mayquote(str_tr("Make Default")));
    // The label lies over the click screen that answers Save, and a label taking clicks would
    // keep them from it.
    newobject_sprintf(p,
                      "@zovclass %s @patching_rect 170 66 60 22 @fontsize 12 @text %s @textcolor 1 1 1 1 "
                      "@ignoreclick 1",
                      zov::browserui::browserBoxClass("comment"), mayquote(str_tr("Save")));
    // Spans 160 to 230 across and 64 to 90 down, which covers the whole label at 170 to 230 and 66
    // to 88. Move the two together, or clicks on the word will miss the screen.
    x->savescreen = clickScreenBox(p, &x->ob);
    zov::browserui::placeBox(x->savescreen, {160, 64, 70, 26});
    // The name box and the toggle report changes only to their watchers. Without these two calls
    // the popup would save with an empty name and the default flag off, whatever was entered.
    watch(&x->ob, name);
    watch(&x->ob, x->toggle);
    if (x->popupview) {
        object_attr_setchar(x->popupview, sym("visible"), 1);
        watch(&x->ob, x->popupview);
    }
    watch(&x->ob, owner);
    g_openTemplates[owner] = x;
    object_method(rootViewOf(owner), sym("addclickscreen"), &x->ob, reinterpret_cast<void *>(0L),
                  reinterpret_cast<void *>(0L), reinterpret_cast<void *>(1L), reinterpret_cast<void *>(0L));
    return true;
}

} // namespace

extern "C" {

// Can be called again without harm, as a class already made is skipped. It has to run before a
// popup is asked for: until then both constructors answer null.
void calendarwindow_initclasses(void)
{
    if (!g_calendarWindowClass) {
        t_class *c = class_new("calendarwindow", zov::asMethod(&calendarwindow_alloc),
                               zov::asMethod(&calendarwindow_free), sizeof(CalendarWindow), nullptr, 0);
        class_addmethod(c, zov::asMethod(&calendarwindow_notify), "notify", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&calendarwindow_clickinscreen), "clickinscreen", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&calendarwindow_getdaystate), "getdaystate", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&calendarwindow_calendarmenu), "calendarmenu", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&calendarwindow_menuresult), "menuresult", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&calendarwindow_clickscreen_mousedown), "clickscreen_mousedown",
                        ATOM_NOTCALLABLE, 0);
        class_register(sym("box"), c);
        g_calendarWindowClass = c;
    }
    if (!g_templateWindowClass) {
        t_class *c = class_new("saveastemplatewindow", zov::asMethod(&templatewindow_alloc),
                               zov::asMethod(&templatewindow_free), sizeof(TemplateWindow), nullptr, 0);
        class_addmethod(c, zov::asMethod(&templatewindow_notify), "notify", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&templatewindow_clickinscreen), "clickinscreen", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&templatewindow_clickscreen_mouseup), "clickscreen_mouseup",
                        ATOM_NOTCALLABLE, 0);
        class_register(sym("box"), c);
        g_templateWindowClass = c;
    }
}

t_object *calendarwindow_new(void)
{
    if (!g_calendarWindowClass)
        return nullptr;
    auto *x = static_cast<CalendarWindow *>(object_alloc(g_calendarWindowClass));
    if (!x)
        return nullptr;
    // The pointers must be null before the window can be freed, because tearDown tests them to
    // decide what to detach and free.
    x->patcher = x->popupview = x->ownerview = x->grid = x->stream = nullptr;
    x->views = {};
    x->menuitems = new std::map<long, MenuEntry>();
    x->closing = 0;
    return &x->ob;
}

// Works as a toggle: 1 when a popup was opened, 0 when the one already open for this view was
// closed, -1 when the view is null or no longer live or the popup could not be made.
long calendarwindow_show(t_object *view)
{
    if (!view || !zov::live_object_contains(view))
        return -1;
    auto open = g_openCalendars.find(view);
    if (open != g_openCalendars.end()) {
        closeCalendar(open->second);
        return 0;
    }
    auto *x = reinterpret_cast<CalendarWindow *>(calendarwindow_new());
    if (!x)
        return -1;
    if (!openCalendar(x, view)) {
        object_free(x);
        return -1;
    }
    return 1;
}

long calendarwindow_isshowing(t_object *view) { return g_openCalendars.count(view) ? 1 : 0; }

t_object *saveastemplatewindow_new(void)
{
    if (!g_templateWindowClass)
        return nullptr;
    auto *x = static_cast<TemplateWindow *>(object_alloc(g_templateWindowClass));
    if (!x)
        return nullptr;
    x->patcher = x->popupview = x->ownerview = x->savescreen = x->toggle = nullptr;
    x->templatename = sym("");
    x->makedefault = 0;
    x->closing = 0;
    return &x->ob;
}

} // extern "C"

namespace zov::browserui {

// Does nothing if the patcherview class is not registered yet, so it must be called after that
// class exists.
void addSaveAsTemplateCommand()
{
    if (t_class *view = class_findbyname(sym("nobox"), sym("patcherview"))) {
        class_addcommand(view, zov::asMethod(&saveAsTemplateCommand), zov::asMethod(&saveAsTemplateEnabled), nullptr,
                         "saveastemplate");
        class_addmethod(view, zov::asMethod(&saveAsTemplateMessage), "saveastemplate", ATOM_VARLIST, 0);
    }
}

bool showSaveAsTemplate(t_object *view)
{
    if (!view || !zov::live_object_contains(view))
        return false;
    // Asking again replaces the open popup rather than closing it as the calendar does. The old
    // one is freed first: its teardown removes the root view's click screen and its table entry,
    // and run later it would take away the new popup's click screen.
    auto open = g_openTemplates.find(view);
    if (open != g_openTemplates.end())
        object_free(open->second);
    auto *x = reinterpret_cast<TemplateWindow *>(saveastemplatewindow_new());
    if (!x)
        return false;
    if (!openTemplate(x, view)) {
        object_free(x);
        return false;
    }
    return true;
}

bool saveAsTemplateIsShowing(t_object *view) { return g_openTemplates.count(view) != 0; }

char calendarViewType() { return g_viewType; }

} // namespace zov::browserui
