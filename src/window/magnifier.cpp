#include "window/magnifier.h"

#include <cmath>
#include <cstddef>
#include <vector>

#include "kernel/symbols.h"
#include "kernel/memory.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "platform/x11minimised.h"
#include "platform/x11window.h"
#include "view/patchercomponent.h"
#include "view/patchercontent.h"
#include "view/patcherview.h"
#include "view/patcherviewport.h"
#include "window/magnifierclip.h"
#include "zov/patcher.h"
#include "zov/translationlookup.h"

namespace {

struct t_magnifier {
    t_object ob;
    zov::window::PatcherMagnifierComponent *component;
    t_object *patcherview;
    t_object *floatingpatcherview;
};

t_class *g_magnifierClass = nullptr;
t_magnifier *s_magnifier_instance = nullptr;
/* Set while an attribute is copied from one view to the other, so that the notice the copy
   causes is not copied back. */
bool g_copyingAttribute = false;

t_symbol *magSym(const char *s) { return gensym(s); }

/* The lens asks the toolkit's desktop flags for a window that takes no keys and one that hides
   while the process is inactive. */
constexpr int kLensStyle = juce::ComponentPeer::windowIgnoresKeyPresses | 0x4000;

/* The object attributes "patcherview" and "floatingpatcherview": the magnifier listens to the
   view it names, and stops listening to the one it named before. */
t_zov_err magnifierSetSlot(t_magnifier *x, t_object **slot, long argc, t_atom *argv)
{
    t_object *next = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv))
                                                                          : nullptr;
    if (next == *slot)
        return ZOV_ERR_NONE;
    if (*slot)
        object_detach_byptr(x, *slot);
    *slot = next;
    if (next)
        object_attach_byptr(x, next);
    return ZOV_ERR_NONE;
}

t_zov_err magnifierSetView(t_magnifier *x, t_object *, long argc, t_atom *argv)
{
    return magnifierSetSlot(x, &x->patcherview, argc, argv);
}

t_zov_err magnifierSetFloatingView(t_magnifier *x, t_object *, long argc, t_atom *argv)
{
    return magnifierSetSlot(x, &x->floatingpatcherview, argc, argv);
}

t_zov_err magnifierNotify(t_magnifier *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (x->component && sender)
        x->component->notice(msg, static_cast<t_object *>(sender), data);
    return ZOV_ERR_NONE;
}

void *magnifierNew(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<t_magnifier *>(object_alloc(g_magnifierClass));
    if (!x)
        return nullptr;
    x->patcherview = x->floatingpatcherview = nullptr;
    x->component = new zov::window::PatcherMagnifierComponent(&x->ob);
    return x;
}

void magnifierFree(t_magnifier *x)
{
    delete x->component;
    x->component = nullptr;
}

