/*
 * Reacts to the mouse moving over a patcher canvas: it highlights ports, boxes and cords, shows
 * live values beside signal cords, and shows help at inlets and outlets. PatcherComponent passes
 * each hook to its listeners, which read what lies under the pointer from mouseNearComponent,
 * mouseNearIndex and mouseNearHitCode. Each listener remembers the component it acted on, so the
 * matching exit hook can undo the effect after the pointer has moved on. Timers delay the end of a
 * cord's highlight and the help bubble, and refresh the probe's reading. Before a cord goes away,
 * freeingLine must be called so that the highlight and the probe let go of it.
 */
#include "view/canvaslisteners.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "box/boxaccessors.h"
#include "box/boxassist.h"
#include "box/boxseams.h"
#include "box/jbox.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "patcher/patchlinegeometry.h"
#include "view/boxcomponent.h"
#include "view/gestureinput.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patchlinecomponent.h"
#include "view/snapping.h"
#include "view/viewpreferences.h"
#include "zov/atomformats.h"
#include "zov/datetime.h"
#include "zov/translationlookup.h"
#include "zov/jbox.h"

namespace zov::view {

// Returns newly allocated listeners. The tellListeners loops run from the back, so in this order
// the box highlighting hears a hook first and the assistance last.
std::vector<PatcherComponentListener *> makeStandardListeners(PatcherComponent *pc)
{
    return {new AssistancePatcherComponentListener(), new SizingPatcherComponentListener(pc),
            new SignalProbePatcherComponentListener(pc), new PatchlinePatcherComponentListener(pc),
            new BoxIOComponentListener()};
}

// Calls the hook from the last listener to the first. The bound is tested again before each call,
// so if a hook shrinks the list from five to three, index 3 is skipped and the walk goes on at 2.
void PatcherComponent::tellListeners(void (PatcherComponentListener::*hook)(PatcherComponent *))
{
    // A hook may make another hook run (a bubble shown moves the mouse over nothing): index
    // anew each time.
    for (size_t i = listeners.size(); i-- > 0;)
        if (i < listeners.size())
            (listeners[i]->*hook)(this);
}

void PatcherComponent::tellListeners(void (PatcherComponentListener::*hook)(PatcherComponent *, bool), bool interactive)
{
    for (size_t i = listeners.size(); i-- > 0;)
        if (i < listeners.size())
            (listeners[i]->*hook)(this, interactive);
}

// Same guarded walk as tellListeners, with the cord's component as an extra argument. Listeners
// compare it with the one they hold and ignore other cords.
void PatcherComponent::tellListenersFreeingLine(juce::Component *cordComponent)
{
    for (size_t i = listeners.size(); i-- > 0;)
        if (i < listeners.size())
            listeners[i]->freeingLine(this, cordComponent);
}

juce::Colour PatcherComponent::getAssistanceTextColor() { return juce::Colours::white; }

// Gives the cord's midpoints as one flat list x0, y0, x1, y1 and so on, so callers halve the size
// to count points. A null cord or a failed attribute read gives an empty list. The attribute call
// allocates the atoms, because argv goes in as null, and they are freed here once copied.
std::vector<double> cordMidpoints(t_object *cord)
{
    std::vector<double> out;
    long argc = 0;
    t_atom *argv = nullptr;
    if (cord && object_attr_getvalueof(cord, gensym("midpoints"), &argc, &argv) == ZOV_ERR_NONE && argv)
        for (long i = 0; i < argc; ++i)
            out.push_back(atom_getfloat(argv + i));
    sysmem_freeptr(argv);
    return out;
}

namespace {

// Null when nothing is near, when the component has been deleted, or when it isn't a box, so a
// caller needs only one test.
BoxComponent *hoveredBoxComponent(PatcherComponent *pc)
{
    return dynamic_cast<BoxComponent *>(pc->mouseNearComponent.getComponent());
}

PatchlineComponent *hoveredCordComponent(PatcherComponent *pc)
{
    return dynamic_cast<PatchlineComponent *>(pc->mouseNearComponent.getComponent());
}

bool commandHeldNow() { return commandHeld(gestureModifiers()); }

void clearClue() { box::boxServices().showClue(-1, "", ""); }

/* The cord's own message table: the probe messages take native arguments. */
void probeMessage(PatchlineComponent *c, const char *message, void *a = nullptr, void *b = nullptr, void *d = nullptr)
{
    // Arguments travel as untyped pointers: the address of a long for a result, or an integer cast
    // to a pointer. A double can't go this way, which is why "showprobe" is called through a typed
    // function pointer instead.
    if (c && c->cord)
        object_method(c->cord, gensym(message), a, b, d);
}

} // namespace

/* ---- inlets, outlets and boxes ---- */

void BoxIOComponentListener::mouseEnterOutletArea(PatcherComponent *pc)
{
    // The Command key suppresses a new highlight only. The exit hooks don't test it, so a
    // highlight made before the key went down is still removed.
    if (BoxComponent *b = hoveredBoxComponent(pc); b && !commandHeldNow())
        b->setHilitedInletOutlet(static_cast<int>(pc->mouseNearIndex), true);
}

void BoxIOComponentListener::mouseExitOutletArea(PatcherComponent *pc)
{
    // Index -1 means no port; the second argument picks outlets (true) or inlets (false), so
    // clearing one side leaves the other alone.
    if (BoxComponent *b = hoveredBoxComponent(pc))
        b->setHilitedInletOutlet(-1, true);
}

void BoxIOComponentListener::mouseEnterInletArea(PatcherComponent *pc)
{
    if (BoxComponent *b = hoveredBoxComponent(pc); b && !commandHeldNow())
        b->setHilitedInletOutlet(static_cast<int>(pc->mouseNearIndex), false);
}

void BoxIOComponentListener::mouseExitInletArea(PatcherComponent *pc)
{
    if (BoxComponent *b = hoveredBoxComponent(pc))
        b->setHilitedInletOutlet(-1, false);
}

void BoxIOComponentListener::mouseEnterBox(PatcherComponent *pc)
{
    BoxComponent *b = hoveredBoxComponent(pc);
    if (!b || commandHeldNow())
        return;
    // Entering a second box without an exit from the first would leave both marked, so the old one
    // is cleared here.
    if (BoxComponent *old = hoveredBox.getComponent(); old && old != b) {
        old->mouseOverBox = false;
        old->repaint();
    }
    b->mouseOverBox = true;
    b->repaint();
    hoveredBox = b;
}

void BoxIOComponentListener::mouseExitBox(PatcherComponent *)
{
    // Uses the remembered box, not the one under the pointer, since the canvas may by now report
    // something else.
    if (BoxComponent *b = hoveredBox.getComponent()) {
        b->mouseOverBox = false;
        b->repaint();
    }
    hoveredBox = nullptr;
}

/* ---- cord hover ---- */

void PatchlinePatcherComponentListener::mouseEnterLine(PatcherComponent *pc)
{
    // Ends the previous hover at once. This also stops a delayed exit still pending from
    // mouseExitLine, which would otherwise remove the new cord's highlight a moment later.
    handleMouseExitLine();
    PatchlineComponent *c = hoveredCordComponent(pc);
    hoveredCord = c;
    if (!c)
        return;
    c->setMouseIsOver(true);
    const long k = pc->mouseNearIndex;
    const std::vector<double> xy = cordMidpoints(c->cord);
    const long points = static_cast<long>(xy.size() / 2);
    // Segment k joins points k-1 and k, so k must lie from 1 to points-1. Outside that range the
    // cord stays highlighted but the cursor is left as it is.
    if (k <= 0 || k >= points)
        return;
    const double x0 = xy[size_t(2 * (k - 1))], y0 = xy[size_t(2 * (k - 1) + 1)];
    const double x1 = xy[size_t(2 * k)], y1 = xy[size_t(2 * k + 1)];
    // The cursor shows the way a segment can move, which is across its own direction. Midpoints
    // 10, 20, 10, 80 with k = 1 compare x 10 with x 10: the segment is vertical and gets the
    // left-right cursor. A slanted one gets the four-way cursor.
    const auto cursor = x0 == x1   ? juce::MouseCursor::LeftRightResizeCursor
                        : y0 == y1 ? juce::MouseCursor::UpDownResizeCursor
                                   : juce::MouseCursor::UpDownLeftRightResizeCursor;
    if (juce::Component *content = static_cast<juce::Component *>(pc->getContent()))
        content->setMouseCursor(cursor);
}

void PatchlinePatcherComponentListener::mouseExitLine(PatcherComponent *)
{
    // The highlight outlasts the exit by kExitDelayMs, and with no cord hovered no timer is
    // started.
    if (hoveredCord)
        startTimer(kExitDelayMs);
}

void PatchlinePatcherComponentListener::freeingLine(PatcherComponent *, juce::Component *c)
{
    // A cord about to go can't wait for the exit delay, so the hover ends immediately.
    if (c && c == hoveredCord.getComponent())
        handleMouseExitLine();
}

void PatchlinePatcherComponentListener::handleMouseExitLine()
{
    if (PatchlineComponent *c = hoveredCord.getComponent()) {
        c->setMouseIsOver(false);
        hoveredCord = nullptr;
        if (juce::Component *content = static_cast<juce::Component *>(owner->getContent()))
            content->setMouseCursor(juce::MouseCursor::NormalCursor);
    }
    // Runs even when the component is already gone, so neither a stale pointer nor a running timer
    // remains.
    hoveredCord = nullptr;
    stopTimer();
}

/* ---- signal probes ---- */

int SignalBubbleMessageComponent::litSegments(double level, int segments)
{
    // Each segment stands for 3 dB below full scale. With 12 segments, level 0.5 is about -6.02
    // dB, so 12.5 - 2.01 = 10.49 and 10 are lit. The floor of 1e-6 keeps zero and negative levels
    // out of the logarithm; it gives 12.5 - 40, which is clamped to 0.
    const double v = std::max(level, 1e-6);
    const int lit = nearestPixel(segments + 0.5 + 20.0 * std::log10(v) / 3.0);
    return lit < 0 ? 0 : std::min(lit, segments);
}

void SignalBubbleMessageComponent::paintExtraContent(juce::Graphics &g)
{
    int cw = 0, ch = 0;
    getContentSize(cw, ch);
    const int N = segments;
    const int available = getContentArea().getWidth() - 14;
    // Divides by N + 1 to keep one slot for the red overload segment at the end. With N = 12 and
    // 79 pixels available each slot is 6 wide, of which 5 are painted and one is the gap.
    const int S = available / (N + 1);
    const int lit = litSegments(level, N);
    for (int i = 0; i < N && i < lit; ++i) {
        // The colours count back from the end: with N = 12, segments 0 to 5 are green, 6 to 8
        // yellow and 9 to 11 orange.
        g.setColour(i < N - 6 ? juce::Colour(0, 153, 0) : i < N - 3 ? juce::Colour(214, 214, 0) : juce::Colour(255, 153, 0));
        g.fillRect(nearestPixel(i * S) + 7, ch + 7, nearestPixel(S - 1), 5);
    }
    if (level >= 1.0) {
        g.setColour(juce::Colour(255, 0, 0));
        g.fillRect(nearestPixel(N * S) + 7, ch + 7, nearestPixel(S - 1), 5);
    }
}

SignalProbePatcherComponentListener::~SignalProbePatcherComponentListener()
{
    stopTimer();
    if (auto *b = probeBubble.getComponent())
        delete b;
}

// Asks the probed cord for up to 16 atoms: the first is the value to print, and the second, if a
// float, is the meter level. Atoms 0.25 and 0.5 give "0.2500" and level 0.5. If the first isn't a
// number, all the atoms are turned into text and cut to 63 characters. With no cord left, the text
// is empty and the level 0. Pass a null text to get the level alone.
void SignalProbePatcherComponentListener::getProbeValue(juce::String *text, double &level)
{
    level = 0;
    t_atom atoms[16] = {};
    long count = 16;
    if (PatchlineComponent *c = probedCord.getComponent())
        probeMessage(c, "getprobevalue", nullptr, &count, atoms);
    else
        count = 0;
    // The cord writes the count back, so it is limited to the array's size before any atom is
    // read.
    count = std::clamp(count, 0L, 16L);
    if (text) {
        if (count >= 1 && (atom_gettype(atoms) == ATOM_LONG || atom_gettype(atoms) == ATOM_FLOAT)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(atom_getfloat(atoms)));
            *text = buf;
        } else {
            long size = 0;
            char *chars = nullptr;
            if (count > 0 && atom_gettext(count, atoms, &size, &chars, 0) == ZOV_ERR_NONE && chars)
                *text = juce::String::fromUTF8(chars).substring(0, 63);
            else
                *text = {};
            sysmem_freeptr(chars);
        }
    }
    if (count >= 2 && atom_gettype(atoms + 1) == ATOM_FLOAT)
        level = atom_getfloat(atoms + 1);
}

