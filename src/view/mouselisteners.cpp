/*
 * Lets an object follow a view's mouse by keeping a listener for it on the view's canvas. The
 * canvas stores these listeners; each one registers with the toolkit when constructed and
 * unregisters when destroyed, so adding to or erasing from the canvas's list is all the messages
 * do. An event is turned into a selector, looked up on the object at that moment, and called with
 * the view, canvas point and modifiers. A separate message tags the native window peer with an
 * object.
 */
#include "view/mouselisteners.h"

#include <algorithm>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patchertypes.h"
#include "view/mousemodifiers.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

using zov::asMethod;

namespace zov::view {

namespace {

using MouseFn = void (*)(void *, t_object *, t_pt, long);
using WheelFn = void (*)(void *, t_object *, t_pt, long, double, double);

// Goes through a plain function pointer before the final type. Fn must match the method's real
// signature, since nothing checks it here.
template <typename Fn> Fn callable(method m) { return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(m)); }

t_pt canvasPoint(PatcherComponent *canvas, const juce::MouseEvent &e)
{
    const juce::Point<int> p = e.getEventRelativeTo(canvas).getPosition();
    t_pt out{};
    canvas->componentPositionToCanvas(canvas, p.x, p.y, out.x, out.y);
    return out;
}

t_zov_err addListener(t_object *view, t_object *object)
{
    PatcherComponent *c = canvasOf(view);
    if (!c || !object)
        return ZOV_ERR_GENERIC;
    // Duplicates are not filtered: an object added twice is called twice per event, and one
    // removal takes out both listeners.
    c->mouseListeners.push_back(std::make_unique<PatcherviewMouseListener>(c, view, object));
    return ZOV_ERR_NONE;
}

/* Removes that object's listeners only: others watching the same view keep theirs. */
t_zov_err removeListener(t_object *view, t_object *object)
{
    PatcherComponent *c = canvasOf(view);
    if (!c || !object || c->mouseListeners.empty())
        return ZOV_ERR_GENERIC;
    auto &list = c->mouseListeners;
    const auto before = list.size();
    // Erasing destroys the listener, whose destructor takes it off the canvas.
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto &l) { return l->object == object; }),
               list.end());
    // An unchanged size means the object had no listener here, which is reported as an error.
    return list.size() < before ? ZOV_ERR_NONE : ZOV_ERR_GENERIC;
}

t_zov_err setEventContextParam(t_object *, t_object *object)
{
    if (!object)
        return ZOV_ERR_GENERIC;
    // Windows and holders write their peer through the pointer they are given.
    juce::ComponentPeer *peer = nullptr;
    // The pointer starts null, so an object that writes no peer ends in the error below.
    object_method(object, gensym("getcomponentpeer"), &peer);
    if (!peer)
        return ZOV_ERR_GENERIC;
    peer->eventContextParam = object;
    return ZOV_ERR_NONE;
}

} // namespace

PatcherviewMouseListener::PatcherviewMouseListener(PatcherComponent *canvas, t_object *view, t_object *object)
    : object(object), canvas(canvas), view(view)
{
    // True asks for the events of nested child components as well, not just the canvas's own.
    canvas->addMouseListener(this, true);
}

PatcherviewMouseListener::~PatcherviewMouseListener() { canvas->removeMouseListener(this); }

void PatcherviewMouseListener::send(const juce::MouseEvent &e, const char *selector)
{
    // An object without a method for this event is passed over.
    if (method m = zgetfn(object, gensym(selector)))
        callable<MouseFn>(m)(object, view, canvasPoint(canvas, e), zov_modifiers_from_juce_modifier_keys(e.mods, 0));
}

void PatcherviewMouseListener::mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel)
{
    if (method m = object ? zgetfn(object, gensym("mousewheel")) : nullptr)
        callable<WheelFn>(m)(object, view, canvasPoint(canvas, e), zov_modifiers_from_juce_modifier_keys(e.mods, 0),
                             wheel.deltaX, wheel.deltaY);
}

void addMouseListenerMessages(t_class *viewClass)
{
    class_addmethod(viewClass, asMethod(&addListener), "addmouselistener", ATOM_OBJECT, 0);
    class_addmethod(viewClass, asMethod(&removeListener), "removemouselistener", ATOM_OBJECT, 0);
    class_addmethod(viewClass, asMethod(&setEventContextParam), "seteventcontextparam", ATOM_OBJECT, 0);
}

} // namespace zov::view