t_magnifier *magnifierNewInstance()
{
    if (!g_magnifierClass) {
        t_class *c = class_new("magnifier", zov::asMethod(&magnifierNew), zov::asMethod(&magnifierFree),
                               sizeof(t_magnifier), nullptr, ATOM_VARLIST, 0);
        class_addmethod(c, zov::asMethod(&magnifierNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_addattr(c, attr_offset_new("patcherview", magSym("object"), 0, nullptr, zov::asMethod(&magnifierSetView),
                                         offsetof(t_magnifier, patcherview)));
        class_addattr(c, attr_offset_new("floatingpatcherview", magSym("object"), 0, nullptr,
                                         zov::asMethod(&magnifierSetFloatingView),
                                         offsetof(t_magnifier, floatingpatcherview)));
        class_register(magSym("nobox"), c);
        g_magnifierClass = c;
    }
    return static_cast<t_magnifier *>(object_new_typed(magSym("nobox"), magSym("magnifier"), 0, nullptr));
}

/* A magnified view's window owner may refuse the lens with "allowmagnifier". */
bool magnifierAllowedFor(t_object *view)
{
    if (t_object *owner = object_attr_getobj(view, magSym("owner"))) {
        method allow = zgetfn(owner, magSym("allowmagnifier"));
        t_atom_long allowed = 0;
        if (!allow)
            return false;
        allow(owner, &allowed);
        if (!allowed)
            return false;
    }
    // The program's own tool windows (About, MIDI Setup, the project window...) are patchers
    // made not for editing and with the empty toolbar set. A patcher document's toolbar set is
    // empty too, so the empty set alone does not tell them apart.
    t_symbol *toolbar = object_attr_getsym(view, magSym("toolbarid"));
    t_object *patcher = patcherview_get_patcher(view);
    const bool toolWindow = patcher && object_attr_getchar(patcher, magSym("noedit")) != 0;
    return !(toolWindow && (!toolbar || toolbar == magSym("")));
}

/* The rows of the lens's outline as runs of pixels inside one of the paths: what the lens
   window shows of itself (the disc, its stroke and the corner), so that it is round on the
   screen and a click beside the disc reaches the window below. */
std::vector<zov::platform::x11::Area> magnifierOutline(const std::vector<juce::Path> &paths, int w, int h)
{
    std::vector<zov::platform::x11::Area> runs;
    for (int y = 0; y < h; ++y) {
        int start = -1;
        for (int x = 0; x <= w; ++x) {
            bool inside = false;
            for (const juce::Path &p : paths)
                inside = inside || (x < w && p.contains(x + 0.5f, y + 0.5f));
            if (inside && start < 0)
                start = x;
            else if (!inside && start >= 0) {
                runs.push_back({start, y, x - start, 1});
                start = -1;
            }
        }
    }
    return runs;
}

} // namespace

namespace zov::window {

void SettingsButtonComponent::paint(juce::Graphics &g)
{
    const float w = float(getWidth()), h = float(getHeight());
    const juce::Rectangle<float> r = getLocalBounds().toFloat().reduced(0.5f);
    g.setGradientFill(juce::ColourGradient(juce::Colours::white, 0, 0, juce::Colours::lightgrey, 0, h, false));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(juce::Colours::black);
    g.drawRoundedRectangle(r, 3.0f, 1.0f);
    juce::Path triangle;
    triangle.addTriangle(0.2f * w, 0.3f * h, 0.8f * w, 0.3f * h, 0.5f * w, 0.7f * h);
    g.fillPath(triangle);
}

PatcherMagnifierComponent::PatcherMagnifierComponent(t_object *object)
    : magnifierObject(object), settingsButton(std::make_unique<SettingsButtonComponent>(*this)),
      clippedComponent(std::make_unique<ClippedToPathComponent>())
{
    addAndMakeVisible(*clippedComponent);
    addAndMakeVisible(*settingsButton);
    setAlwaysOnTop(true);
    setOpaque(false);
    setBounds(100, 100, 200, 200);
}

PatcherMagnifierComponent::~PatcherMagnifierComponent()
{
    if (isOnDesktop()) {
        juce::Desktop::getInstance().removeGlobalMouseListener(this);
        removeFromDesktop();
    }
    freePatcherview();
}

bool PatcherMagnifierComponent::isSynchronized(t_symbol *name)
{
    return name == magSym("presentation") || name == magSym("locked") || name == magSym("selectedboxes") ||
           name == magSym("selectedlines");
}

view::PatcherComponent *PatcherMagnifierComponent::getTrackedComponent() const
{
    return static_cast<view::PatcherComponent *>(trackedComponent.getComponent());
}

void PatcherMagnifierComponent::toggle()
{
    if (!isOnDesktop()) {
        setVisible(true);
        positionMagnifier();
        addToDesktop(kLensStyle);
        shapeWindow();
        juce::Desktop::getInstance().addGlobalMouseListener(this);
        updateWithCurrentPosition();
        return;
    }
    juce::Desktop::getInstance().removeGlobalMouseListener(this);
    removeFromDesktop();
    setVisible(false);
    freePatcherview();
    trackedComponent = nullptr;
}

void PatcherMagnifierComponent::positionMagnifier()
{
    const juce::Point<int> mouse = juce::Desktop::getMousePosition();
    const int w = getWidth(), h = getHeight();
    if (mode == underMagnifier) {
        setTopLeftPosition(mouse.x - w / 2, mouse.y - h / 2);
        return;
    }
    const juce::Displays::Display *main = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const int right = main ? main->userArea.getRight() : mouse.x + 2 * w;
    setTopLeftPosition(right >= mouse.x + w - 25 ? mouse.x + w : right - 3 * w, mouse.y - h / 2);
}

void PatcherMagnifierComponent::updateWithCurrentPosition()
{
    updateWithScreenPosition(mode == underMagnifier ? getScreenBounds().getCentre()
                                                    : juce::Desktop::getMousePosition());
}

juce::Component *PatcherMagnifierComponent::findComponentAt(juce::Point<int> point)
{
    // The lens's peer stays marked transparent to hit tests (shapeWindow), so the windows below
    // answer for the point as if the lens were not there; the server's input region is left
    // alone: changing it at every pointer move makes the server send crossing events, whose
    // moves would come back here.
    juce::Component *found = nullptr;
    juce::Desktop &desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0 && !found;) {
        juce::Component *c = desktop.getComponent(i);
        if (!c || !c->isVisible() || c == this || clippedComponent->isComponentContentComponentOrHolderComponent(c))
            continue;
        const juce::Point<int> local = c->getLocalPoint(nullptr, point);
        if (c->contains(local))
            found = c->getComponentAt(local);
    }
    return found;
}

void PatcherMagnifierComponent::updateWithScreenPosition(juce::Point<int> point)
{
    // Finding the window and scrolling the lens's view ask each window's minimised state many
    // times over, a round trip each: one answer a window is enough for one step.
    zov::platform::x11::HeldMinimisedAnswers held;
    juce::Component *c = findComponentAt(point);
    if (!c)
        return;
    bool isNew = false;
    if (c != trackedComponent.getComponent()) {
        view::PatcherComponent *outermost = nullptr;
        for (juce::Component *p = c; p; p = p->getParentComponent())
            if (auto *pc = dynamic_cast<view::PatcherComponent *>(p))
                outermost = pc;
        if (outermost != trackedComponent.getComponent()) {
            if (!outermost || outermost->view == floatingView || !magnifierAllowedFor(outermost->view))
                return;
            trackedComponent = outermost;
            createPatcherview();
            isNew = true;
        }
    }
    if (!trackedComponent.getComponent() || !floatingView)
        return;
    centerMagnifierOnPosition(point);
    if (isNew)
        synchronizeAttributes();
}

void PatcherMagnifierComponent::createPatcherview()
{
    auto *tracked = getTrackedComponent();
    t_object *view = tracked ? tracked->view : nullptr;
    t_object *patcher = tracked ? tracked->patcher : nullptr;
    freePatcherview();
    if (!view || !patcher)
        return;
    t_atom args[2];
    atom_setobj(args, patcher);
    atom_setsym(args + 1, magSym(""));
    floatingView = static_cast<t_object *>(object_new_typed(magSym("nobox"), magSym("patcherview"), 2, args));
    trackedView = view;
    if (floatingView) {
        juce::Component *made = nullptr;
        object_method(floatingView, magSym("patchercomponent"), &made);
        if (auto *canvas = dynamic_cast<view::PatcherComponent *>(made)) {
            canvas->getViewport()->setConstrainViewPosition(false);
            object_attr_setchar(floatingView, magSym("enablehscroll"), 0);
            object_attr_setchar(floatingView, magSym("enablevscroll"), 0);
            clippedComponent->setContentComponent(canvas);
            canvas->getContent()->setWantsKeyboardFocus(false);
        }
        patcherview_set_visible(floatingView, 1);
    }
    object_attr_setobj(magnifierObject, magSym("patcherview"), trackedView);
    object_attr_setobj(magnifierObject, magSym("floatingpatcherview"), floatingView);
}

void PatcherMagnifierComponent::stopMagnifying(bool freeLater)
{
    object_attr_setobj(magnifierObject, magSym("patcherview"), nullptr);
    object_attr_setobj(magnifierObject, magSym("floatingpatcherview"), nullptr);
    t_object *floating = floatingView;
    floatingView = nullptr;
    trackedView = nullptr;
    if (!floating)
        return;
    if (!freeLater) {
        clippedComponent->setContentComponent(nullptr);
        object_free(floating);
        return;
    }
    /* Told from a "free" notice, inside the registry's region: the lens's components are left as
       they are until the next loop turn. A canvas taken out of them reads its boxes under their
       locks, which another thread freeing an object may hold while it waits for the registry. */
    juce::Component::SafePointer<PatcherMagnifierComponent> self(this);
    juce::Component::SafePointer<juce::Component> shown(clippedComponent->getContentComponent());
    t_symbol *space = nullptr, *name = nullptr;
    const bool named = object_findregisteredbyptr(&space, &name, floating) == ZOV_ERR_NONE && space && name;
    juce::MessageManager::callAsync([self, shown, named, space, name, floating] {
        if (self && shown && self->clippedComponent->getContentComponent() == shown.getComponent())
            self->clippedComponent->setContentComponent(nullptr);
        if (named && object_findregistered(space, name) == floating)
            object_free(floating);
    });
}

void PatcherMagnifierComponent::freePatcherview() { stopMagnifying(false); }

void PatcherMagnifierComponent::notice(t_symbol *message, t_object *sender, void *data)
{
    const bool fromTracked = sender == trackedView;
    if (!fromTracked && sender != floatingView)
        return;
    if (message == magSym("free")) {
        // The floating view frees itself; the tracked one is freed by its patcher, which frees
        // the floating view next (same patcher) from a list it made before.
        if (!fromTracked)
            floatingView = nullptr;
        stopMagnifying(fromTracked);
        trackedComponent = nullptr;
        repaint();
        return;
    }
    if (message != magSym("attr_modified") || !data)
        return;
    auto *name = static_cast<t_symbol *>(object_method(static_cast<t_object *>(data), magSym("getname")));
    if (name == magSym("visible") && fromTracked) {
        freePatcherview();
        trackedComponent = nullptr;
        repaint();
        return;
    }
    synchronizeAttr(name, fromTracked);
}

void PatcherMagnifierComponent::synchronizeAttr(t_symbol *name, bool fromTracked)
{
    if (g_copyingAttribute || !isSynchronized(name) || !trackedView || !floatingView)
        return;
    g_copyingAttribute = true;
    t_object *from = fromTracked ? trackedView : floatingView;
    t_object *to = fromTracked ? floatingView : trackedView;
    long argc = 0;
    t_atom *argv = nullptr;
    if (object_attr_getvalueof(from, name, &argc, &argv) == ZOV_ERR_NONE)
        object_attr_setvalueof(to, name, argc, argv);
    if (argv)
        sysmem_freeptr(argv);
    g_copyingAttribute = false;
}

void PatcherMagnifierComponent::synchronizeAttributes()
{
    for (const char *name : {"presentation", "locked", "selectedboxes", "selectedlines"})
        synchronizeAttr(magSym(name), true);
}

void PatcherMagnifierComponent::centerMagnifierOnPosition(juce::Point<int> point)
{
    view::PatcherComponent *tracked = getTrackedComponent();
    if (!tracked || !trackedView || !floatingView)
        return;
    const int W = getWidth(), H = getHeight();
    t_rect r{};
    patcherview_get_rect(trackedView, &r);
    double span[4] = {-W / 2.0, -H / 2.0, r.width + W, r.height + H};
    object_attr_setdouble_array(floatingView, magSym("minimumviewspan"), 4, span);
    double cx = 0, cy = 0;
    tracked->screenToCanvas(point.x, point.y, cx, cy);
    const int w = W / 2, h = H / 2;
    double shown[4] = {cx - w / 2, cy - h / 2, double(w), double(h)};
    object_attr_setdouble_array(floatingView, magSym("visiblecanvasrect"), 4, shown);
    repaint();
}

void PatcherMagnifierComponent::resized()
{
    const int W = getWidth(), H = getHeight();
    clippedComponent->setBounds(getLocalBounds());
    lensPath.clear();
    lensPath.addEllipse(5.0f, 5.0f, float(W - 10), float(H - 10));
    clippedComponent->setClippingPath(lensPath);
    cornerPath.clear();
    cornerPath.addCentredArc(W / 2.0f, H / 2.0f, (W - 10) / 2.0f, (H - 10) / 2.0f, 0.0f,
                             juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi, true);
    cornerPath.lineTo(float(W - 5), float(H - 5));
    cornerPath.closeSubPath();
    const double a = W / 2.0, b = H / 2.0;
    const double d = std::sqrt(a * a + b * b) - a;
    const int k = int(std::lround(std::sqrt(d * d / 2.0)));
    settingsButton->setBounds(W - k, H - k, k / 2, k / 2);
    outline = {lensPath, cornerPath};
    for (const juce::Path *p : {&lensPath, &cornerPath}) {
        juce::Path stroked;
        juce::PathStrokeType(strokeWidth).createStrokedPath(stroked, *p);
        outline.push_back(stroked);
    }
    if (isOnDesktop())
        shapeWindow();
}

void PatcherMagnifierComponent::shapeWindow()
{
    juce::ComponentPeer *peer = getPeer();
    if (!peer || !peer->getNativeHandle())
        return;
    const auto window = static_cast<zov::platform::x11::WindowId>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()));
    zov::platform::x11::setOutline(window, magnifierOutline(outline, getWidth(), getHeight()));
    // Outside the outline the server gives the pointer to the windows below, whose peers would
    // still count the lens's whole square as covering them and drop the click: the flag alone
    // (the base class records it, leaving the server's input region as it is) tells them not to.
    peer->juce::ComponentPeer::setWindowIsTransparentToHitTest(true);
}

