/*
 * Implements a kernel class whose objects each own one desktop window that shows a patcher view as
 * a modal panel. Messages such as "vis", "invis" and "setrect" arrive at the small functions near
 * the end, which pass them to the window while it exists. The window borrows its content from the
 * view, lays a click screen over it and asks the handler for its options and size limits. Closing
 * can start with a message, a click outside or a loss of focus, and both view and window are
 * hidden each time. jpatcherholder_initclass has to run before a holder can be made.
 */
#include "window/patcherholder.h"

#include <cmath>

#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "zov/patcher.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"

namespace zov::window {

namespace {

t_symbol *holderSym(const char *s) { return gensym(s); }

/* A number from a handler: non-finite values are refused, the rest kept in X11's range. */
bool holderLimit(double v, int &out)
{
    // NaN has to be caught here, since it would pass through jlimit unchanged and lround has no
    // defined result for it.
    if (!std::isfinite(v))
        return false;
    // For example 12.6 becomes 13, -5 becomes 0 and 40000 becomes 32768.
    out = static_cast<int>(std::lround(juce::jlimit(0.0, 32768.0, v)));
    return true;
}

} // namespace

RoundedResizableWindow::RoundedResizableWindow(const juce::String &name, bool addToDesktop)
    : juce::ResizableWindow(name, juce::Colours::white.withAlpha(0.4f), addToDesktop)
{
}

void RoundedResizableWindow::paint(juce::Graphics &g)
{
    g.setColour(fillColour());
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 15.0f);
    if (!isFullScreen())
        getLookAndFeel().drawResizableWindowBorder(g, getWidth(), getHeight(), getBorderThickness(), *this);
}

void RoundedResizableWindow::resized()
{
    juce::ResizableWindow::resized();
    // The base class has just put the corner at the very edge, so this has to follow it. In a 300
    // by 200 window the grip covers 276 to 294 across and 176 to 194 down, 6 pixels clear of both
    // edges.
    if (resizableCorner)
        resizableCorner->setBounds(getWidth() - 24, getHeight() - 24, 18, 18);
}

JPatcherHolderComponent::JPatcherHolderComponent(t_object *v, t_object *t, t_object *h)
    : RoundedResizableWindow("PatcherHolder", false), view(v), target(t), handler(h)
{
    juce::Component *patcherComponent = nullptr;
    object_method(view, holderSym("patchercomponent"), &patcherComponent);
    if (patcherComponent) {
        // Only a SafePointer keeps the screen, because the canvas deletes it. Each use of
        // clickScreen therefore checks for null first.
        clickScreen = new PatcherClickScreen(this, patcherComponent, target, handler, view);
        // Non-owned, as the canvas belongs to the view. With false the window does not follow the
        // content's size; the content follows the window's.
        setContentNonOwned(patcherComponent, false);
        keysFrom[0] = patcherComponent;
        // Focus may sit on the canvas or on its inner content, so the key listener goes on both.
        if (auto *canvas = dynamic_cast<view::PatcherComponent *>(patcherComponent))
            keysFrom[1] = canvas->getContent();
        for (auto &c : keysFrom)
            if (c)
                c->addKeyListener(&heldKeys);
    }
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(true);
    // The base was built with addToDesktop false. Called from here, the style flags come from this
    // class's override.
    addToDesktop(getDesktopWindowStyleFlags());

    // A set of bits that stays 0 when the handler has no such method. An answer of 5 (1 + 4) turns
    // on both resizing and the kept aspect.
    t_atom_long options = 0;
    if (handler && zgetfn(handler, holderSym("holderoptions")))
        object_method(handler, holderSym("holderoptions"), &options);
    if (options & kResizable)
        setResizable(true, true);
    if (options & kKeepAspect) {
        constrainer = std::make_unique<juce::ComponentBoundsConstrainer>();
        setConstrainer(constrainer.get());
    }
    // A first value of -1 means no limits, which is also what remains when the handler doesn't
    // answer.
    double limits[4] = {-1, -1, -1, -1};
    if (handler && zgetfn(handler, holderSym("resizelimits")))
        object_method(handler, holderSym("resizelimits"), limits);
    int l[4] = {};
    if (limits[0] != -1 && holderLimit(limits[0], l[0]) && holderLimit(limits[1], l[1]) &&
        holderLimit(limits[2], l[2]) && holderLimit(limits[3], l[3])) {
        // A maximum below its minimum is raised to it: 300, 200, 100, 400 becomes 300, 200, 300,
        // 400.
        l[2] = std::max(l[2], l[0]);
        l[3] = std::max(l[3], l[1]);
        // setResizeLimits works on the base window's default constrainer, which is not in use once
        // our own has been set.
        if (constrainer)
            constrainer->setSizeLimits(l[0], l[1], l[2], l[3]);
        else
            setResizeLimits(l[0], l[1], l[2], l[3]);
    }
}

