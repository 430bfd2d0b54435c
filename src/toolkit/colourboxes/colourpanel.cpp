/* The colour panel object: who holds the system colour panel, and where its colours go.
   Clients attach to the registered panel, so object_notify reaches only the one target. */
#include "toolkit/colourboxes/colourpanel.h"

#include <juce_events/juce_events.h>

#include <vector>

#include "editing/controller.h"
#include "object/atomaccessors.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "menus/runcommand.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/controllerseam.h"
#include "patcher/patcher.h"
#include "time/inputstate.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/systemcolourpanel.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace {

// Holds the single panel object and decides where a colour from the system panel goes. A client
// claims the panel through colorpanel_enable with a colour and gives it up with a null one; while
// it holds the claim it is told of attaching, colour changes, the end of a mouse drag and
// detaching. With no target, a colour goes to the selection of the front patcher, and a new
// selection sets the panel's colour in return. Registration has to come first, since the entry
// points return at once while g_panel is null.
class ColorPanelMouseTrackTimer;

struct t_colorpanel {
    t_object ob;
    t_object *target;
    t_jrgba colour;
    // Set by a claim that asks to show and cleared only by panelClosing. A release leaves it set,
    // so the still open panel goes on following the selection.
    char shown;
    char tracking;
    // Made at the first colorpanel_startmousetracktimer and kept; stopTracking stops it without
    // deleting it.
    ColorPanelMouseTrackTimer *timer;
};

t_class *g_panelClass = nullptr;
t_colorpanel *g_panel = nullptr; // main thread only, from registration to the end

void sendToTarget(t_colorpanel *x, const char *message, void *data = nullptr)
{
    object_notify(x, gensym(message), data);
}

// Polls the left button and reports its release once for each arming. After that report it keeps
// ticking idly until stopTracking stops it.
class ColorPanelMouseTrackTimer : public juce::Timer {
public:
    explicit ColorPanelMouseTrackTimer(t_colorpanel *p) : panel(p) {}
    void timerCallback() override
    {
        if (armed && !IsLeftMouseButtonDown()) {
            // Disarmed before the message goes out, so a target that starts tracking again from
            // its handler stays armed.
            armed = 0;
            sendToTarget(panel, "colormouseup");
        }
    }
    t_colorpanel *panel;
    int64_t armed = 0;
};

void stopTracking(t_colorpanel *x)
{
    if (x->timer)
        x->timer->stopTimer();
    x->tracking = 0;
}

void release(t_colorpanel *x, t_object *target)
{
    // Tracking ends even when the caller is not the current target; the detach below is for the
    // holder alone.
    stopTracking(x);
    if (!target || target != x->target)
        return;
    // Sent while the target is still attached, since after the detach object_notify would no
    // longer reach it.
    sendToTarget(x, "paneldetaching");
    object_detach_byptr(target, x);
    x->target = nullptr;
}

void claim(t_colorpanel *x, t_object *target, const t_jrgba &colour, long show)
{
    // A second claim by the same target skips this block: it is not attached twice and gets no
    // attach or detach notice, only the new colour.
    if (target != x->target) {
        if (x->target) {
            sendToTarget(x, "paneldetaching");
            object_detach_byptr(x->target, x);
        }
        x->target = target;
        if (target) {
            // Attached first, so that the new target hears its own "panelattaching".
            object_attach_byptr(target, x);
            sendToTarget(x, "panelattaching");
        }
    }
    x->colour = colour;
    // Without show the system panel takes the colour but is not opened, and shown keeps its value.
    if (!show) {
        cocoa_utils_colorpanel_setcolor(&x->colour);
        return;
    }
    cocoa_utils_colorpanel_init(&x->ob);
    cocoa_utils_colorpanel_show(&x->colour, 1);
    x->shown = 1;
}

std::vector<t_object *> objectsOf(t_object *view, const char *attr)
{
    long count = 0;
    t_atom *atoms = nullptr;
    // Collects the non-null object atoms of the attribute. The objects are borrowed; only the atom
    // array is freed here.
    std::vector<t_object *> out;
    object_attr_getvalueof(view, gensym(attr), &count, &atoms);
    for (long i = 0; i < count; ++i)
        if (atom_gettype(atoms + i) == ATOM_OBJECT && atom_getobj(atoms + i))
            out.push_back(static_cast<t_object *>(atom_getobj(atoms + i)));
    sysmem_freeptr(atoms);
    return out;
}

t_object *frontPatcherView()
{
    t_object *window = interface_gettopnonfloatingwindow();
    if (!window || object_classname(window) != gensym("jwind"))
        return nullptr;
    auto *owner = static_cast<t_object *>(object_method(window, gensym("getowner")));
    return owner && object_classname(owner) == gensym("patcherview") ? owner : nullptr;
}

