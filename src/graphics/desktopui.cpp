/* Desktop UI windows. The owner is asked of the live-object registry before every message: a
   window whose owner is gone hides instead of calling into freed memory. Fades tick every
   33 ms over a replaceable clock; the time left is a signed difference of the counter, so a
   wrap of the millisecond counter ends no fade early. A window paints inside a transparency
   layer at its opacity, since the toolkit's setOpacity tints only the current colour. */

#include "graphics/jdesktopui.h"

#include <algorithm>

#include "graphics/graphicsinternal.h"
#include "kernel/dispatch.h"
#include "graphics/modifiers.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace {

constexpr int kFadeTickMs = 33;

uint32_t toolkitClock() { return juce::Time::getMillisecondCounter(); }

// Starting a fade and each of its ticks read this same clock. A fade already running when it is
// replaced keeps an end time taken from the old one.
zov::graphics::FadeClock g_clock = &toolkitClock;

using MouseMethod = void (*)(t_object *, t_jdesktopui *, long, double, double);
using WheelMethod = void (*)(t_object *, t_jdesktopui *, long, double, double, double, double);
using HitMethod = long (*)(t_object *, t_jdesktopui *, long, long);
using PaintMethod = void (*)(t_object *, t_jdesktopui *);

// Rounds position and size separately, and a negative size becomes 0: x = 10.5 gives 11 and a
// width of -5 gives 0.
juce::Rectangle<int> roundedRect(const t_rect &r)
{
    using zov::graphics::devicePixel;
    return {devicePixel(r.x), devicePixel(r.y), std::max(0, devicePixel(r.width)), std::max(0, devicePixel(r.height))};
}

} // namespace

namespace zov::graphics {

void setFadeClock(FadeClock clock) { g_clock = clock ? clock : &toolkitClock; }

} // namespace zov::graphics

// The window must not be opaque, since it is painted at a varying opacity and what lies behind has
// to show through.
DesktopUIComponent::DesktopUIComponent(t_object *owner, int32_t flags) : owner(owner), flags(flags)
{
    setOpaque(false);
}

DesktopUIComponent::~DesktopUIComponent() { stopTimer(); }

// Finds the owner's method for a message, or null when the owner is gone or does not answer it, so
// callers simply skip a null. Each message to the owner goes through here.
method DesktopUIComponent::ownerMethod(t_symbol *message)
{
    if (!owner || !zov::live_object_contains(owner)) {
        // Forgetting the owner makes the loss final: a new object later allocated at the same
        // address is not taken for it.
        owner = nullptr;
        stopTimer();
        setVisible(false);
        return nullptr;
    }
    return zgetfn(owner, message);
}

// The method pointer is cast to a fixed argument list, so an owner's mouse methods must take the
// window, the modifiers and the position in exactly this order.
void DesktopUIComponent::sendMouseMessage(const juce::MouseEvent &e, t_symbol *message)
{
    if (method m = ownerMethod(message))
        zov::graphics::methodAs<MouseMethod>(m)(owner, this, zov_modifiers_from_juce_modifier_keys(e.mods, 0),
                                         static_cast<double>(e.position.x), static_cast<double>(e.position.y));
}

void DesktopUIComponent::sendMouseWheelMessage(const juce::MouseEvent &e, double wheelX, double wheelY)
{
    if (method m = ownerMethod(gensym("mousewheel")))
        zov::graphics::methodAs<WheelMethod>(m)(owner, this, zov_modifiers_from_juce_modifier_keys(e.mods, 0),
                                         static_cast<double>(e.position.x), static_cast<double>(e.position.y), wheelX,
                                         wheelY);
}

