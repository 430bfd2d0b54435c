/*
 * Implements four toolbar controls: the patcher title, a miniature calendar, a search field and
 * the embed-snapshot check box. Each is a nobox object made for a toolbar item, paired with a juce
 * component that it builds when asked by "createcomponent". User actions go from component to
 * object as messages. For the title and the check box, changes elsewhere come back to the object
 * as notifications, and it then refreshes the component. The calendar gets its month data and its
 * window through a replaceable table of functions. registerToolbarItemClasses() must run before
 * objects are made, because they are allocated from the classes it stores.
 */
#include "window/toolbaritems.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "files/charset.h"
#include "graphics/jgraphics.h"
#include "kernel/datetime.h"
#include "kernel/seamdefaults.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "window/toolbarbutton.h"
#include "zov/atomaccessors.h"
#include "zov/dispatch.h"
#include "zov/objects.h"
#include "zov/patcher.h"
#include "zov/patcherview.h"
#include "zov/registration.h"

namespace zov::window {

namespace {

// A month of length 0 makes cellsFor() return no cells, so the calendar draws nothing until real
// functions are installed.
ToolbarCalendarCalls calendarDefaults()
{
    ToolbarCalendarCalls c;
    c.monthStart = [](long, long, long *first, long *length) {
        *first = 0;
        *length = 0;
    };
    c.show = [](t_object *) {};
    c.isShowing = [](t_object *) { return false; };
    c.todayIsSpecial = [] { return 0L; };
    return c;
}

ToolbarCalendarCalls &calendarCurrent()
{
    static ToolbarCalendarCalls calls = calendarDefaults();
    return calls;
}

/* The system font's name with its weight word replaced: "Lato Regular" → "Lato Light". A name
   without that word keeps it and takes the weight as a style instead. */
juce::Font toolbarItemsWeightedFont(const char *weight, float size)
{
    t_symbol *system = systemfontsym();
    juce::String name = system && system->s_name ? juce::String::fromUTF8(system->s_name) : juce::String();
    if (name.contains("Regular"))
        return juce::Font(name.replace("Regular", weight), size, juce::Font::plain);
    // juce's style flags have no light weight, so "Light" ends up plain here and only "Bold"
    // changes the style.
    juce::Font f(size, std::strcmp(weight, "Bold") == 0 ? juce::Font::bold : juce::Font::plain);
    if (name.isNotEmpty())
        f.setTypefaceName(name);
    return f;
}

// Without data the answer is null, which matches no attribute name in the notify methods.
t_symbol *toolbarItemsAttrName(void *data)
{
    return data ? static_cast<t_symbol *>(object_method(data, zov::sym("getname"))) : nullptr;
}

} // namespace

void setToolbarCalendarCalls(const ToolbarCalendarCalls &calls)
{
    // As a fresh set of defaults is used, a null member also undoes a function installed earlier.
    const ToolbarCalendarCalls d = calendarDefaults();
    ToolbarCalendarCalls s = calls;
    zov::keepDefaultWhenNull(s.monthStart, d.monthStart);
    zov::keepDefaultWhenNull(s.show, d.show);
    zov::keepDefaultWhenNull(s.isShowing, d.isShowing);
    zov::keepDefaultWhenNull(s.todayIsSpecial, d.todayIsSpecial);
    calendarCurrent() = s;
}

const ToolbarCalendarCalls &toolbarCalendarCalls() { return calendarCurrent(); }

/* ---------------------------------------------------------------- the title */

juce::Font ToolbarTitleComponent::boldFont() const { return toolbarItemsWeightedFont("Bold", 16.0f); }
juce::Font ToolbarTitleComponent::lightFont() const { return toolbarItemsWeightedFont("Light", 16.0f); }

// Read from the active view at each paint and not cached, so a repaint is enough to show a new
// title. Without a view or title it is empty.
juce::String ToolbarTitleComponent::currentTitle() const
{
    t_object *view = item_.getActivePatcherview();
    t_symbol *title = view ? object_attr_getsym(view, zov::sym("title")) : nullptr;
    return title && title->s_name ? juce::String::fromUTF8(title->s_name) : juce::String();
}

// Splits the title at its last space: "My Big Patch" becomes bold "My Big " and light "Patch", and
// a title without a space is all bold. The light part starts right after the bold text, 4 being
// the left margin paint() uses. It is dropped when it would start within 5 pixels of the right
// edge: at width 200, a bold part 100 wide puts it at 104, but one 192 wide gives 196, not below
// 195, and leaves it out.
ToolbarTitleComponent::Layout ToolbarTitleComponent::layoutFor(const juce::String &title, int width) const
{
    Layout l;
    const int space = title.lastIndexOfChar(' ');
    l.bold = space < 0 ? title : title.substring(0, space + 1);
    const float p = boldFont().getStringWidthFloat(l.bold) + 4.0f;
    if (space >= 0 && p < static_cast<float>(width - 5)) {
        l.light = title.substring(space + 1);
        l.lightX = p;
    }
    return l;
}

void ToolbarTitleComponent::paint(juce::Graphics &g)
{
    juce::Colour on = juce::Colours::white, off = juce::Colours::lightgrey;
    getEnabledColors(on, off);
    t_object *view = item_.getActivePatcherview();
    // The answer comes back as a pointer but is used as a flag: non-null means the view has the
    // focus.
    const bool focused = view && object_method(view, zov::sym("hasfocus")) != nullptr;
    g.setColour(focused ? on : off);
    const Layout l = layoutFor(currentTitle(), getWidth());
    g.setFont(boldFont());
    g.drawText(l.bold, 4, 0, getWidth() - 4, getHeight(), juce::Justification::centredLeft, true);
    // Empty for a title of one word, for one ending in a space, and when there was no room.
    if (l.light.isNotEmpty()) {
        g.setFont(lightFont());
        const int x = static_cast<int>(l.lightX);
        g.drawText(l.light, x, 0, getWidth() - x, getHeight(), juce::Justification::centredLeft, true);
    }
}

/* ---------------------------------------------------------------- the calendar */

std::vector<ToolbarCalendarComponent::Cell> ToolbarCalendarComponent::cellsFor(long firstWeekday, long length,
                                                                               long systemFirstWeekday) const
{
    // Places each day of a month in a grid of seven columns, counting on from the first day's
    // weekday. With first at 3, day 10 has index 3 + 10 - 1 = 12, so column 5 and row 1, at x0 +
    // 15 and y0 + 4. A weekday outside 0 to 6 or a length below 1 gives no cells.
    std::vector<Cell> cells;
    long first = firstWeekday;
    // With a system value of 2 the columns begin one weekday later, so the first day moves back by
    // one: 3 becomes 2, and 0 wraps round to 6.
    if (systemFirstWeekday == 2 && --first < 0)
        first = 6;
    if (first < 0 || first > 6 || length < 1)
        return cells;
    // The grid has at most six rows of seven, so the days may not run past 42 cells. A 31-day
    // month with first at 6 ends at index 36, in the sixth row.
    length = std::min(length, 42 - first);
    // Seven columns 3 apart and 2 wide span 20 pixels, so starting 10 left of the middle centres
    // them. Five rows 4 apart and 3 high span 19, which the 9 centres; a sixth row hangs below.
    const int x0 = getWidth() / 2 - 10, y0 = getHeight() / 2 - 9;
    for (long day = 1; day <= length; ++day) {
        const long index = first + day - 1;
        const int column = static_cast<int>(index % 7), row = static_cast<int>(index / 7);
        cells.push_back({static_cast<int>(day), {x0 + 3 * column, y0 + 4 * row, 2, 3}});
    }
    return cells;
}

std::vector<ToolbarCalendarComponent::Cell> ToolbarCalendarComponent::currentCells() const
{
    const juce::Time now = juce::Time::getCurrentTime();
    long first = 0, length = 0;
    // juce counts months from 0, so January is passed as 1. Both results start at 0, so a function
    // that writes nothing leads to an empty grid.
    toolbarCalendarCalls().monthStart(now.getYear(), now.getMonth() + 1, &first, &length);
    return cellsFor(first, length, sysdateformat_getfirstweekday());
}

void ToolbarCalendarComponent::paint(juce::Graphics &g)
{
    juce::Colour on = juce::Colours::white, off = juce::Colours::lightgrey, disabled = juce::Colours::grey;
    getEnabledColors(on, off);
    getDisabledColor(disabled);
    t_object *view = item_.getActivePatcherview();
    // The days take the on colour while the calendar is showing for the active view, which is why
    // mouseDown() repaints after a click.
    const juce::Colour days = toolbarCalendarCalls().isShowing(view) ? on : off;
    // Today's cell starts in the disabled colour. Values 1 and 2 look up another one, and any
    // other value leaves it as it is.
    juce::Colour today = disabled;
    const long special = toolbarCalendarCalls().todayIsSpecial();
    if (special == 1)
        jcolor_getjucecolor(zov::sym("lesson_step_circle"), today);
    else if (special == 2)
        jcolor_getjucecolor(zov::sym("calendar_success"), today);
    const int dayOfMonth = juce::Time::getCurrentTime().getDayOfMonth();
    for (const Cell &c : currentCells()) {
        g.setColour(c.day == dayOfMonth ? today : days);
        g.fillRect(c.bounds);
    }
}

void ToolbarCalendarComponent::mouseDown(const juce::MouseEvent &e)
{
    if (checkEditClick(e) || e.mods.isAltDown())
        return;
    // The message can open or close windows before it returns and take this component with it, so
    // the pointer is tested before the repaint.
    juce::Component::SafePointer<ToolbarCalendarComponent> alive(this);
    if (object_)
        object_method(object_, zov::sym("clicked"));
    if (alive)
        repaint();
}

/* ---------------------------------------------------------------- the search field */

ToolbarSearchBarComponent::ToolbarSearchBarComponent(PatcherToolbarItemComponent &item, t_object *object)
    : ToolbarControlComponent(item, object)
{
    field_.setHasClearButton(true);
    field_.setHasMagnifyingGlass(true);
    // Typing and Return arrive through this listener and lead to search().
    field_.getEditor()->addListener(this);
    field_.addClearableTextEditorListener(this);
    /* the caption shows over the field and its children as over the rest of the item */
    field_.addMouseListener(this, true);
    addAndMakeVisible(field_);
    // The field starts with its own colours, so they are set once here rather than waiting for the
    // first change of enablement.
    enablementChanged();
}

// field_ is a member, while the base destructor deletes the children it still finds, so the field
// is taken out of the child list here. The listeners are removed while both sides still exist.
ToolbarSearchBarComponent::~ToolbarSearchBarComponent()
{
    field_.getEditor()->removeListener(this);
    field_.removeMouseListener(this);
    removeChildComponent(&field_);
}

// A strip 22 high, centred by half its height: an item 30 high puts it at 4 to 26.
void ToolbarSearchBarComponent::resized() { field_.setBounds(0, getHeight() / 2 - 11, getWidth(), 22); }

// Replaces the base version, which only repaints. The field keeps its own copies of the colours,
// so they have to be handed over again whenever enablement changes. The magnifying glass takes the
// toolbar's background colour, as it is drawn on the light field.
void ToolbarSearchBarComponent::enablementChanged()
{
    juce::Colour on = juce::Colours::white, off = juce::Colours::white, background = juce::Colours::darkgrey;
    getEnabledColors(on, off);
    getBackgroundColor(background);
    field_.setBackgroundColour(off);
    field_.setMagnifyingGlassColour(background);
    repaint();
}

// Return passes true and searches in any case. Typing passes false and searches only if the active
// view has an owner: without one, searchPerform() opens a browser window, which would then happen
// at every keystroke.
void ToolbarSearchBarComponent::search(bool always)
{
    if (!object_)
        return;
    if (!always) {
        t_object *owner = nullptr;
        method fn = nullptr;
        object_method(object_, zov::sym("wantslivesearch"), &owner, &fn);
        if (!owner)
            return;
    }
    // The local string keeps the characters alive while the symbol is made from them.
    const std::string text = field_.getEditor()->getText().toStdString();
    object_method(object_, zov::sym("performsearch"), zov::sym(text.c_str()));
}

void ToolbarSearchBarComponent::textEditorTextChanged(juce::TextEditor &) { search(false); }
void ToolbarSearchBarComponent::textEditorReturnKeyPressed(juce::TextEditor &) { search(true); }
void ToolbarSearchBarComponent::clearButtonClicked(zov::toolkit::ClearableTextEditor *) {}

/* ---------------------------------------------------------------- the snapshot check box */

ToolbarEmbedsnapshotComponent::ToolbarEmbedsnapshotComponent(PatcherToolbarItemComponent &item, t_object *object)
    : ToolbarControlComponent(item, object)
{
    box_.setWantsKeyboardFocus(false);
    // With this set, the box has already flipped when onClick runs, so getToggleState() there
    // gives the new state and not the old one.
    box_.setClickingTogglesState(true);
    box_.setTriggeredOnMouseDown(true);
    box_.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    box_.setFont(toolbarItemsWeightedFont("Light", 14.0f));
    box_.onClick = [this] {
        if (object_)
            object_method(object_, zov::sym("setstate"), reinterpret_cast<void *>(box_.getToggleState() ? 1L : 0L));
    };
    addAndMakeVisible(box_);
}

void ToolbarEmbedsnapshotComponent::resized() { box_.setBounds(getLocalBounds().reduced(2)); }

/* ---------------------------------------------------------------- the classes */

namespace {

// patcher is set only after attaching succeeded, so titleFree detaches from just what was
// attached.
struct TitleObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarTitleComponent *component;
    t_object *patcher;
};

struct CalendarObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarCalendarComponent *component;
};

