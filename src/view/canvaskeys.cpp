/* The canvas keyboard. The content component has the focus and hands every key here. In an
   unlocked view keys edit: Tab empties the selection, arrows nudge the selected boxes (one
   unit, or the grid when exactly one of "gridsnap" and Shift is on) as a move gesture of its
   own, Delete and Backspace delete the selection, Return (or, with "autoboxedit_patching",
   any key) edits the one selected box, Option with an arrow walks between boxes and their
   cords, Command with an arrow selects the next box that way (the first box when none is
   selected), the Help key asks for the selected box's help or the documentation, Escape
   removes the inspector button, and any other key runs the application's key command for its
   character (a method of the view, at the mouse). Keys editing does not use, and every key of
   a locked view, go to the view's key delegate and to the key objects.

   The key objects hear one key-down per physical key: a process-wide list keeps each key
   whose key-down was sent until its key-up is, whichever canvas sees the release. */
#include <algorithm>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "editing/controller.h"
#include "kernel/dispatch.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/patcherlinequeries.h"
#include "patcher/nextbox.h"
#include "view/boxcomponent.h"
#include "view/canvaskeys.h"
#include "view/gestureinput.h"
#include "view/keycodes.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patchlinecomponent.h"
#include "view/viewpreferences.h"

namespace zov::view {

namespace {

using KeyFn = long (*)(void *, t_object *, long, long, long);
/* A key command's view method: the argument count, the arguments, the point in canvas units. */
using KeyCommandFn = void (*)(void *, long, t_atom *, double, double);

KeyObjectSeams g_keySeams;
/* Oldest first (message thread). */
std::vector<juce::KeyPress> s_current_keys_down;

bool isArrow(const juce::KeyPress &k)
{
    const int c = k.getKeyCode();
    return c == juce::KeyPress::upKey || c == juce::KeyPress::downKey || c == juce::KeyPress::leftKey ||
           c == juce::KeyPress::rightKey;
}

/* H and Z pass while cords are being made and while the mouse is down. */
bool isHZ(const juce::KeyPress &k)
{
    const juce::juce_wchar c = k.getTextCharacter();
    return c == 'H' || c == 'Z' || c == 'h' || c == 'z';
}

void sendKeyUp(const juce::KeyPress &k)
{
    if (g_keySeams.keyUp)
        g_keySeams.keyUp(zov_character_from_juce_keypress(k), k.getNativeKeyCode(),
                         zov_modifiers_from_juce_keypress(k, false), zov_keycode_from_juce_keycode(k.getKeyCode()));
}

/* A Mac keyboard's Help key sends the Insert key's usage, and PC keyboards have Insert in its
   place: on this system Insert is the Help key. */
bool isHelpKey(const juce::KeyPress &k) { return k.getKeyCode() == juce::KeyPress::insertKey; }

/* Up 1, down 2, left 3, right 4: the directions of jpatcher_findnextbox. */
long directionOf(int code)
{
    return code == juce::KeyPress::upKey ? 1 : code == juce::KeyPress::downKey ? 2 : code == juce::KeyPress::leftKey ? 3 : 4;
}

bool nestedInCanvas(const juce::Component *c)
{
    return c->findParentComponentOfClass<PatcherComponent>() != nullptr;
}

/* The application's key-command record for a character under "patcher", or null. */
t_atom *keyCommandRecord(t_object *app, juce::juce_wchar character)
{
    t_atom asked[2];
    atom_setsym(asked, gensym("patcher"));
    atom_setsym(asked + 1, gensym(juce::String::charToString(character).toRawUTF8()));
    t_atom rv;
    atom_setsym(&rv, gensym(""));
    static t_symbol *const lookupcommand = gensym("lookupcommand");
    if (!zgetfn(app, lookupcommand))
        return nullptr;
    object_method_typed(app, lookupcommand, 2, asked, &rv);
    return atom_gettype(&rv) == ATOM_OBJECT ? static_cast<t_atom *>(atom_getobj(&rv)) : nullptr;
}

t_symbol *methodOf(const t_atom *record)
{
    return record && atom_gettype(record + 2) == ATOM_SYMBOL ? atom_getsym(record + 2) : nullptr;
}

/* The record of the character, else of its other case (ASCII letters have one) when there is
   none or it is unusable ("?"). */
t_atom *keyCommandFor(t_object *app, juce::juce_wchar c)
{
    t_atom *record = keyCommandRecord(app, c);
    if (record && methodOf(record) != gensym("?"))
        return record;
    juce::juce_wchar other = c;
    if (c < 128) {
        other = static_cast<juce::juce_wchar>(char_tolower(static_cast<int>(c)));
        if (other == c)
            other = static_cast<juce::juce_wchar>(char_toupper(static_cast<int>(c)));
    }
    return other != c ? keyCommandRecord(app, other) : record;
}

} // namespace

void setKeyObjectSeams(const KeyObjectSeams &seams) { g_keySeams = seams; }

int heldKeyCount() { return static_cast<int>(s_current_keys_down.size()); }

void PatcherComponent::grabCanvasFocus()
{
    if (content)
        content->grabKeyboardFocus();
    else
        juce::Component::grabKeyboardFocus();
}

void PatcherComponent::focusGained(juce::Component::FocusChangeType)
{
    if (content)
        content->grabKeyboardFocus();
}

bool PatcherComponent::sendKeyMessageToObject(t_object *target, const juce::KeyPress &key, t_symbol *message)
{
    // The direct lookup never answers null: whether the method exists is zgetfn's answer.
    if (!target || !zgetfn(target, message))
        return false;
    method m = object_method_direct_getmethod(target, message);
    void *receiver = object_method_direct_getobject(target, message);
    const long r = reinterpret_cast<KeyFn>(reinterpret_cast<void (*)()>(m))(
        receiver, view, zov_keycode_from_juce_keycode(key.getKeyCode()),
        zov_modifiers_from_juce_keypress(key, key.isKeyRepeat()), zov_character_from_juce_keypress(key));
    return r != 0;
}

void PatcherComponent::freeInspectorButtonIfSafe()
{
    delete inspectorButton.getComponent();
    inspectorButton = nullptr;
}

void PatcherComponent::deleteSelection()
{
    t_object *controller = editingControllerOf(patcher);
    long nb = 0, nc = 0;
    t_atom *boxes = selectedBoxes.getSelectedObjects(nb);
    t_atom *lines = selectedLines.getSelectedObjects(nc);
    const bool both = nb > 0 && nc > 0;
    if (controller && both)
        jpatchercontroller_begintransaction_localized(controller, gensym("delete"));
    if (controller && nb > 0)
        jpatchercontroller_removeobjects(controller, nb, boxes);
    if (controller && nc > 0)
        jpatchercontroller_removelines(controller, nc, lines);
    if (controller && both)
        jpatchercontroller_endtransaction(controller);
    sysmem_freeptr(boxes);
    sysmem_freeptr(lines);
}

namespace {

double leftmostX(t_object *cord)
{
    double sx = 0, sy = 0, ex = 0, ey = 0;
    jpatchline_get_startpoint(cord, &sx, &sy);
    jpatchline_get_endpoint(cord, &ex, &ey);
    return std::min(sx, ex);
}

/* The cords arriving at (incoming) or leaving the box. */
std::vector<t_object *> cordsOf(t_object *patcher, t_object *box, bool incoming)
{
    t_atom a = zov::objectAtom(box);
    long n = 0;
    t_atom *found = nullptr;
    auto *p = reinterpret_cast<t_jpatcher *>(patcher);
    (incoming ? jpatcher_getinletlines : jpatcher_getoutletlines)(p, 1, &a, &n, &found);
    std::vector<t_object *> cords;
    for (long i = 0; i < n && found; ++i)
        cords.push_back(static_cast<t_object *>(atom_getobj(found + i)));
    sysmem_freeptr(found);
    return cords;
}

/* The order cords are walked in: left to right by the leftmost of their two ends. */
void sortCords(std::vector<t_object *> &cords)
{
    std::stable_sort(cords.begin(), cords.end(), [](t_object *a, t_object *b) { return leftmostX(a) < leftmostX(b); });
}

} // namespace

/* Command with an arrow: the box next to the first selected one that way (the patcher's first
   box when none is selected) becomes the selection and is scrolled into view. False when
   there is none. */
bool PatcherComponent::selectNextBox(long direction)
{
    long n = 0;
    t_atom *selected = selectedBoxes.getSelectedObjects(n);
    t_object *next = nullptr;
    if (n > 0)
        jpatcher_findnextbox(reinterpret_cast<t_jpatcher *>(patcher), view,
                             static_cast<t_object *>(atom_getobj(selected)), direction, 0, nullptr, &next);
    else
        next = jpatcher_get_firstobject(patcher);
    sysmem_freeptr(selected);
    if (!next)
        return false;
    t_atom a = zov::objectAtom(next);
    selectedBoxes.setSelectedObjects(1, &a);
    scrollSelectedObjectsIntoView(true);
    return true;
}

/* The Help key: the help of the one selected box, through the view; otherwise the
   application's documentation. */
void PatcherComponent::askForHelp(int selectedCount)
{
    // Both take their arguments as a list: a typed call with none.
    if (selectedCount == 1) {
        if (view)
            object_method_typed(view, gensym("help"), 0, nullptr, nullptr);
    } else if (t_object *app = applicationObject()) {
        object_method_typed(app, gensym("docintro"), 0, nullptr, nullptr);
    }
}

bool PatcherComponent::runKeyCommand(const juce::KeyPress &key)
{
    t_object *app = applicationObject();
    const auto character = static_cast<juce::juce_wchar>(zov_character_from_juce_keypress(key));
    if (!app || !view || !g_keySeams.keyCommandEnabled || character <= 0)
        return false;
    t_atom *record = keyCommandFor(app, character);
    t_symbol *m = methodOf(record);
    if (!m || m == gensym("nothing") || m == gensym("?"))
        return false;
    const juce::Point<int> world = getWorld()->getLocalPoint(nullptr, gestureMousePosition());
    double x = 0, y = 0;
    worldToCanvas(world.x, world.y, x, y);
    if (object_attr_getlong(view, gensym("gridsnap")))
        jpatcher_snappointtogrid(patcher, &x, &y);
    if (!g_keySeams.keyCommandEnabled(record, object_attr_getsym(patcher, gensym("classnamespace"))))
        return false;
    // Only a method of the view's own class made for direct calls takes this argument form.
    t_messlist *entry = zgetfn(view, m) ? zov::classRecord(object_class(view), m) : nullptr;
    if (!entry || entry->m_type[0] != ATOM_NOTCALLABLE)
        return false;
    method fn = object_method_direct_getmethod(view, m);
    reinterpret_cast<KeyCommandFn>(reinterpret_cast<void (*)()>(fn))(object_method_direct_getobject(view, m),
                                                                     static_cast<long>(atom_getlong(record)),
                                                                     record + 3, x, y);
    return true;
}

/* Option with an arrow walks the cords: from one box to its first incoming (Up) or outgoing
   (Down) cord, from one cord to its source (Up) or destination (Down) box, or to its neighbour
   among the source's outgoing and the destination's incoming cords (Left, Right). False when
   neither one box nor one cord is selected. */
bool PatcherComponent::walkCords(int code)
{
    const bool up = code == juce::KeyPress::upKey, down = code == juce::KeyPress::downKey;
    if (selectedBoxes.getNumSelected() == 1) {
        t_object *box = selectedBoxes.getSelectedItem(0)->getObject();
        std::vector<t_object *> cords;
        if (up || down)
            cords = cordsOf(patcher, box, up);
        sortCords(cords);
        if (PatchlineComponent *c = cords.empty() ? nullptr : lineComponentFromLine(cords.front())) {
            selectedBoxes.deselectAll();
            selectedLines.selectOnly(c);
        }
        return true;
    }
    if (selectedLines.getNumSelected() != 1)
        return false;
    t_object *cord = selectedLines.getSelectedItem(0)->getObject();
    if (up || down) {
        if (BoxComponent *b = boxComponentFromBox(up ? jpatchline_get_box1(cord) : jpatchline_get_box2(cord))) {
            selectedLines.deselectAll();
            selectedBoxes.selectOnly(b);
        }
        return true;
    }
    std::vector<t_object *> cords = cordsOf(patcher, jpatchline_get_box1(cord), false);
    for (t_object *c : cordsOf(patcher, jpatchline_get_box2(cord), true))
        if (std::find(cords.begin(), cords.end(), c) == cords.end())
            cords.push_back(c);
    sortCords(cords);
    const auto at = std::find(cords.begin(), cords.end(), cord);
    if (at == cords.end())
        return true;
    const long p = at - cords.begin() + (code == juce::KeyPress::leftKey ? -1 : 1);
    const long held = std::clamp(p, 0L, static_cast<long>(cords.size()) - 1);
    if (PatchlineComponent *c = lineComponentFromLine(cords[static_cast<size_t>(held)]))
        selectedLines.selectOnly(c);
    return true;
}

bool PatcherComponent::keyPressedFromContentComponent(const juce::KeyPress &key)
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    const int nb = selectedBoxes.getNumSelected(), nc = selectedLines.getNumSelected();
    juce::Desktop::getInstance().getMainMouseSource().hideCursor();
    const juce::ModifierKeys mods = key.getModifiers();
    const int code = key.getKeyCode();
    const bool tracing = zov::trace::inTraceLoop();

