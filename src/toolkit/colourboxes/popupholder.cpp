/* "colorpopupholder": the window class of the colour popup's patcher view. A borderless
   window the window manager leaves alone, at the rectangle it is given, holding the view's
   canvas. A press anywhere else in the program (outside an open menu) tells the view's owner
   "clickinscreen", after the press has been handled, so that the owner may free the view, and
   this window. */
#include <juce_gui_basics/juce_gui_basics.h>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"

namespace {

// Wraps a patcher view's canvas in a temporary desktop window and exposes it as an object that the
// view drives by messages such as "vis", "setrect" and "getrect". The holder object owns the
// window, while the window borrows the view and its canvas. A global mouse listener lives as long
// as the window and turns presses elsewhere into a delayed "clickinscreen" to the view's owner.
// That call may destroy the window, so nothing may touch the window after it.
class PopupHolderWindow : public juce::Component {
public:
    explicit PopupHolderWindow(t_object *v) : view(v), outside(*this)
    {
        setOpaque(true);
        if (juce::Component *canvas = zov::view::canvasOf(view)) {
            // These values are the starting bounds if the patcher leaves them unchanged.
            t_rect def{0, 0, 210, 141};
            jpatcher_get_defrect(object_attr_getobj(view, gensym("patcher")), &def);
            setBounds(juce::roundToInt(def.x), juce::roundToInt(def.y), juce::roundToInt(def.width),
                      juce::roundToInt(def.height));
            // Adding a child does not pass ownership in JUCE, so deleting this window leaves the
            // canvas alive.
            addAndMakeVisible(canvas);
            canvas->setBounds(getLocalBounds());
        }
        juce::Desktop::getInstance().addGlobalMouseListener(&outside);
    }
    // The desktop keeps a plain pointer to the listener, which is a member of this window, so it
    // must be removed before the member goes.
    ~PopupHolderWindow() override { juce::Desktop::getInstance().removeGlobalMouseListener(&outside); }

    void resized() override
    {
        for (juce::Component *c : getChildren())
            c->setBounds(getLocalBounds());
    }
    void paint(juce::Graphics &g) override { g.fillAll(juce::Colours::black); }

    void show()
    {
        if (!isOnDesktop())
            addToDesktop(juce::ComponentPeer::windowIsTemporary);
        setVisible(true);
        // False raises the window without taking the keyboard focus.
        toFront(false);
    }

    t_object *const view;

private:
    void clickedOutside()
    {
        if (t_object *owner = object_attr_getobj(view, gensym("owner")))
            object_method(owner, gensym("clickinscreen"));
    }

    // A separate listener, because a Component is itself a MouseListener: the window's own presses
    // would otherwise arrive in the same method as the global ones.
    struct Outside : juce::MouseListener {
        explicit Outside(PopupHolderWindow &w) : window(w) {}
        void mouseDown(const juce::MouseEvent &e) override
        {
            // An open menu is modal in JUCE, so its presses are left to it; a hidden window has
            // nothing to close.
            if (!window.isVisible() || juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
                return;
            // A press on the canvas or one of its children has this window as its top level and so
            // counts as inside.
            juce::Component *top = e.eventComponent ? e.eventComponent->getTopLevelComponent() : nullptr;
            if (top == &window)
                return;
            // The window may be deleted before the queued call runs; the SafePointer then reads
            // null and the call does nothing.
            juce::Component::SafePointer<PopupHolderWindow> self(&window);
            juce::MessageManager::callAsync([self] {
                if (self)
                    self->clickedOutside();
            });
        }
        PopupHolderWindow &window;
    } outside;
};

// The t_object must stay first, since the object system's pointer is cast to this type.
struct t_popupholder {
    t_object ob;
    PopupHolderWindow *window;
};

t_class *g_holderClass = nullptr;

void *holderNew(t_symbol *, long argc, t_atom *argv)
{
    // The one argument used is the view; without it no holder is made, so the methods below can
    // rely on having a window.
    if (argc < 1 || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *x = static_cast<t_popupholder *>(object_alloc(g_holderClass));
    if (!x)
        return nullptr;
    x->window = new PopupHolderWindow(static_cast<t_object *>(atom_getobj(argv)));
    return x;
}

void holderFree(t_popupholder *x)
{
    delete x->window;
    x->window = nullptr;
}

void holderVis(t_popupholder *x) { x->window->show(); }
void holderInvis(t_popupholder *x) { x->window->setVisible(false); }

// Returns 1 when the rectangle was filled in, 0 when there was nowhere to put it.
t_atom_long holderGetRect(t_popupholder *x, t_rect *r)
{
    if (!r)
        return 0;
    const juce::Rectangle<int> b = x->window->getBounds();
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
    return 1;
}

void holderSetRect(t_popupholder *x, t_rect *r)
{
    // Rounds to whole pixels, so 99.6 becomes 100 and "getrect" then reports 100. A change of size
    // reaches the canvas through resized.
    if (r)
        x->window->setBounds(juce::roundToInt(r->x), juce::roundToInt(r->y), juce::roundToInt(r->width),
                             juce::roundToInt(r->height));
}

// The holder stands as its own window object.
void *holderGetWind(t_popupholder *x) { return x; }

void holderNothing(t_popupholder *) {}

} // namespace

namespace zov::toolkitboxes {

void registerPopupHolderClass()
{
    // Makes repeated registration harmless; holderNew needs g_holderClass, which is set below.
    if (g_holderClass)
        return;
    t_class *c = class_new("colorpopupholder", zov::asMethod(&holderNew), zov::asMethod(&holderFree),
                           sizeof(t_popupholder), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&holderVis), "vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&holderInvis), "invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&holderGetRect), "getrect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&holderSetRect), "setrect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&holderGetWind), "getwind", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&holderNothing), "updatecomponent", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_holderClass = c;
}

} // namespace zov::toolkitboxes