struct SearchObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarSearchBarComponent *component;
};

// view and owner are both attachments, or null when there is none. The owner is found through the
// view and can change while the view stays.
struct SnapshotObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarEmbedsnapshotComponent *component;
    t_object *view;
    t_object *owner;
};

// Null until registerToolbarItemClasses() has run. The "New" functions below allocate from these.
t_class *g_titleClass = nullptr, *g_calendarClass = nullptr, *g_searchClass = nullptr, *g_snapshotClass = nullptr;



void *titleNew(PatcherToolbarItemComponent *item, void *control)
{
    return toolbarControlAlloc<TitleObject>(g_titleClass, item, control);
}

void titleFree(TitleObject *x)
{
    if (x->patcher)
        object_detach_byptr(x, x->patcher);
}

// Attaching waits until the component exists, since a title change has nothing to repaint before
// that. The patcher watched is the one of the view active at this moment.
void titleCreateComponent(TitleObject *x, juce::Component **out)
{
    if (!toolbarControlMakeComponent<ToolbarTitleComponent>(x, out))
        return;
    t_object *view = x->item->getActivePatcherview();
    if (t_object *patcher = view ? patcherview_get_patcher(view) : nullptr) {
        if (object_attach_byptr_register(x, patcher, zov::sym("nobox")) == ZOV_ERR_NONE)
            x->patcher = patcher;
    }
}

