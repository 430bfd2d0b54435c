/*
 * Gives toolbar controls their shared colours, hover and value handling, and builds the zoom menu
 * on top of them. The zoom menu is a pair: a nobox object that stays attached to the active view,
 * and a juce component that draws the percentage. A change of zoom reaches the object as a
 * notification and goes on to the component, while a menu choice goes from the component to the
 * view and comes back the same way. registerToolbarControlClasses() has to run before a zoom
 * object is made, since zoomNew allocates from the class it stores.
 */
#include "window/toolbarcontrols.h"

#include <cmath>
#include <mutex>

#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "view/patcherview.h"
#include "window/patcherframe.h"
#include "window/patchertoolbar.h"
#include "window/toolbarbutton.h"
#include "window/toolbaraudio.h"
#include "window/toolbaritems.h"
#include "zov/patcherview.h"
#include "zov/registration.h"

namespace zov::window {

namespace {

// The lookup works on the by-value parameter, which starts as the fallback, so the caller's own
// colour changes only when it assigns the result.
juce::Colour controlColour(const char *name, juce::Colour otherwise)
{
    jcolor_getjucecolor(zov::sym(name), otherwise);
    return otherwise;
}

// An item that sits in no toolbar counts as being in an inactive window.
bool controlWindowActive(const PatcherToolbarItemComponent &item)
{
    auto *toolbar = item.findParentComponentOfClass<PatcherToolbarComponent>();
    return toolbar && toolbar->isWindowActive();
}

} // namespace

ToolbarControlComponent::ToolbarControlComponent(PatcherToolbarItemComponent &item, t_object *object)
    : item_(item), object_(object)
{
    setWantsKeyboardFocus(false);
}

// Children still attached at this point are deleted, so a child made with new needs no other
// owner. Child components that are members of a subclass are already destroyed by now and have
// left the child list.
ToolbarControlComponent::~ToolbarControlComponent() { deleteAllChildren(); }

// juce sends enter and exit to the component under the pointer, which is this control, so both are
// passed on in the item's coordinates to let the item react to hovering as well.
void ToolbarControlComponent::mouseEnter(const juce::MouseEvent &e) { item_.mouseEnter(e.getEventRelativeTo(&item_)); }
void ToolbarControlComponent::mouseExit(const juce::MouseEvent &e) { item_.mouseExit(e.getEventRelativeTo(&item_)); }

// The value is clamped before the comparison, so 200 is stored as 127 and a second 200 causes no
// repaint.
void ToolbarControlComponent::setValue(int value)
{
    value = std::clamp(value, 0, 127);
    if (value == value_)
        return;
    value_ = value;
    repaint();
}

// Both arguments come in as fallbacks and go out as results, so callers must set them first. In an
// inactive window or a disabled control the two become the same colour, with the incoming off as
// the fallback and the incoming on ignored.
void ToolbarControlComponent::getEnabledColors(juce::Colour &on, juce::Colour &off) const
{
    if (controlWindowActive(item_) && isEnabled()) {
        on = controlColour("toolbar_enabled_on", on);
        off = controlColour("toolbar_enabled_off", off);
    } else {
        on = off = controlColour("toolbar_disabled_inactive", off);
    }
}

// This and the background colour depend on the window being active, not on whether the control is
// enabled.
void ToolbarControlComponent::getDisabledColor(juce::Colour &c) const
{
    c = controlColour(controlWindowActive(item_) ? "toolbar_disabled_active" : "toolbar_disabled_inactive", c);
}

void ToolbarControlComponent::getBackgroundColor(juce::Colour &c) const
{
    c = controlColour(controlWindowActive(item_) ? "toolbar_background_active" : "toolbar_background_inactive", c);
}

// Either pointer may be null. A juce parent does not own its children and this class has no
// destructor, so freeing the two stays with whoever made them.
DoubleHolderComponent::DoubleHolderComponent(juce::Component *first, juce::Component *second)
    : first_(first), second_(second)
{
    if (first_)
        addChildComponent(first_);
    if (second_)
        addChildComponent(second_);
}

void DoubleHolderComponent::resized()
{
    for (juce::Component *c : {first_, second_})
        if (c)
            c->setBounds(getLocalBounds());
}

/* ---------------------------------------------------------------- the zoom menu */

const std::vector<int> &ToolbarViewZoomMenuComponent::steps()
{
    // An entry's menu id is its index here plus one, because juce reports 0 for a menu closed
    // without a choice. makeMenu() and chooseStep() both rely on that.
    static const std::vector<int> table = {25, 50, 75, 100, 125, 150, 200, 300, 400};
    return table;
}

ToolbarViewZoomMenuComponent::ToolbarViewZoomMenuComponent(PatcherToolbarItemComponent &item, t_object *object,
                                                           double zoom)
    : ToolbarControlComponent(item, object), zoom_(zoom)
{
}

void ToolbarViewZoomMenuComponent::setZoom(double zoom)
{
    // A NaN or infinite zoom is dropped and the last good value stays on show.
    if (!std::isfinite(zoom) || zoom == zoom_)
        return;
    zoom_ = zoom;
    repaint();
}

// The cast drops the fraction, so a zoom of 0.666 reads 66%. The limit of 1e9 keeps the cast
// within int, and anything beyond it, or not finite, reads 0%.
juce::String ToolbarViewZoomMenuComponent::getZoomText() const
{
    const double percent = zoom_ * 100.0;
    return juce::String(std::isfinite(percent) && std::fabs(percent) < 1e9 ? static_cast<int>(percent) : 0) + "%";
}

void ToolbarViewZoomMenuComponent::paint(juce::Graphics &g)
{
    juce::Colour on, off = juce::Colours::white;
    getEnabledColors(on, off);
    const juce::Font font(13.0f, juce::Font::bold);
    // Kept for mouseDown(), which places the menu by the height of the text.
    fontHeight_ = font.getHeight();
    g.setFont(font);
    g.setColour(off);
    g.drawText(getZoomText(), 8, 0, getWidth() - 8, getHeight(), juce::Justification::centredLeft, false);
    // The triangle points down, with its tip just below the middle. At height 24 and font height
    // 13, the tip is at 12 + 2.6 = 14.6 and the flat edge at 9.6.
    const float y0 = getHeight() / 2.0f + 0.2f * fontHeight_;
    juce::Path arrow;
    arrow.addTriangle(46.0f, y0, 43.0f, y0 - 5.0f, 49.0f, y0 - 5.0f);
    g.fillPath(arrow);
}

juce::PopupMenu ToolbarViewZoomMenuComponent::makeMenu() const
{
    juce::PopupMenu menu;
    // Rounded to a whole percent before the comparison: 1.248 gives 125 and ticks that step, while
    // 1.1 gives 110 and ticks none.
    const int current = static_cast<int>(std::lround(zoom_ * 100.0));
    for (size_t i = 0; i < steps().size(); ++i)
        menu.addItem(static_cast<int>(i) + 1, juce::String(steps()[i]) + "%", true, steps()[i] == current);
    return menu;
}

// The target is the object the view's window answers to "getassoc", or the active view itself when
// there is no window or no answer. Ids outside the table, such as the 0 of a dismissed menu, do
// nothing. zoom_ is not touched here: the text follows once the object is notified of the view's
// new zoom.
void ToolbarViewZoomMenuComponent::chooseStep(int id)
{
    if (id < 1 || id > static_cast<int>(steps().size()))
        return;
    t_object *view = item_.getActivePatcherview();
    t_object *window = nullptr, *associated = nullptr;
    if (view)
        object_method(view, zov::sym("getwind"), &window);
    if (window)
        associated = static_cast<t_object *>(object_method(window, zov::sym("getassoc")));
    if (!associated)
        associated = view;
    if (!associated)
        return;
    if (object_)
        object_attach_byptr_register(object_, associated, zov::sym("nobox"));
    patcherview_set_zoomfactor(associated, steps()[static_cast<size_t>(id - 1)] / 100.0);
}

void ToolbarViewZoomMenuComponent::mouseDown(const juce::MouseEvent &e)
{
    if (checkEditClick(e))
        return;
    const juce::Rectangle<int> r = getScreenBounds();
    // The menu is anchored to a strip one text line high around the control's middle, starting 10
    // pixels in. At height 24 and font height 13 it begins 12 - 6 = 6 pixels down. The width stays
    // at least 1 even for a very narrow control.
    const juce::Rectangle<int> below(r.getX() + 10, r.getY() + r.getHeight() / 2 - static_cast<int>(fontHeight_ / 2),
                                     std::max(1, r.getWidth() - 10), static_cast<int>(fontHeight_));
    // The menu returns at once and answers later, when the toolbar may already have deleted this
    // control, hence the SafePointer test.
    makeMenu().showMenuAsync(juce::PopupMenu::Options().withTargetScreenArea(below),
                             [self = juce::Component::SafePointer<ToolbarViewZoomMenuComponent>(this)](int chosen) {
                                 if (self)
                                     self->chooseStep(chosen);
                             });
}

namespace {

// The t_object header must stay first, since the object functions receive a pointer to the whole
// struct. view is the view this object is attached to, or null.
struct ZoomMenuObject {
    t_object ob;
    PatcherToolbarItemComponent *item;
    void *control;
    ToolbarViewZoomMenuComponent *component;
    t_object *view;
    double zoom;
};

t_class *g_zoomClass = nullptr;

// Stands at 1.0 without a view and for a zoom that is zero, negative or not finite.
double zoomOfView(t_object *view)
{
    const double z = view ? object_attr_getfloat(view, zov::sym("zoomfactor")) : 1.0;
    return std::isfinite(z) && z > 0 ? z : 1.0;
}

// Moves the attachment from the old view to the new one. The early return keeps a view from being
// attached twice. The zoom is stored in the object as well, because zoomNew calls this before a
// component exists.
void followView(ZoomMenuObject *x, t_object *view)
{
    if (view == x->view)
        return;
    if (x->view)
        object_detach_byptr(x, x->view);
    x->view = view;
    if (view)
        object_attach_byptr_register(x, view, zov::sym("nobox"));
    x->zoom = zoomOfView(view);
    if (x->component)
        x->component->setZoom(x->zoom);
}

void *zoomNew(PatcherToolbarItemComponent *item, void *control)
{
    auto *x = static_cast<ZoomMenuObject *>(object_alloc(g_zoomClass));
    if (!x)
        return nullptr;
    x->item = item;
    x->control = control;
    x->component = nullptr;
    // Must be null before followView(), which compares with it and detaches from whatever it
    // holds.
    x->view = nullptr;
    x->zoom = 1.0;
    // Attached to the application object as well, so that zoomNotify hears when the active window
    // changes.
    if (auto *application = static_cast<t_object *>(zov::sym("zov")->s_thing))
        object_attach_byptr_register(x, application, zov::sym("nobox"));
    followView(x, item ? item->getActivePatcherview() : nullptr);
    return x;
}

void zoomFree(ZoomMenuObject *x)
{
    if (x->view)
        object_detach_byptr(x, x->view);
    if (auto *application = static_cast<t_object *>(zov::sym("zov")->s_thing))
        object_detach_byptr(x, application);
}

// Two changes matter: the zoom of the followed view, and a new active window, after which the
// item's active view is looked up again. A zoom change from another sender is ignored.
void zoomNotify(ZoomMenuObject *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg != zov::sym("attr_modified") || !data)
        return;
    auto *name = static_cast<t_symbol *>(object_method(data, zov::sym("getname")));
    if (name == zov::sym("zoomfactor") && sender == x->view) {
        x->zoom = zoomOfView(x->view);
        if (x->component)
            x->component->setZoom(x->zoom);
    } else if (name == zov::sym("activewindow") && x->item) {
        followView(x, x->item->getActivePatcherview());
    }
}

void zoomCreateComponent(ZoomMenuObject *x, juce::Component **out)
{
    if (!out || !x->item)
        return;
    // The component starts from the zoom already read in followView(), and gets the object so that
    // chooseStep() can attach it to the view.
    x->component = new ToolbarViewZoomMenuComponent(*x->item, &x->ob, x->zoom);
    *out = x->component;
}

} // namespace

t_class *toolbarControlClass(const char *name, method make, method free, long size,
                             std::initializer_list<std::pair<method, const char *>> messages)
{
    t_class *c = class_new(name, make, free, size, nullptr, 0);
    if (!c)
        return nullptr;
    for (const auto &[m, message] : messages)
        class_addmethod(c, m, message, ATOM_NOTCALLABLE, 0);
    class_register(zov::sym("nobox"), c);
    return c;
}

void registerToolbarControlClasses()
{
    static std::once_flag once;
    std::call_once(once, [] {
        t_class *c = class_new("viewzoommenu", zov::asMethod(&zoomNew), zov::asMethod(&zoomFree),
                               sizeof(ZoomMenuObject), nullptr, 0);
        if (!c)
            return;
        class_addmethod(c, zov::asMethod(&zoomNotify), "notify", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&zoomCreateComponent), "createcomponent", ATOM_NOTCALLABLE, 0);
        class_register(zov::sym("nobox"), c);
        // Set only once the class is complete and registered. The two calls after the block run
        // each time, outside this guard.
        g_zoomClass = c;
    });
    registerToolbarItemClasses();
    registerToolbarAudioClasses();
}

} // namespace zov::window
