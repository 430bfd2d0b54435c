/* The OpenGL box view. The component belongs to the view (through the owner's box component);
   the jglbox reaches it through a safe pointer and the component reaches the jglbox through a
   pointer the jglbox clears when it goes, so neither side ever tells a freed one. A move
   reaches the owner once per notice of the watched component (the watcher's own callback;
   its listener callbacks only feed that one). */
#include "toolkit/boxes/glbox.h"

#include <cmath>
#include <limits>
#include <new>

#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "zov/geometry.h"

namespace zov::toolkitboxes {

namespace {

int glBoxClampToInt(double v)
{
    constexpr double lo = std::numeric_limits<int>::min(), hi = std::numeric_limits<int>::max();
    return static_cast<int>(std::trunc(v < lo ? lo : v > hi ? hi : v));
}

} // namespace

bool glBoxBounds(double x, double y, double width, double height, juce::Rectangle<int> &bounds)
{
    // One value that is not finite refuses the whole rectangle before bounds is written, so no
    // half-filled rectangle comes out.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height))
        return false;
    bounds = {glBoxClampToInt(x), glBoxClampToInt(y), glBoxClampToInt(width), glBoxClampToInt(height)};
    return true;
}

// The movement watcher follows w, which jglboxNewView sets to the view's outermost component, so
// the notices come from that one moving and not from the owner placing this component.
GLBoxComponent::GLBoxComponent(t_jglbox *b, t_object *v, juce::Component *w, juce::Component *box)
    : juce::ComponentMovementWatcher(w), glbox(b), view(v), watched(w), boxComponent(box)
{
    setOpaque(true);
    setVisible(false);
}

GLBoxComponent::~GLBoxComponent()
{
    // A later view's component may already have taken the place in the jglbox; its entry must
    // stay, so only our own is cleared.
    if (glbox && glbox->g_component.getComponent() == this)
        glbox->g_component = nullptr;
}

void GLBoxComponent::tellOwner(const char *message)
{
    // The jglbox may be gone, and the owner need not implement the message; either way nothing is
    // sent. The view goes along so that an owner shown in several views can tell which one
    // changed.
    t_object *owner = glbox ? glbox->g_owner : nullptr;
    if (method m = owner ? zgetfn(owner, gensym(message)) : nullptr)
        m(owner, view);
}

void GLBoxComponent::componentMovedOrResized(bool, bool) { tellOwner("boxscreenrectchanged"); }

void GLBoxComponent::componentVisibilityChanged()
{
    // isShowing takes the parents into account too. Only hiding is reported here; coming back into
    // sight sends nothing.
    if (watched && !watched->isShowing())
        tellOwner("patcherview_invis");
}

template <typename Handler>
void GLBoxComponent::forward(const juce::MouseEvent &e, Handler handler)
{
    juce::Component *box = boxComponent.getComponent();
    // An event that began in the box component is not handed back to it, or the two could pass it
    // to each other without end.
    if (!box || e.originalComponent == box)
        return;
    // The position is converted to the box component's coordinates, because "setrect" can put this
    // component at an offset from it.
    handler(*box, e.getEventRelativeTo(box));
}

void GLBoxComponent::mouseMove(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseMove(r); });
}

void GLBoxComponent::mouseEnter(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseEnter(r); });
}

void GLBoxComponent::mouseExit(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseExit(r); });
}

void GLBoxComponent::mouseDown(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseDown(r); });
}

void GLBoxComponent::mouseDrag(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseDrag(r); });
}

void GLBoxComponent::mouseUp(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseUp(r); });
}

void GLBoxComponent::mouseDoubleClick(const juce::MouseEvent &e)
{
    forward(e, [](juce::Component &c, const juce::MouseEvent &r) { c.mouseDoubleClick(r); });
}

} // namespace zov::toolkitboxes

using zov::toolkitboxes::GLBoxComponent;