// A repaint is enough, because paint() reads the title again. Other attributes and other senders
// are ignored.
void titleNotify(TitleObject *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg == zov::sym("attr_modified") && sender == x->patcher && toolbarItemsAttrName(data) == zov::sym("title") &&
        x->component)
        x->component->repaint();
}

void *calendarNew(PatcherToolbarItemComponent *item, void *control)
{
    return toolbarControlAlloc<CalendarObject>(g_calendarClass, item, control);
}

void calendarCreateComponent(CalendarObject *x, juce::Component **out)
{
    toolbarControlMakeComponent<ToolbarCalendarComponent>(x, out);
}

// Sent by the component's mouseDown(). The active view is looked up at each click, so the calendar
// opens for the view active then.
void calendarClicked(CalendarObject *x)
{
    toolbarCalendarCalls().show(x->item ? x->item->getActivePatcherview() : nullptr);
}

void *searchNew(PatcherToolbarItemComponent *item, void *control)
{
    return toolbarControlAlloc<SearchObject>(g_searchClass, item, control);
}

void searchCreateComponent(SearchObject *x, juce::Component **out)
{
    toolbarControlMakeComponent<ToolbarSearchBarComponent>(x, out);
}

/* The owner of the frame's view, and its "performsearch" method when it has one. */
void searchWantsLive(SearchObject *x, t_object **owner, method *fn)
{
    // Serves both the component's question and searchPerform(). Either result pointer may be null,
    // and each one given is always written, with null when there is no view or owner.
    t_object *view = x->item ? x->item->getActivePatcherview() : nullptr;
    t_object *o = view ? object_attr_getobj(view, zov::sym("owner")) : nullptr;
    if (owner)
        *owner = o;
    if (fn)
        *fn = o ? zgetfn(o, zov::sym("performsearch")) : nullptr;
}