// The canvas outlives this window, so it must lose its pointers to heldKeys here. The constrainer
// is unhooked by hand because the base class, which holds a plain pointer to it, is destroyed
// after the members.
JPatcherHolderComponent::~JPatcherHolderComponent()
{
    for (auto &c : keysFrom)
        if (c)
            c->removeKeyListener(&heldKeys);
    if (isCurrentlyModal(false))
        exitModalState(0);
    releasePatcherComponent();
    setConstrainer(nullptr);
}

// May be called twice: patcherHolderFree calls it and then the destructor does, when there is no
// content left to release.
void JPatcherHolderComponent::releasePatcherComponent()
{
    if (getContentComponent())
        setContentNonOwned(nullptr, false);
}

// Grows the content rectangle by the border. With a border of 4 on each side, 100, 50, 300, 200
// gives bounds of 96, 46, 308, 208, and getrect takes the same border off again.
void JPatcherHolderComponent::setrect(const t_rect &r)
{
    const juce::BorderSize<int> b = getBorderThickness();
    setBounds(juce::roundToInt(r.x - b.getLeft()), juce::roundToInt(r.y - b.getTop()),
              juce::roundToInt(r.width + b.getLeftAndRight()), juce::roundToInt(r.height + b.getTopAndBottom()));
    // The ratio to keep is that of the outer bounds, taken afresh at each setrect. A height of 0
    // would divide by zero.
    if (constrainer && getHeight() > 0)
        constrainer->setFixedAspectRatio(double(getWidth()) / double(getHeight()));
}

t_rect JPatcherHolderComponent::getrect()
{
    const juce::BorderSize<int> b = getBorderThickness();
    const juce::Rectangle<int> r = getBounds();
    return {double(r.getX() + b.getLeft()), double(r.getY() + b.getTop()), double(r.getWidth() - b.getLeftAndRight()),
            double(r.getHeight() - b.getTopAndBottom())};
}

void JPatcherHolderComponent::vis()
{
    if (clickScreen)
        clickScreen->clearTracking();
    setVisible(true);
    if (!isOnDesktop())
        addToDesktop(getDesktopWindowStyleFlags());
    toFront(true);
    grabKeyboardFocus();
    // The last false stops the window from being deleted when the modal state ends, since the
    // holder object owns it.
    if (!isCurrentlyModal(false))
        enterModalState(true, nullptr, false);
}

void JPatcherHolderComponent::invis()
{
    if (isCurrentlyModal(false))
        exitModalState(0);
    setVisible(false);
    if (isOnDesktop())
        removeFromDesktop();
}

// Hiding the view runs other code that may delete this window, so self is checked before a member
// is touched again. The target is told last, once the window is hidden.
void JPatcherHolderComponent::hideAfterClose()
{
    juce::Component::SafePointer<JPatcherHolderComponent> self(this);
    patcherview_set_visible(view, 0);
    if (!self)
        return;
    invis();
    object_method(target, holderSym("showtarget"));
}