void SignalProbePatcherComponentListener::mouseEnterLine(PatcherComponent *pc)
{
    PatchlineComponent *c = hoveredCordComponent(pc);
    if (!c || !c->cord)
        return;
    long index = -1;
    // The cord answers through index; if it stays negative there is nothing to probe. The trial
    // read that follows must return at least one atom before the cord is taken as probed.
    probeMessage(c, "startprobe", &index);
    if (index < 0)
        return;
    t_atom atoms[16] = {};
    long count = 16;
    probeMessage(c, "getprobevalue", reinterpret_cast<void *>(index), &count, atoms);
    if (count <= 0)
        return;
    // Must be set before getProbeValue, which reads from probedCord and not from the local c.
    probedCord = c;
    // With the preference off there is no bubble: the cord is handed the level by "showprobe" and
    // says through changed whether it needs painting. The refresh timer starts only if it does.
    if (!preferenceOn("probeenable")) {
        double level = 0;
        getProbeValue(nullptr, level);
        long changed = 0;
        using ShowProbe = void (*)(void *, double, long *);
        if (method m = object_method_direct_getmethod(c->cord, gensym("showprobe")))
            reinterpret_cast<ShowProbe>(reinterpret_cast<void (*)()>(m))(
                object_method_direct_getobject(c->cord, gensym("showprobe")), level, &changed);
        if (changed) {
            startTimer(kPeriodMs);
            c->repaint();
        }
        return;
    }
    if (!zov::patcher::paintsAs(reinterpret_cast<t_jpatchline *>(c->cord), gensym("signal"))) {
        probeActive = true;  // nothing shown, yet the cord hears "endprobe" on the way out
        return;
    }
    auto *bubble = new SignalBubbleMessageComponent();
    probeBubble = bubble;
    bubble->setFadeTimes(250, 250);
    bubble->setRound(8);
    bubble->setMargins(12, 8, 10);
    bubble->setMinimumWidth(53);
    // The window lets clicks and keys pass, so the canvas below keeps receiving them while the
    // bubble is up.
    bubble->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                         juce::ComponentPeer::windowIgnoresKeyPresses);
    const juce::Point<int> at = gestureMousePosition();
    juce::String text;
    double level = 0;
    getProbeValue(&text, level);
    bubble->level = level;
    // The target is a 32 by 32 square centred on the pointer: a pointer at 100, 200 gives a square
    // starting at 84, 184.
    bubble->showAt(at.x, at.y, {at.x - 16, at.y - 16, 32, 32}, text);
    startTimer(kPeriodMs);
}