namespace {

t_class *g_jglbox = nullptr;

void *jglboxNew(t_symbol *, long argc, t_atom *argv)
{
    auto *owner = argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT ? static_cast<t_object *>(atom_getobj(argv))
                                                                         : nullptr;
    if (!owner)
        return nullptr;
    auto *x = static_cast<t_jglbox *>(object_alloc(g_jglbox));
    if (!x)
        return nullptr;
    x->g_owner = owner;
    // The object's memory comes without C++ construction, so the safe pointer is built in place
    // and jglboxFree destroys it by hand.
    new (&x->g_component) juce::Component::SafePointer<GLBoxComponent>();
    // If attaching under "box" fails, a plain attachment is tried instead, so that the detach in
    // jglboxFree has its counterpart.
    if (object_attach_byptr_register(x, owner, gensym("box")) != ZOV_ERR_NONE)
        object_attach_byptr(x, owner);
    return x;
}

void jglboxFree(t_jglbox *x)
{
    // The component can outlive the jglbox, since the view owns it. With its back pointer cleared,
    // tellOwner finds no owner and stays silent.
    if (GLBoxComponent *c = x->g_component.getComponent())
        c->glbox = nullptr;
    if (x->g_owner)
        object_detach_byptr(x, x->g_owner);
    x->g_component.~SafePointer();
}

void jglboxNewView(t_jglbox *x, t_object *view)
{
    if (!view)
        return;
    juce::Component *outermost = nullptr, *boxComponent = nullptr;
    object_method(view, gensym("getcomponent"), &outermost);
    object_method(view, gensym("boxcomponent"), x->g_owner, &boxComponent);
    if (x->g_component.getComponent())
        object_error(&x->g_ob, "ERROR GLBoxComponent should be NULL");
    if (!outermost)
        return;
    auto *c = new GLBoxComponent(x, view, outermost, boxComponent);
    x->g_component = c;
    // The argument travels untyped and GLBoxComponent has a second base class, so the cast makes
    // sure that the receiver gets a true juce::Component pointer.
    object_method(view, gensym("setcontainedcomponent"), x->g_owner, static_cast<juce::Component *>(c));
    // Without a parent the component is still ours to delete; its destructor then empties
    // g_component as well.
    if (!c->getParentComponent()) {
        delete c; // no box component took it
        return;
    }
    c->setVisible(false);
}

void jglboxFreeView(t_jglbox *x, t_object *) { x->g_component = nullptr; }

void jglboxNativeWindow(t_jglbox *x, void **out)
{
    // With no component, out keeps its old value, so the caller has to initialise it.
    if (GLBoxComponent *c = x->g_component.getComponent(); c && out)
        *out = static_cast<juce::Component *>(c);
}

void jglboxSetVisible(t_jglbox *x, t_atom_long visible)
{
    if (GLBoxComponent *c = x->g_component.getComponent())
        c->setVisible(visible != 0);
}

void jglboxSetRect(t_jglbox *x, t_rect *r)
{
    GLBoxComponent *c = x->g_component.getComponent();
    juce::Rectangle<int> bounds;
    if (c && r && zov::toolkitboxes::glBoxBounds(r->x, r->y, r->width, r->height, bounds))
        c->setBounds(bounds);
}

t_atom_long jglboxNotify(t_jglbox *, t_symbol *, t_symbol *, void *, void *) { return 0; }

void jglboxNothing(t_jglbox *, t_object *) {}

} // namespace

void jglbox_initclass(void)
{
    if (g_jglbox)
        return;
    t_class *c = class_new("jglbox", zov::asMethod(&jglboxNew), zov::asMethod(&jglboxFree), sizeof(t_jglbox), nullptr,
                           ATOM_VARLIST, 0);
    if (!c)
        return;
    class_obexoffset_set(c, static_cast<long>(offsetof(t_jglbox, g_obex)));
    class_addmethod(c, zov::asMethod(&jglboxNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jglboxFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jglboxNativeWindow), "nativewindow", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jglboxSetVisible), "setvisible", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&jglboxSetRect), "setrect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jglboxNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&jglboxNothing), "patcherview_notify_locked", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    // Set last, so a failed class_new leaves it null and the next call tries again.
    g_jglbox = c;
}