// JUCE calls this when the user clicks outside the modal window. closing is set first so that the
// focus change this causes does not start a second close in focusOfChildComponentChanged.
void JPatcherHolderComponent::inputAttemptWhenModal()
{
    juce::Component::SafePointer<JPatcherHolderComponent> self(this);
    closing = true;
    exitModalState(0);
    hideAfterClose();
    if (self)
        closing = false;
}

// Closes the panel once the keyboard focus has left the window and all its children. Unlike a
// click outside, this path tells the click screen first, and that may delete the window, hence the
// check of self.
void JPatcherHolderComponent::focusOfChildComponentChanged(FocusChangeType)
{
    if (closing || !isVisible() || hasKeyboardFocus(true))
        return;
    juce::Component::SafePointer<JPatcherHolderComponent> self(this);
    if (isCurrentlyModal(false))
        exitModalState(0);
    if (clickScreen)
        clickScreen->invis();
    if (self)
        hideAfterClose();
}

bool JPatcherHolderComponent::keyPressed(const juce::KeyPress &key)
{
    return clickScreen && clickScreen->keyPressed(key);
}

bool JPatcherHolderComponent::HeldKeys::keyPressed(const juce::KeyPress &key, juce::Component *)
{
    // The result is dropped: even a key the click screen declines counts as used, so the canvas
    // never gets it.
    holder.keyPressed(key);
    return true;
}