// An owner with its own "performsearch" method gets the text directly. Otherwise the text is
// encoded into a "#search/" page name and a new browser object is made with it.
void searchPerform(SearchObject *x, t_symbol *text)
{
    const char *s = text && text->s_name ? text->s_name : "";
    t_object *owner = nullptr;
    method fn = nullptr;
    searchWantsLive(x, &owner, &fn);
    if (owner && fn) {
        // A null text is handed on as the empty symbol, so the owner's method does not get a null
        // pointer from here.
        fn(owner, text ? text : zov::sym(""));
        return;
    }
    // Percent-encoding makes at most three characters of one byte, and one more is needed for the
    // terminator: a two-byte text gets 7.
    std::string encoded(std::strlen(s) * 3 + 1, '\0');
    charset_urlencode(s, encoded.data());
    // Going through c_str() cuts the buffer at its terminator, so the unused zeros at the end do
    // not become part of the page name.
    const std::string page = "#search/" + std::string(encoded.c_str());
    t_atom a;
    atom_setsym(&a, zov::sym(page.c_str()));
    /* the browser window lives on its own */
    object_new_typed(zov::sym("nobox"), zov::sym("unibrowser"), 1, &a);
}

void *snapshotNew(PatcherToolbarItemComponent *item, void *control)
{
    return toolbarControlAlloc<SnapshotObject>(g_snapshotClass, item, control);
}