// Undoes whichever way the probe was started. The bubble and "endprobe" depend on probeBubble and
// probeActive, not on the preference, so a bubble is still removed if the preference was switched
// off during the hover.
void SignalProbePatcherComponentListener::mouseExitLine(PatcherComponent *)
{
    stopTimer();
    PatchlineComponent *c = probedCord.getComponent();
    const bool enabled = preferenceOn("probeenable");
    if (!enabled && c) {
        long changed = 0;
        probeMessage(c, "exitprobe", &changed);
        if (changed)
            c->repaint();
    }
    if (probeBubble || probeActive) {
        if (c)
            probeMessage(c, "endprobe");
        if (auto *b = probeBubble.getComponent())
            b->deleteMe();
        probeBubble = nullptr;
        probeActive = false;
    }
    probedCord = nullptr;
}

void SignalProbePatcherComponentListener::freeingLine(PatcherComponent *pc, juce::Component *c)
{
    // The ordinary exit is run while the component still exists, so the cord can receive its
    // closing messages.
    if (c && c == probedCord.getComponent()) {
        mouseExitLine(pc);
        probedCord = nullptr;
    }
}

void SignalProbePatcherComponentListener::timerCallback()
{
    juce::String text;
    double level = 0;
    getProbeValue(&text, level);
    PatchlineComponent *c = probedCord.getComponent();
    if (!preferenceOn("probeenable")) {
        if (!c)
            return;
        long changed = 0;
        using ShowProbe = void (*)(void *, double, long *);
        if (method m = object_method_direct_getmethod(c->cord, gensym("showprobe")))
            reinterpret_cast<ShowProbe>(reinterpret_cast<void (*)()>(m))(
                object_method_direct_getobject(c->cord, gensym("showprobe")), level, &changed);
        if (changed)
            c->repaint();
        return;
    }
    if (auto *b = probeBubble.getComponent()) {
        // The level is repainted on every tick but the text changes on every third (counter 0, 1,
        // then 2), which keeps the digits readable.
        if (everyOtherTime++ >= 2) {
            b->setText(text);
            everyOtherTime = 0;
        }
        b->level = level;
        b->repaint();
    }
}