int JPatcherHolderComponent::getDesktopWindowStyleFlags() const
{
    return juce::ResizableWindow::getDesktopWindowStyleFlags() &
           ~(juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
}

juce::Colour JPatcherHolderComponent::fillColour() const { return heldPatcherBackground(view); }

juce::Colour heldPatcherBackground(t_object *view)
{
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_jrgba c{};
    if (!patcher || jpatcher_get_bgcolor(patcher, &c) != ZOV_ERR_NONE)
        return juce::Colours::black.withAlpha(0.5f);
    return juce_color_from_jrgba(&c);
}

// On refusal out is left as it was. A rectangle of -40000, 10, -5, 300 comes out as -32768, 10, 0,
// 300.
bool holderRectGiven(const t_rect *r, t_rect &out)
{
    if (!r || !std::isfinite(r->x) || !std::isfinite(r->y) || !std::isfinite(r->width) || !std::isfinite(r->height))
        return false;
    out = {juce::jlimit(-32768.0, 32767.0, r->x), juce::jlimit(-32768.0, 32767.0, r->y),
           juce::jlimit(0.0, 32767.0, r->width), juce::jlimit(0.0, 32767.0, r->height)};
    return true;
}

/* The window object. */

namespace {

// The object header must stay first, because asPatcherHolder casts a plain object pointer to this
// type. The struct owns component, while view and target are only referred to.
struct t_jpatcherholder {
    t_object ob;
    void *obex;
    t_object *view, *target;
    JPatcherHolderComponent *component;
    bool hiding;
};

t_class *g_patcherHolderClass = nullptr;

t_jpatcherholder *asPatcherHolder(t_object *o)
{
    return o && g_patcherHolderClass && object_class(o) == g_patcherHolderClass
               ? reinterpret_cast<t_jpatcherholder *>(o)
               : nullptr;
}

void *patcherHolderNew(t_symbol *, long argc, t_atom *argv)
{
    if (argc < 3 || !argv || atom_gettype(argv) != ATOM_OBJECT)
        return nullptr;
    t_object *objects[3] = {};
    // All three objects (view, target, handler) are checked before the allocation, so a refusal
    // leaves nothing to undo.
    for (int i = 0; i < 3; ++i) {
        if (atom_gettype(argv + i) != ATOM_OBJECT || !(objects[i] = static_cast<t_object *>(atom_getobj(argv + i))))
            return nullptr;
    }
    auto *x = static_cast<t_jpatcherholder *>(object_alloc(g_patcherHolderClass));
    if (!x)
        return nullptr;
    x->view = objects[0];
    x->target = objects[1];
    // The view's rectangle is read before its canvas goes into the window, which sizes it.
    t_rect r{};
    const bool placed = patcherview_get_rect(x->view, &r) == ZOV_ERR_NONE;
    x->component = new JPatcherHolderComponent(objects[0], objects[1], objects[2]);
    if (placed)
        x->component->setrect(r);
    return x;
}

void patcherHolderFree(t_jpatcherholder *x)
{
    if (JPatcherHolderComponent *c = x->component) {
        // Cleared before the delete, so that a message coming back while the window is going finds
        // no component and returns.
        x->component = nullptr;
        c->releasePatcherComponent();
        delete c;
    }
}

void patcherHolderVis(t_jpatcherholder *x)
{
    if (x->component)
        x->component->vis();
}

/* The view's own hide sends "invis" back here: hidden already, it is not hidden again. */
void patcherHolderInvis(t_jpatcherholder *x)
{
    if (x->hiding || !x->component)
        return;
    // Stays set for the whole hide, so a nested "invis" returns at the check above.
    x->hiding = true;
    if (object_attr_getchar(x->view, holderSym("visible")))
        patcherview_set_visible(x->view, 0);
    if (x->component)
        x->component->invis();
    x->hiding = false;
}

void patcherHolderNothing(t_jpatcherholder *) {}

// Returns 1 when r has been filled, and 0 with r untouched when there is no window.
t_atom_long patcherHolderGetRect(t_jpatcherholder *x, t_rect *r)
{
    if (!r || !x->component)
        return 0;
    *r = x->component->getrect();
    return 1;
}

void patcherHolderSetRect(t_jpatcherholder *x, t_rect *r)
{
    t_rect given{};
    if (x->component && holderRectGiven(r, given))
        x->component->setrect(given);
}

void patcherHolderFocusComponent(t_jpatcherholder *x, juce::Component **out)
{
    if (out)
        *out = x->component;
}

t_atom_long patcherHolderOne(t_jpatcherholder *) { return 1; }

void patcherHolderPeer(t_jpatcherholder *x, juce::ComponentPeer **out)
{
    // The peer is null too while the window is off the desktop, as it is after "invis".
    if (out)
        *out = x->component ? x->component->getPeer() : nullptr;
}

void *patcherHolderGetWind(t_jpatcherholder *x) { return x; }

} // namespace

void jpatcherholder_initclass()
{
    if (g_patcherHolderClass)
        return;
    t_class *c = class_new("jpatcherholder", zov::asMethod(&patcherHolderNew), zov::asMethod(&patcherHolderFree),
                           sizeof(t_jpatcherholder), nullptr, ATOM_VARLIST, 0);
    class_obexoffset_set(c, offsetof(t_jpatcherholder, obex));
    auto add = [c](method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); };
    add(zov::asMethod(&patcherHolderVis), "vis");
    add(zov::asMethod(&patcherHolderInvis), "invis");
    add(zov::asMethod(&patcherHolderNothing), "settitle");
    add(zov::asMethod(&patcherHolderNothing), "updatecomponent");
    add(zov::asMethod(&patcherHolderGetRect), "getrect");
    add(zov::asMethod(&patcherHolderSetRect), "setrect");
    add(zov::asMethod(&patcherHolderFocusComponent), "getdefaultfocuscomponent");
    add(zov::asMethod(&patcherHolderOne), "paintsbackground");
    add(zov::asMethod(&patcherHolderPeer), "getcomponentpeer");
    add(zov::asMethod(&patcherHolderGetWind), "getwind");
    class_register(gensym("nobox"), c);
    // Until this is set asPatcherHolder answers null for any object; afterwards a second call
    // returns at the top.
    g_patcherHolderClass = c;
}

JPatcherHolderComponent *patcherHolderComponent(t_object *holder)
{
    t_jpatcherholder *x = asPatcherHolder(holder);
    return x ? x->component : nullptr;
}

} // namespace zov::window