    // Cords being made take every key but H and Z; Escape abandons them.
    if (hasPendingLines() && key.isKeyCode(juce::KeyPress::escapeKey)) {
        abandonPendingLine(true);
        return true;
    }
    if (hasPendingLines() && !isHZ(key))
        return true;
    bool handled = false;
    bool delegate = getLocked() || (mouseIsDown && !isHZ(key));
    if (!delegate && commandHeld(mods))
        return isArrow(key) && selectNextBox(directionOf(code));
    if (!delegate && optionHeld(mods) && !getPresentation() && isArrow(key) && walkCords(code))
        return true;
    if (!delegate && code == juce::KeyPress::tabKey) {
        selectedBoxes.deselectAll();
        selectedLines.deselectAll();
        grabCanvasFocus();
        return true;
    }
    if (!delegate) {
        const bool snap = view && object_attr_getlong(view, gensym("gridsnap"));
        double gx = 1, gy = 1;
        if (snap != mods.isShiftDown())
            jpatcher_get_gridsize(patcher, &gx, &gy);
        if (nb > 0 && !movingBoxes && isArrow(key)) {
            const double dx = code == juce::KeyPress::leftKey ? -gx : code == juce::KeyPress::rightKey ? gx : 0;
            const double dy = code == juce::KeyPress::upKey ? -gy : code == juce::KeyPress::downKey ? gy : 0;
            beginMoveSelectedBoxes(false);
            moveBoxes(dx, dy);
            endMoveBoxes();
            handled = true;
        } else if ((nb > 0 || nc > 0) &&
                   (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)) {
            handled = true;
            if (!tracing)
                deleteSelection();
        }
        if (!handled && isHelpKey(key)) {
            askForHelp(nb);
            handled = true;
        }
        if (!self)
            return true;
        const bool edits = preferenceOn("autoboxedit_patching") ? code != juce::KeyPress::escapeKey
                                                                 : code == juce::KeyPress::returnKey;
        if (!handled && nb == 1 && nc == 0 && edits && !commandHeld(mods) && !optionHeld(mods) && !tracing) {
            auto *c = static_cast<BoxComponent *>(selectedBoxes.getSelectedItem(0));
            if (c && c->beginEdit(&key)) {
                if (self)
                    selectedBoxes.deselectAll();
                handled = true;
            }
        }
        if (!self)
            return true;
        if (!handled && code == juce::KeyPress::escapeKey && inspectorButton) {
            freeInspectorButtonIfSafe();
            handled = true;
        }
        if (!handled && !key.isKeyRepeat()) {
            handled = runKeyCommand(key);
            if (!self)
                return true;
        }
    }
    if (!handled) {
        if (t_object *d = view ? object_attr_getobj(view, gensym("keydelegate")) : nullptr)
            handled = sendKeyMessageToObject(d, key, gensym("key"));
        if (!self)
            return true;
    }
    if (!tracing && !nestedInCanvas(this)) {
        bool repeatOfHeld = false;
        for (size_t i = s_current_keys_down.size(); i-- > 0;) {
            if (s_current_keys_down[i].getKeyCode() != code)
                continue;
            repeatOfHeld = key.isKeyRepeat();
            if (!repeatOfHeld) {
                // A second press of a held key: the earlier press is released first.
                const juce::KeyPress earlier = s_current_keys_down[i];
                s_current_keys_down.erase(s_current_keys_down.begin() + static_cast<long>(i));
                sendKeyUp(earlier);
            }
            break;
        }
        if (!repeatOfHeld) {
            if (g_keySeams.keyDown)
                g_keySeams.keyDown(zov_character_from_juce_keypress(key), key.getNativeKeyCode(),
                                   zov_modifiers_from_juce_keypress(key, false), zov_keycode_from_juce_keycode(code));
            s_current_keys_down.push_back(key);
        }
    }
    if (!handled && code == juce::KeyPress::escapeKey && self && view)
        object_method(view, gensym("finddoneclicked"));
    return handled;
}

bool PatcherComponent::keyStateChangedFromContentComponent(bool)
{
    juce::Component::SafePointer<PatcherComponent> self(this);
    for (size_t i = s_current_keys_down.size(); i-- > 0;) {
        if (i >= s_current_keys_down.size())
            continue;  // a key-up trimmed the list meanwhile
        const juce::KeyPress k = s_current_keys_down[i];
        if (juce::KeyPress::isKeyCurrentlyDown(k.getKeyCode()) || k.isCurrentlyDown())
            continue;
        s_current_keys_down.erase(s_current_keys_down.begin() + static_cast<long>(i));
        sendKeyUp(k);
        if (!self)
            return false;
        if (t_object *d = view ? object_attr_getobj(view, gensym("keydelegate")) : nullptr)
            sendKeyMessageToObject(d, k, gensym("keyup"));
        if (!self)
            return false;
    }
    return false;
}

} // namespace zov::view