/* ---- help at inlets and outlets ---- */

namespace {

uint32_t (*g_assistanceClock)() = nullptr;

// The clock can be replaced through setClock; setting null brings back systime_ms.
uint32_t assistanceNow() { return g_assistanceClock ? g_assistanceClock() : systime_ms(); }

/* The box's help for an inlet (kind 1) or outlet (kind 2), with the box layer's prefix and
   cuts, and whether an inlet is cold. The box layer gives the object's "assist" a scratch of its
   own: an object may write more than a bubble shows. */
juce::String portAssistance(t_object *box, long kind, long index, bool &cold)
{
    char text[ASSIST_STRING_SIZE] = {};
    char inletinfo = 0;
    // Only an inlet passes a place for the cold flag, so an outlet is never reported cold.
    assist_getstring(reinterpret_cast<t_jbox *>(box), kind, index, text, kind == 1 ? &inletinfo : nullptr);
    text[sizeof text - 1] = 0;
    cold = kind == 1 && inletinfo != 0;
    return juce::String::fromUTF8(text);
}

juce::Colour namedColour(const char *name, juce::Colour fallback)
{
    // The parameter is a local copy that serves as both the default and the result.
    jcolor_getjucecolor(gensym(name), fallback);
    return fallback;
}

} // namespace