bool PatcherMagnifierComponent::hitTest(int x, int y)
{
    for (const juce::Path &p : outline)
        if (p.contains(float(x), float(y)))
            return true;
    return false;
}

void PatcherMagnifierComponent::paint(juce::Graphics &g)
{
    // outline holds the two strokes made at the last layout: a lens repaints at every move.
    g.setColour(juce::Colours::grey);
    g.fillPath(outline[2]);
    g.fillPath(cornerPath);
    g.fillPath(outline[3]);
    if (!trackedComponent.getComponent()) {
        g.setColour(juce::Colours::white);
        g.fillPath(lensPath);
    }
}

void PatcherMagnifierComponent::mouseMove(const juce::MouseEvent &e)
{
    if (mode == underCursor || (mode == underCursorWithOption && e.mods.isAltDown()))
        updateWithScreenPosition(e.getScreenPosition());
}

void PatcherMagnifierComponent::mouseDown(const juce::MouseEvent &e)
{
    const juce::Point<float> at = e.getEventRelativeTo(this).position;
    if (lensPath.contains(at) || cornerPath.contains(at)) {
        ignoreDrag = false;
        if (e.eventComponent == this) {
            dragStartX = getX();
            dragStartY = getY();
        }
    } else {
        ignoreDrag = true;
    }
}

void PatcherMagnifierComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (ignoreDrag)
        return;
    if (e.eventComponent != this) {
        mouseMove(e);
        return;
    }
    const juce::Point<int> moved = e.getScreenPosition() - e.getMouseDownScreenPosition();
    setTopLeftPosition(dragStartX + moved.x, dragStartY + moved.y);
    if (mode == underMagnifier)
        updateWithCurrentPosition();
}

void PatcherMagnifierComponent::settingsButtonClicked()
{
    juce::PopupMenu menu;
    const char *const items[] = {"Magnify under cursor", "Magnify under cursor when Option key is pressed",
                                 "Magnify under magnifier"};
    for (int i = 0; i < 3; ++i)
        menu.addItem(i + 1, juce::String::fromUTF8(str_tr(items[i])), true, mode == i + 1);
    juce::Component::SafePointer<PatcherMagnifierComponent> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(settingsButton.get()), [self](int chosen) {
        if (!self || chosen < 1 || chosen > 3 || chosen == self->mode)
            return;
        self->mode = chosen;
        self->updateWithCurrentPosition();
    });
}

PatcherMagnifierComponent *magnifierComponent()
{
    return s_magnifier_instance ? s_magnifier_instance->component : nullptr;
}

} // namespace zov::window

extern "C" {

void magnifier_toggle(void)
{
    if (!s_magnifier_instance)
        s_magnifier_instance = magnifierNewInstance();
    if (s_magnifier_instance && s_magnifier_instance->component)
        s_magnifier_instance->component->toggle();
}

void magnifier_shutdown(void)
{
    if (!s_magnifier_instance)
        return;
    t_magnifier *x = s_magnifier_instance;
    s_magnifier_instance = nullptr;
    object_free(x);
}

} // extern "C"