// Brings the box in line with the owner's state, or off without an owner.
void snapshotUpdate(SnapshotObject *x)
{
    if (!x->component)
        return;
    const bool on = x->owner && object_method(x->owner, zov::sym("getembedsnapshotstate")) != nullptr;
    // Sent without notification, because a click callback here would send "setstate" and write the
    // state straight back to the owner.
    x->component->getCheckBox().setToggleState(on, juce::dontSendNotification);
}

// Lets go of the old owner before looking up the view's present one. owner is cleared in between,
// so a missing owner or a failed attach leaves null and the box goes off.
void snapshotFollowOwner(SnapshotObject *x)
{
    if (x->owner)
        object_detach_byptr(x, x->owner);
    x->owner = nullptr;
    t_object *owner = x->view ? object_attr_getobj(x->view, zov::sym("owner")) : nullptr;
    if (owner && object_attach_byptr_register(x, owner, zov::sym("nobox")) == ZOV_ERR_NONE)
        x->owner = owner;
    snapshotUpdate(x);
}

void snapshotFree(SnapshotObject *x)
{
    if (x->owner)
        object_detach_byptr(x, x->owner);
    if (x->view)
        object_detach_byptr(x, x->view);
}

void snapshotCreateComponent(SnapshotObject *x, juce::Component **out)
{
    if (!toolbarControlMakeComponent<ToolbarEmbedsnapshotComponent>(x, out))
        return;
    // The view has to be stored first, because snapshotFollowOwner() finds the owner through it.
    t_object *view = x->item->getActivePatcherview();
    if (view && object_attach_byptr_register(x, view, zov::sym("nobox")) == ZOV_ERR_NONE)
        x->view = view;
    snapshotFollowOwner(x);
}

void snapshotNotify(SnapshotObject *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    // The extra null tests keep a null sender from matching a view or owner that is not set. A new
    // owner moves the attachment, while a state message only refreshes the box.
    if (sender == x->view && x->view && msg == zov::sym("attr_modified") &&
        toolbarItemsAttrName(data) == zov::sym("owner"))
        snapshotFollowOwner(x);
    else if (sender == x->owner && x->owner && msg == zov::sym("updateembedsnapshotstate"))
        snapshotUpdate(x);
    else if (sender == x->owner && x->owner && msg == zov::sym("free"))
        x->owner = nullptr;
}

// Reached from the box's onClick. The state travels as a pointer-sized argument, as the component
// sent it, and without an owner the click changes nothing but the box.
void snapshotSetState(SnapshotObject *x, long state)
{
    if (x->owner)
        object_method(x->owner, zov::sym("setembedsnapshotstate"), reinterpret_cast<void *>(state));
}

} // namespace

void registerToolbarItemClasses()
{
    // The classes are made on the first call only, so calling this again with the other
    // registrations does no harm.
    static std::once_flag once;
    std::call_once(once, [] {
        g_titleClass = toolbarControlClass("toolbartitle", zov::asMethod(&titleNew), zov::asMethod(&titleFree),
                                 sizeof(TitleObject),
                                 {{zov::asMethod(&titleCreateComponent), "createcomponent"},
                                  {zov::asMethod(&titleNotify), "notify"}});
        // This class and the search class have no free method, because their objects attach to
        // nothing. Giving one an attachment would call for a free method that detaches it, as the
        // title and snapshot classes have.
        g_calendarClass = toolbarControlClass("toolbarcalendar", zov::asMethod(&calendarNew), nullptr,
                                 sizeof(CalendarObject),
                                 {{zov::asMethod(&calendarCreateComponent), "createcomponent"},
                                  {zov::asMethod(&calendarClicked), "clicked"}});
        g_searchClass = toolbarControlClass("toolbarsearchbar", zov::asMethod(&searchNew), nullptr,
                                 sizeof(SearchObject),
                                 {{zov::asMethod(&searchCreateComponent), "createcomponent"},
                                  {zov::asMethod(&searchPerform), "performsearch"},
                                  {zov::asMethod(&searchWantsLive), "wantslivesearch"}});
        g_snapshotClass = toolbarControlClass("toolbarembedsnapshot", zov::asMethod(&snapshotNew), zov::asMethod(&snapshotFree),
                                 sizeof(SnapshotObject),
                                 {{zov::asMethod(&snapshotCreateComponent), "createcomponent"},
                                  {zov::asMethod(&snapshotNotify), "notify"},
                                  {zov::asMethod(&snapshotSetState), "setstate"}});
    });
}

} // namespace zov::window