void AssistancePatcherComponentListener::setClock(uint32_t (*clock)()) { g_assistanceClock = clock; }

AssistancePatcherComponentListener::~AssistancePatcherComponentListener() { stopTimer(); }

void AssistancePatcherComponentListener::enterPort(PatcherComponent *pc, bool outlet)
{
    if (commandHeldNow())
        return;
    BoxComponent *box = hoveredBoxComponent(pc);
    const uint32_t now = assistanceNow();
    const uint32_t window = outlet ? 1000 : 2000;
    // Moving between ports of one box shortens the wait. The window runs from the last entry, not
    // the last exit: after an entry at 5000 ms, an inlet at 6500 counts as soon (below 7000), an
    // outlet doesn't (not below 6000). lastBox and lastTime must therefore be updated after this
    // test.
    const bool soon = box && box == lastBox.getComponent() && now < lastTime + window;
    pendingCanvas = pc;
    startTimer(soon ? kNextDelayMs : kFirstDelayMs);
    lastBox = box;
    lastTime = now;
    const bool buttonDown = juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown();
    const char *text = nullptr;
    if (connecting)
        text = outlet ? (buttonDown ? "Release mouse button to connect to highlighted outlet"
                                    : "Click and drag to connect to highlighted outlet")
                      : (buttonDown ? "Release mouse button to connect to highlighted inlet"
                                    : "Click to connect to highlighted inlet");
    else
        text = outlet ? "Click and drag to connect from the outlet" : "Drag to connect from this inlet";
    box::boxServices().showClue(0, "connect", str_tr(text));
}

void AssistancePatcherComponentListener::exitPort()
{
    // A pending timer is left to run: AssistanceComponent::show tests the hit code again and puts
    // up nothing if the pointer is no longer on a port.
    assistance.reset();
    clearClue();
}

void AssistancePatcherComponentListener::mouseConnectBegin(PatcherComponent *)
{
    // The flag changes the wording of the clue that enterPort shows from now until
    // mouseConnectEnd.
    connecting = true;
    assistance.reset();
}

void AssistancePatcherComponentListener::mouseConnectEnd(PatcherComponent *)
{
    connecting = false;
    assistance.reset();
}

void AssistancePatcherComponentListener::timerCallback()
{
    stopTimer();
    if (PatcherComponent *pc = pendingCanvas.getComponent())
        makeAssistanceComponent(pc);
}

void AssistancePatcherComponentListener::makeAssistanceComponent(PatcherComponent *pc)
{
    // Comes before the test for presentation, so an old bubble is removed even when no new one
    // follows.
    assistance.reset();
    if (!pc || pc->getPresentation())
        return;
    assistance = std::make_unique<AssistanceComponent>(pc);
    assistance->show();
}