/* The selected boxes and cords of the front patcher take the colour as one undo step. */
void colourSelection(const t_jrgba &colour)
{
    t_object *view = frontPatcherView();
    if (!view)
        return;
    std::vector<t_object *> objects = objectsOf(view, "selectedboxes");
    std::vector<t_object *> cords = objectsOf(view, "selectedlines");
    objects.insert(objects.end(), cords.begin(), cords.end());
    if (objects.empty())
        return;
    t_object *patcher = patcherview_get_patcher(view);
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    // The last way out before the transaction opens, so each begin below meets its end.
    if (!controller)
        return;
    for (t_object *o : objects)
        object_attr_setlong(o, gensym("editactive"), 1);
    jpatchercontroller_begintransaction_localized(controller, gensym("colorchange"));
    t_atom values[4];
    zov::toolkitboxes::colourAtoms(colour, values);
    for (t_object *o : objects) {
        // Each object names the attribute that takes its colour, so one choice can set different
        // attributes across the selection; "color" is the fallback.
        t_symbol *attr = object_attr_getsym(o, gensym("colorattrname"));
        if (!attr || attr == gensym(""))
            attr = gensym("color");
        t_atom box;
        atom_setobj(&box, o);
        jpatchercontroller_setattr(controller, 1, &box, attr, 0, 4, values);
    }
    for (t_object *o : objects)
        object_attr_setlong(o, gensym("editactive"), 0);
    jpatchercontroller_endtransaction(controller);
}

void panelColourChanged(t_colorpanel *x, t_jrgba *colour)
{
    if (!colour)
        return;
    if (x->target) {
        sendToTarget(x, "colorchanged", colour);
        return;
    }
    colourSelection(*colour);
}

void panelClosing(t_colorpanel *x)
{
    if (!x->shown)
        return;
    // The system panel lets go of this object first, then the target is told and detached; shown
    // is still set during that notice.
    cocoa_utils_colorpanel_init(nullptr);
    release(x, x->target);
    x->shown = 0;
}

void panelNotify(t_colorpanel *x, t_symbol *, t_symbol *msg, void *, void *)
{
    if (msg == gensym("free"))
        panelClosing(x);
}

void followSelection(zov::view::PatcherComponent *canvas) { colorpanel_notify_selection_changed(canvas); }

} // namespace

namespace zov::toolkitboxes {

t_object *colourPanel() { return g_panel ? &g_panel->ob : nullptr; }
t_object *colourPanelTarget() { return g_panel ? g_panel->target : nullptr; }
bool colourPanelShown() { return g_panel && g_panel->shown; }
bool colourPanelTracking() { return g_panel && g_panel->tracking; }

void tickColourPanelMouseTracking()
{
    if (g_panel && g_panel->timer && g_panel->tracking)
        g_panel->timer->timerCallback();
}

void registerColourPanelClass()
{
    if (g_panelClass)
        return;
    t_class *c = class_new("colorpanel", nullptr, nullptr, sizeof(t_colorpanel), nullptr, 0, 0);
    class_addmethod(c, zov::asMethod(&panelColourChanged), "colorchanged", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&panelClosing), "panelclosing", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&panelNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_panelClass = c;
    // If the allocation fails, g_panel stays null and the class guard above prevents a second
    // attempt.
    g_panel = static_cast<t_colorpanel *>(object_alloc(c));
    if (g_panel)
        object_register(gensym("nobox"), symbol_unique(), g_panel);
    zov::view::setSelectionChangeListener(&followSelection);
}

} // namespace zov::toolkitboxes

extern "C" {

void colorpanel_enable(t_object *target, t_jrgba *colour, long show)
{
    if (!g_panel)
        return;
    // The null colour, not the target, means release. A colour with a null target drops the
    // present claim and sends later colours to the selection.
    if (colour)
        claim(g_panel, target, *colour, show);
    else
        release(g_panel, target);
}

void colorpanel_notify_selection_changed(void *canvas)
{
    // A claimed panel keeps its client's colour, whatever gets selected.
    if (!g_panel || !g_panel->shown || g_panel->target || !canvas)
        return;
    t_jrgba colour;
    if (!static_cast<zov::view::PatcherComponent *>(canvas)->getColorOfSelection(&colour))
        return;
    g_panel->colour = colour;
    cocoa_utils_colorpanel_setcolor(&g_panel->colour);
}

void colorpanel_startmousetracktimer(t_object *panel)
{
    auto *x = reinterpret_cast<t_colorpanel *>(panel);
    if (!x || x != g_panel)
        return;
    if (!x->timer)
        x->timer = new ColorPanelMouseTrackTimer(x);
    // Calling again during tracking arms the same timer anew and restarts its 100 ms period.
    x->timer->armed = 1;
    x->timer->startTimer(100);
    x->tracking = 1;
}

} // extern "C"