void DesktopUIComponent::mouseMove(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mousemove")); }
void DesktopUIComponent::mouseEnter(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mouseenter")); }
void DesktopUIComponent::mouseExit(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mouseleave")); }
void DesktopUIComponent::mouseDown(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mousedown")); }
void DesktopUIComponent::mouseDrag(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mousedrag")); }
void DesktopUIComponent::mouseUp(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mouseup")); }
void DesktopUIComponent::mouseDoubleClick(const juce::MouseEvent &e) { sendMouseMessage(e, gensym("mousedoubleclick")); }

void DesktopUIComponent::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    sendMouseWheelMessage(e, wheel.deltaX, wheel.deltaY);
}

// An owner with a hittest method decides alone; without one the toolkit's own test applies.
bool DesktopUIComponent::hitTest(int x, int y)
{
    if (method m = ownerMethod(gensym("hittest")))
        return zov::graphics::methodAs<HitMethod>(m)(owner, this, x, y) != 0;
    return Component::hitTest(x, y);
}

// The context exists only while this call runs. The owner draws by fetching it with
// jdesktopui_get_jgraphics from inside its paint method, and gets null at any other time.
void DesktopUIComponent::paint(juce::Graphics &g)
{
    paintContext = jgraphics_create_internal(g, juce::AffineTransform(), getWidth(), getHeight());
    if (method m = ownerMethod(gensym("paint"))) {
        g.beginTransparencyLayer(opacity);
        zov::graphics::methodAs<PaintMethod>(m)(owner, this);
        g.endTransparencyLayer();
    }
    jgraphics_destroy(paintContext);
    // Cleared at once, so that nobody can fetch the destroyed context between paints.
    paintContext = nullptr;
    // Checked after each paint, when the owner's answers to hit tests may have changed with what
    // it draws.
    updateClickThrough();
}

void DesktopUIComponent::updateClickThrough()
{
    // X gives the whole window the clicks on it, whatever the toolkit's hit test says: a
    // window whose owner answers 0 at every probe is made transparent to clicks, so that
    // they reach the windows below.
    juce::ComponentPeer *peer = getPeer();
    method m = peer ? ownerMethod(gensym("hittest")) : nullptr;
    // An owner without a hittest method counts as hit, so its window keeps receiving clicks.
    bool anyHit = m == nullptr;
    // Probes the centres of a 3 by 3 grid and stops at the first hit: a width of 60 is probed at
    // 10, 30 and 50.
    for (int i = 0; i < 3 && !anyHit; ++i)
        for (int j = 0; j < 3 && !anyHit; ++j)
            anyHit = zov::graphics::methodAs<HitMethod>(m)(owner, this, getWidth() * (2 * i + 1) / 6,
                                                            getHeight() * (2 * j + 1) / 6) != 0;
    // The window is changed only when its present setting contradicts the probes, which spares a
    // call to the window system on most paints.
    if (peer && peer->isWindowTransparentToHitTest() == anyHit)
        peer->setWindowIsTransparentToHitTest(!anyHit);
}

// Starts from the opacity the window has now, so a fade out that is interrupted turns round
// without a jump. At opacity 0.25 and a fade time of 400 ms, 300 ms remain, and the first tick
// computes 1 - 300 / 400 = 0.25 again.
void DesktopUIComponent::startFadeIn()
{
    fadeDirection = 1.0f;
    double remaining = 1.0;
    if (isVisible()) {
        if (opacity >= 1.0f) {
            stopTimer(); // a fade out that had not yet dimmed the window ends here
            return;
        }
        remaining = opacity > 0.0f ? 1.0 - opacity : 1.0;
        repaint();
    } else {
        // A hidden window may still hold the opacity of its last showing, so it is set to 0 before
        // the window appears.
        opacity = 0.0f;
        setVisible(true);
    }
    fadeEnd = g_clock() + static_cast<uint32_t>(zov::graphics::truncated(fadeInTime * remaining));
    startTimer(kFadeTickMs);
}

// The window stays visible during the fade; timerCallback hides it once the opacity reaches 0.
void DesktopUIComponent::startFadeOut()
{
    fadeDirection = 0.0f;
    fadeEnd = g_clock() + static_cast<uint32_t>(fadeOutTime);
    startTimer(kFadeTickMs);
    repaint();
}

void DesktopUIComponent::timerCallback()
{
    // The unsigned subtraction wraps and the cast gives it a sign: an end of 16 seen from a clock
    // at 4294967280 is still 32 ms away.
    const int32_t left = static_cast<int32_t>(fadeEnd - g_clock());
    // A tick that comes late counts as no time left, so the fade lands on its end value. With 100
    // of 400 ms left a fade out stands at 0.25 and a fade in at 0.75.
    const double r = left > 0 ? left : 0;
    // A fade whose time became 0 meanwhile ends now (r / 0 would give NaN and never end).
    if (fadeDirection == 0.0f)
        opacity = fadeOutTime > 0 ? static_cast<float>(r / fadeOutTime) : 0.0f;
    else
        opacity = fadeInTime > 0 ? static_cast<float>(1.0 - r / fadeInTime) : 1.0f;
    opacity = juce::jlimit(0.0f, 1.0f, opacity);
    if (opacity <= 0.0f) {
        stopTimer();
        setVisible(false);
    } else if (fadeDirection != 0.0f && opacity >= 1.0f) {
        stopTimer();
        // The last repaint shows the window at full opacity, since no further tick follows.
        repaint();
    } else {
        repaint();
    }
}

extern "C" {

// The window is created hidden and appears only through jdesktopui_setvisible. The caller owns it
// and releases it with jdesktopui_destroy.
t_jdesktopui *jdesktopui_new(t_object *owner, t_jdesktopui_flags flags, t_rect rect)
{
    auto *x = new DesktopUIComponent(owner, static_cast<int32_t>(flags));
    x->setBounds(roundedRect(rect));
    x->addToDesktop(juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresKeyPresses);
    return x;
}

void jdesktopui_destroy(t_jdesktopui *x) { delete x; }

void jdesktopui_setvisible(t_jdesktopui *x, long way)
{
    if (!x)
        return;
    if (way) {
        if (x->fadeInTime > 0) {
            x->startFadeIn();
            return;
        }
        // A fade may still be running from before; its next tick would overwrite the opacity set
        // here.
        x->stopTimer();
        x->fadeDirection = 1.0f;
        x->opacity = 1.0f;
        x->setVisible(true);
        x->repaint();
    } else if (x->fadeOutTime > 0 && x->isVisible()) {
        // Only a visible window can fade out; a hidden one, or one without a fade time, is dealt
        // with at once below.
        x->startFadeOut();
    } else {
        x->stopTimer();
        x->setVisible(false);
    }
}

void jdesktopui_setalwaysontop(t_jdesktopui *x, long way)
{
    if (x)
        x->setAlwaysOnTop(way != 0);
}

void jdesktopui_setrect(t_jdesktopui *x, t_rect rect)
{
    if (x)
        x->setBounds(roundedRect(rect));
}

// Answers in screen coordinates, and a null window gives a rectangle of zeros.
void jdesktopui_getrect(t_jdesktopui *x, t_rect *rect)
{
    if (!rect)
        return;
    const juce::Rectangle<int> r = x ? x->getScreenBounds() : juce::Rectangle<int>();
    rect->x = r.getX(), rect->y = r.getY(), rect->width = r.getWidth(), rect->height = r.getHeight();
}

void jdesktopui_setposition(t_jdesktopui *x, double left, double top)
{
    if (x)
        x->setTopLeftPosition(zov::graphics::devicePixel(left), zov::graphics::devicePixel(top));
}

// Negative times count as 0, which means showing or hiding at once. A fade in progress uses the
// new times from its next tick.
void jdesktopui_setfadetimes(t_jdesktopui *x, int fade_in_ms, int fade_out_ms)
{
    if (!x)
        return;
    x->fadeInTime = fade_in_ms > 0 ? fade_in_ms : 0;
    x->fadeOutTime = fade_out_ms > 0 ? fade_out_ms : 0;
}

t_jgraphics *jdesktopui_get_jgraphics(t_jdesktopui *x) { return x ? x->paintContext : nullptr; }

void jdesktopui_redraw(t_jdesktopui *x)
{
    if (x)
        x->repaint();
}

void jdesktopui_redrawrect(t_jdesktopui *x, t_rect rect)
{
    if (x)
        x->repaint(roundedRect(rect));
}

} // extern "C"