AssistanceComponent::AssistanceComponent(PatcherComponent *owner) : owner(owner)
{
    setInterceptsMouseClicks(false, false);
    // Added as a child without being made visible; what the user sees is the separate desktop
    // bubble made in show.
    owner->addChildComponent(this);
}

AssistanceComponent::~AssistanceComponent()
{
    if (auto *b = bubble.getComponent())
        b->deleteMe();
    if (preferenceLong("assistance", 1) == 0)
        clearClue();
}

void AssistanceComponent::show()
{
    BoxComponent *c = hoveredBoxComponent(owner);
    const int code = owner->mouseNearHitCode;
    if (!c || (code != PatcherComponent::HIT_INLET && code != PatcherComponent::HIT_OUTLET))
        return;
    const bool outlet = code == PatcherComponent::HIT_OUTLET;
    const long k = owner->mouseNearIndex;
    t_rect r{}, io{};
    juce::String text;
    bool cold = false;
    t_symbol *className = nullptr;
    {
        // Everything taken from the box is copied inside this scope, while read holds. The code
        // after it works on the copies and doesn't touch the box.
        BoxRead read(c->box, c->boxRegion);
        if (!read)
            return;
        jbox_get_patching_rect(c->box, &r);
        jbox_ioplacement(reinterpret_cast<t_jbox *>(c->box), owner->view, k, &io, nullptr, outlet ? 1 : 0);
        text = portAssistance(c->box, outlet ? 2 : 1, k, cold);
        t_object *o = jbox_get_object(c->box);
        className = object_classname(o ? o : c->box);
    }
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    owner->canvasToScreen(r.x, r.y, x0, y0);
    owner->canvasToScreen(r.x + r.width, r.y + r.height, x1, y1);
    const juce::Rectangle<int> boxOnScreen(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    // The bias depends on where the first pending cord lies. For a box at x 200, a cord starting
    // at 150 gives 1, since 180 > 150. One starting at 190 and 40 wide gives -1, since it reaches
    // 230, past the box's left edge. Otherwise it stays 0.
    int bias = 0;
    if (!owner->pendingLines.empty()) {
        t_rect cord{};
        object_method(owner->pendingLines.front(), gensym("getbounds"), &cord);
        if (r.x - 20 > cord.x)
            bias = 1;
        else if (cord.x + cord.width > r.x)
            bias = -1;
    }
    const juce::Colour port = namedColour(outlet ? "patcher_outlet" : cold ? "patcher_cool_inlet" : "patcher_hot_inlet",
                                          outlet ? juce::Colours::black : cold ? juce::Colours::blue : juce::Colours::red);
    const juce::Colour background = namedColour("assistance_background", juce::Colour(0xff404040));
    const juce::Colour textColour = namedColour("assistance_text", PatcherComponent::getAssistanceTextColor());
    int ax = 0, ay = 0;
    // The port's rectangle is relative to the box, so both offsets are added: box x 100, port x 10
    // and width 8 give a centre at 114, which is then converted to screen coordinates.
    owner->canvasToScreen(r.x + io.x + io.width / 2, r.y + io.y + io.height / 2, ax, ay);
    auto *b = bubble.getComponent();
    if (!b) {
        b = new toolkit::MyBubbleMessageComponent();
        bubble = b;
        b->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks |
                        juce::ComponentPeer::windowIgnoresKeyPresses);
        b->setAlwaysOnTop(true);
    }
    b->setFadeTimes(0, 0);
    b->setUseCircle(true, 0.0, 3 * owner->getZoomFactor(),
                    outlet ? toolkit::MyBubbleComponent::circleConnectionLeft : toolkit::MyBubbleComponent::circleConnectionNone,
                    cold);
    // With assistance set to 0 the help text goes to the clue under the object's class name, and
    // the balloon itself is turned off. The destructor tests the same preference to clear that
    // clue.
    if (preferenceLong("assistance", 1) == 0) {
        b->setShowBubble(false);
        box::boxServices().showClue(0, className ? className->s_name : "", text.toRawUTF8());
    }
    b->setShowArrow(false);
    b->setBias(bias);
    b->setColours(background, background, background.darker(0.15f).withAlpha(1.0f));
    b->setUseActivityIndicator(true, juce::Colour(40, 40, 40), port, true);
    b->setTextColour(textColour);
    b->setRound(4.0);
    b->showAt(ax, ay, boxOnScreen, text);
}

} // namespace zov::view
