/*
 * Covers a tour window's frame with a component that carries a stop patcher's canvas, tints what
 * lies outside the guide's masks and handles clicks that land in a mask. A kernel object,
 * "tourholder", owns that component and answers window-style messages by passing them on to it, so
 * its life and visibility follow that object. The guide is the shared state: paint and mouse
 * handling read its masks, and the slide direction comes from it too. An owner view has to be set
 * before the overlay has a parent and bounds, and "vis" then reveals it. Two marker boxes,
 * "tourmask" and "tourbutton", report mouse presses by notification.
 */
#include "docs/tours/touroverlay.h"

#include <cstddef>
#include <new>

#include "docs/tours/tourguide.h"
#include "toolkit/boxes/boxmaking.h"
#include "view/patcherview.h"
#include "window/patcherholder.h"
#include "window/toolbarbutton.h"
#include "window/toolbarcontrols.h"
#include "files/pathnames.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "zov/atomaccessors.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/atomtext.h"
#include "zov/boxes.h"
#include "zov/classes.h"
#include "zov/dictionaryattributes.h"
#include "zov/graphics.h"
#include "zov/jbox.h"
#include "zov/jfont.h"
#include "zov/jgraphics.h"
#include "zov/jmouse.h"
#include "zov/notify.h"
#include "zov/objects.h"
#include "zov/objectstore.h"
#include "zov/patcherview.h"

namespace zov::docs {

namespace {

constexpr int kSlideMs = 600;


// The view writes its answer through the pointer, so starting from null gives null both for no
// view and for a view that leaves it unset.
juce::Component *frameOf(t_object *view)
{
    juce::Component *frame = nullptr;
    if (view)
        object_method(view, sym("getframecomponent"), &frame);
    return frame;
}

// Zero when there is no view or it writes no answer, so callers can subtract the result without a
// check.
int drawerWidthOf(t_object *view)
{
    t_atom_long width = 0;
    if (view)
        object_method(view, sym("getdrawerwidth"), &width);
    return static_cast<int>(width);
}

// Goes from view to patcher to the object stored there under "__tourguide__". asTourGuide then
// turns anything that is not a guide, null included, into null.
TourGuide *guideOfView(t_object *view)
{
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    t_object *guide = nullptr;
    if (patcher)
        object_obex_lookup(patcher, sym("__tourguide__"), &guide);
    return asTourGuide(guide);
}

} // namespace

// Takes the view's canvas as a child, without owning it. The guide is looked up once here; if the
// patcher has none stored yet, it stays null until "setguide" supplies one.
TourHolderComponent::TourHolderComponent(t_object *v) : view(v)
{
    juce::Component *pc = nullptr;
    object_method(view, sym("patchercomponent"), &pc);
    guide = guideOfView(view);
    patcherComponent = pc;
    if (pc)
        addAndMakeVisible(pc);
}

TourHolderComponent::~TourHolderComponent()
{
    // The false stops a running slide where it is, with no jump to its final bounds during
    // destruction.
    juce::Desktop::getInstance().getAnimator().cancelAnimation(this, false);
    // The canvas is its view's to delete.
    if (patcherComponent && patcherComponent->getParentComponent() == this)
        removeChildComponent(patcherComponent);
}

// Covers the frame from its left edge, less the drawer's width on the right: a 1000-pixel frame
// with a 300-pixel drawer gives 700. The lower limit of 0 covers a drawer wider than its frame.
void TourHolderComponent::setBoundsFromOwner()
{
    juce::Component *frame = frameOf(ownerView);
    if (!frame)
        return;
    const juce::Rectangle<int> b = frame->getLocalBounds();
    setBounds(b.withWidth(std::max(0, b.getWidth() - drawerWidthOf(ownerView))));
}

// A null view is ignored and the earlier owner kept. The overlay joins the frame hidden, since
// addChildComponent does not show it; vis() does that later.
void TourHolderComponent::setOwnerView(t_object *v)
{
    if (!v)
        return;
    ownerView = v;
    juce::Component *frame = frameOf(v);
    if (!frame)
        return;
    frame->addChildComponent(this);
    setBoundsFromOwner();
    // setBounds calls resized() only when the size changes, so this call centres the canvas even
    // if the bounds were already right.
    resized();
}

void TourHolderComponent::updateOwnerRect()
{
    setBoundsFromOwner();
    // Needed even when the bounds stay the same, because setBounds would then repaint nothing.
    repaint();
}

void TourHolderComponent::vis()
{
    if (patcherComponent) {
        patcherComponent->setVisible(true);
        patcherBounds = patcherComponent->getBounds();
    }
    // The false leaves keyboard focus where it was.
    toFront(false);
    animateVisible();
}

// Centres the canvas without changing its size and records where it landed for "getpatcherrect".
// With the overlay at the frame's origin and 800 by 600 in size, the centre is (400, 300). It also
// runs at each step of the slide in, which resizes the component itself.
void TourHolderComponent::resized()
{
    if (!patcherComponent)
        return;
    const juce::Rectangle<int> b = getBounds();
    patcherComponent->setCentrePosition(b.getX() + b.getWidth() / 2, b.getY() + b.getHeight() / 2);
    patcherBounds = patcherComponent->getBounds();
}

void TourHolderComponent::animateVisible()
{
    // Read before the bounds are collapsed below, as this is where the slide must end.
    const juce::Rectangle<int> full = getBounds();
    const t_atom_long direction = guide ? tourguide_direction(guide) : 0;
    if (direction == 0) {
        setVisible(true);
        return;
    }
    // A negative direction grows the overlay leftwards from a one-pixel strip at the right edge, a
    // positive one rightwards from the left edge. With bounds from 0 to 800, the strip starts at
    // 799 or at 0.
    const int x = direction < 0 ? full.getRight() - 1 : full.getX();
    setBounds(x, full.getY(), 1, full.getHeight());
    setVisible(true);
    // The first false animates the component itself, not a snapshot. The speeds 3.0 and 0.0 make
    // it start fast and slow to a stop.
    juce::Desktop::getInstance().getAnimator().animateComponent(this, full, 1.0f, kSlideMs, false, 3.0, 0.0);
}

// Mirrors animateVisible: a positive direction shrinks towards the right edge, so the old stop
// leaves on the side opposite the one where the new stop enters. The true makes a snapshot slide
// in place of the component, which lets invis() hide the real one straight away.
void TourHolderComponent::animateInvisible()
{
    const juce::Rectangle<int> full = getBounds();
    const t_atom_long direction = guide ? tourguide_direction(guide) : 0;
    const int x = direction > 0 ? full.getRight() - 1 : full.getX();
    juce::Desktop::getInstance().getAnimator().animateComponent(this, {x, full.getY(), 1, full.getHeight()}, 1.0f,
                                                                kSlideMs, true, 3.0, 0.0);
}

void TourHolderComponent::invis()
{
    // Hidden before the slide starts, so the snapshot is taken without the canvas.
    if (patcherComponent)
        patcherComponent->setVisible(false);
    // The slide is skipped without a guide, while the guide is being freed, or when the overlay is
    // not on screen; the overlay is then just hidden.
    if (guide && !tourguide_freeing(guide) && isShowing())
        animateInvisible();
    setVisible(false);
}

void TourHolderComponent::paint(juce::Graphics &g)
{
    if (!guide)
        return;
    // The masks must leave the clip region before the fill, which then tints everything but them.
    // Fractions are cut off: a mask at 10.8 starts at pixel 10.
    for (const TourMask &m : tourguide_masks(guide))
        g.excludeClipRegion({static_cast<int>(m.x), static_cast<int>(m.y), static_cast<int>(m.width),
                             static_cast<int>(m.height)});
    g.fillAll(tourguide_overlaycolour(guide));
}

// An item component counts only if it holds a control object; a ToolbarControlComponent counts by
// itself.
bool TourHolderComponent::isToolbarControl(juce::Component *c)
{
    if (dynamic_cast<zov::window::ToolbarControlComponent *>(c))
        return true;
    auto *item = dynamic_cast<zov::window::PatcherToolbarItemComponent *>(c);
    return item && item->getControlObject();
}

// Finds the toolbar control beneath the overlay at a screen point, or null. The overlay has to
// skip itself, because it lies over the frame's other children and would otherwise be the hit.
juce::Component *TourHolderComponent::toolbarControlAt(juce::Point<int> screen) const
{
    juce::Component *frame = getParentComponent();
    if (!frame)
        return nullptr;
    // The front-most component under the point other than the overlay itself.
    juce::Component *hit = nullptr;
    // Later children lie in front, so the search runs from the last down and stops at the first
    // hit.
    for (int i = frame->getNumChildComponents(); --i >= 0 && !hit;) {
        juce::Component *child = frame->getChildComponent(i);
        if (child == this || !child->isVisible())
            continue;
        const juce::Point<int> local = child->getLocalPoint(nullptr, screen);
        if (child->getLocalBounds().contains(local))
            hit = child->getComponentAt(local);
    }
    // The hit may be a part nested inside a control, so the parents are climbed until one
    // qualifies or the frame is reached.
    for (juce::Component *c = hit; c && c != frame; c = c->getParentComponent())
        if (isToolbarControl(c))
            return c;
    return nullptr;
}

// Gives the press to each mask under the point, not just the first. A mask with a command goes to
// the toolbar control beneath it if there is one; otherwise the mask box itself gets
// "toolbarmousedown".
void TourHolderComponent::mouseDown(const juce::MouseEvent &e)
{
    if (!guide)
        return;
    // A copy, because a handler called in the loop may change the guide's own list.
    const std::vector<TourMask> masks = tourguide_masks(guide);
    const juce::Point<int> p = e.getPosition();
    juce::Component::SafePointer<TourHolderComponent> self(this);
    for (const TourMask &m : masks) {
        // The right and bottom edges are excluded: a mask at x 10 with width 50 takes 10 up to but
        // not including 60. Masks without a box are passed over.
        if (!(m.x <= p.x && p.x < m.x + m.width && m.y <= p.y && p.y < m.y + m.height) || !m.box)
            continue;
        t_object *mask = jbox_get_object(m.box);
        t_symbol *command = mask ? object_attr_getsym(mask, sym("command")) : nullptr;
        juce::Component *control = command && command->s_name[0] ? toolbarControlAt(e.getScreenPosition()) : nullptr;
        if (control) {
            // The overlay received the press, so JUCE sends it the drag and release as well. The
            // control is remembered so that both can be handed on.
            forwardTarget = control;
            control->mouseDown(e.getEventRelativeTo(control));
        } else if (mask) {
            t_pt at{p.toDouble().x, p.toDouble().y};
            object_method(mask, sym("toolbarmousedown"), view, at, 0L);
        }
        // A handler may have deleted this component, so self is tested before the guide member is
        // read.
        if (!self || !guide)
            return;
    }
}

void TourHolderComponent::mouseDrag(const juce::MouseEvent &e)
{
    if (forwardTarget)
        forwardTarget->mouseDrag(e.getEventRelativeTo(forwardTarget));
}

void TourHolderComponent::mouseUp(const juce::MouseEvent &e)
{
    if (juce::Component *target = forwardTarget) {
        // Cleared before the call, so that no member is touched after the control's handler
        // returns.
        forwardTarget = nullptr;
        target->mouseUp(e.getEventRelativeTo(target));
    }
}

/* The holder object. */

namespace {

// The object header comes first because kernel pointers are cast straight to this struct. The
// holder owns the component and deletes it in holderFree; the view is merely referred to.
struct TourHolder {
    t_object ob;
    void *obex;
    t_object *view;
    TourHolderComponent *component;
};

t_class *g_holderClass = nullptr;
t_class *g_maskClass = nullptr;
t_class *g_buttonClass = nullptr;

// Null for a null object, for one of another class, and before the class is registered, so the
// cast is made only on a real holder.
TourHolder *asHolder(t_object *o)
{
    return o && g_holderClass && object_class(o) == g_holderClass ? reinterpret_cast<TourHolder *>(o) : nullptr;
}

t_zov_err holderGetOwner(TourHolder *x, t_object *, long *ac, t_atom **av)
{
    char alloc = 0;
    if (!x->component || atom_alloc(ac, av, &alloc) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    atom_setobj(*av, x->component->getOwnerView());
    return ZOV_ERR_NONE;
}

// Arguments that are not an object are ignored without an error.
t_zov_err holderSetOwner(TourHolder *x, t_object *, long argc, t_atom *argv)
{
    if (x->component && argc > 0 && argv && atom_gettype(argv) == ATOM_OBJECT)
        x->component->setOwnerView(static_cast<t_object *>(atom_getobj(argv)));
    return ZOV_ERR_NONE;
}

// Takes the view, which is required, then an optional dictionary of attributes. Without a view
// object, creation fails.
void *holderNew(t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_OBJECT || !atom_getobj(argv))
        return nullptr;
    auto *x = static_cast<TourHolder *>(object_alloc(g_holderClass));
    if (!x)
        return nullptr;
    x->view = static_cast<t_object *>(atom_getobj(argv));
    x->component = new TourHolderComponent(x->view);
    // Comes after the component is made, because the "ownerview" setter does nothing without one.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_OBJECT && atom_getobj(argv + 1))
        attr_dictionary_process(x, static_cast<t_dictionary *>(atom_getobj(argv + 1)));
    return x;
}

void holderFree(TourHolder *x)
{
    if (TourHolderComponent *c = x->component) {
        // Cleared first, so a message that arrives during the deletion finds no component and is
        // ignored.
        x->component = nullptr;
        delete c;
    }
}

void holderVis(TourHolder *x)
{
    if (x->component)
        x->component->vis();
}

void holderInvis(TourHolder *x)
{
    if (x->component)
        x->component->invis();
}

void toRect(juce::Rectangle<int> b, t_rect *r)
{
    *r = {double(b.getX()), double(b.getY()), double(b.getWidth()), double(b.getHeight())};
}

// Returns 1 when the rectangle was written and 0 when it was left untouched.
t_atom_long holderGetRect(TourHolder *x, t_rect *r)
{
    if (!r || !x->component)
        return 0;
    toRect(x->component->getBounds(), r);
    return 1;
}

// Answers with the canvas bounds last recorded by vis() or resized(), not with the overlay's own.
t_atom_long holderGetPatcherRect(TourHolder *x, t_rect *r)
{
    if (!r || !x->component)
        return 0;
    toRect(x->component->getSavedPatcherBounds(), r);
    return 1;
}

// Writes null unless the overlay wants keyboard focus, so the caller's variable is set either way.
void holderFocusComponent(TourHolder *x, juce::Component **out)
{
    if (out)
        *out = x->component && x->component->getWantsKeyboardFocus() ? x->component : nullptr;
}

void holderPeer(TourHolder *x, juce::ComponentPeer **out)
{
    if (out)
        *out = x->component ? x->component->getPeer() : nullptr;
}

t_atom_long holderOne(TourHolder *) { return 1; }
t_atom_long holderZero(TourHolder *) { return 0; }
// Serves "setrect", "settitle" and "updatecomponent": the overlay takes its bounds from the
// owner's frame, so a rectangle sent to it has no effect.
void holderNothing(TourHolder *) {}
void *holderGetWind(TourHolder *x) { return x; }

void holderHelpOk(TourHolder *, t_atom_long *out)
{
    if (out)
        *out = 0;
}

// An object that is not a guide clears the current one, after which the overlay paints nothing and
// ignores presses.
void holderSetGuide(TourHolder *x, t_object *guide)
{
    if (x->component)
        x->component->setGuide(asTourGuide(guide));
}

/* The marker boxes. */

struct TourMarker {
    // Must stay first, because the box pointer and the marker pointer are cast to each other.
    t_jbox box;
    t_symbol *name; /* a mask's "command", a button's "identifier" */
    char clickenabled;
};

// The defaults are set before the dictionary is applied, so that saved values win, and jbox_ready
// comes last, once the box is complete.
void *markerNew(t_class *c, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<TourMarker *>(zov::toolkitboxes::newWidgetBox(c, argc, argv, &d));
    if (!x)
        return nullptr;
    x->name = sym("");
    x->clickenabled = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
    return x;
}

void *maskNew(t_symbol *, long argc, t_atom *argv) { return markerNew(g_maskClass, argc, argv); }
void *buttonNew(t_symbol *, long argc, t_atom *argv) { return markerNew(g_buttonClass, argc, argv); }
void markerFree(TourMarker *x) { jbox_free(&x->box); }

/* Outlines and names show only while the view is unlocked: a locked tour hides its markers,
   which still take clicks. */
void paintMarker(TourMarker *x, t_object *view, double dash)
{
    if (patcherview_get_locked(view))
        return;
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    t_rect r{};
    jbox_get_rect_for_view(&x->box.b_ob, view, &r);
    jgraphics_set_source_rgba(g, 0, 0, 0, 1);
    // Masks pass 4 and buttons 2, which tells their outlines apart in an unlocked patcher.
    double dashes[2] = {dash, dash};
    jgraphics_set_dash(g, dashes, 2, 0);
    jgraphics_set_line_width(g, 1);
    // The half-pixel inset centres the one-pixel line on whole pixels: a box 50 wide is outlined
    // from 0.5 to 49.5.
    jgraphics_rectangle(g, 0.5, 0.5, r.width - 1, r.height - 1);
    jgraphics_stroke(g);
    // Back to a solid line, so the dashes do not carry over into later strokes.
    jgraphics_set_dash(g, nullptr, 0, 0);
    if (!x->name || !x->name->s_name[0])
        return;
    jgraphics_select_font_face(g, "Arial", JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL);
    jgraphics_set_font_size(g, 11);
    double w = 0, h = 0;
    jgraphics_text_measure(g, x->name->s_name, &w, &h);
    // Centres the name on its measured size. In a 50 by 50 box, text 30 wide and 12 high starts at
    // x 10 with its baseline at 29.
    jgraphics_move_to(g, (r.width - w) / 2, (r.height + h) / 2 - 2);
    jgraphics_show_text(g, x->name->s_name);
}

void maskPaint(TourMarker *x, t_object *view) { paintMarker(x, view, 4); }
void buttonPaint(TourMarker *x, t_object *view) { paintMarker(x, view, 2); }

// A press on the box itself counts only with "clickenabled" set and a command present. The command
// travels as the notification's data.
void maskMouseDown(TourMarker *x, t_object *, t_pt, long)
{
    if (x->clickenabled && x->name && x->name->s_name[0])
        object_notify(x, sym("tourmask_mousedown"), x->name);
}

// The path used by the overlay's mouseDown. It checks neither "clickenabled" nor the command, so a
// mask with no command still notifies, with an empty symbol.
void maskToolbarMouseDown(TourMarker *x, t_object *, t_pt, long)
{
    object_notify(x, sym("tourmask_mousedown"), x->name ? x->name : sym(""));
}

// Press and release are separate notifications, each carrying the button's identifier.
void buttonMouseDown(TourMarker *x, t_object *, t_pt, long) { object_notify(x, sym("tour_mousedown"), x->name); }
void buttonMouseUp(TourMarker *x, t_object *, t_pt, long) { object_notify(x, sym("tour_mouseup"), x->name); }
void buttonMouseEnter(TourMarker *x, t_object *view, t_pt, long) { jmouse_setcursor(view, &x->box.b_ob, 6); }
void buttonMouseLeave(TourMarker *x, t_object *view, t_pt, long) { jmouse_setcursor(view, &x->box.b_ob, 1); }

t_zov_err markerNotify(TourMarker *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    return jbox_notify(&x->box, s, msg, sender, data);
}

// The type must match the field at the offset, since the attribute reads and writes that memory
// directly. The "save" setting stores the value with the patcher.
void addSavedAttr(t_class *c, const char *name, const char *type, long offset)
{
    class_addattr(c, attr_offset_new(name, sym(type), 0, nullptr, nullptr, offset));
    class_attr_addattr_parse(c, name, "save", sym("long"), 0, "1");
}

// Builds what both marker classes share and returns the class unregistered, so the caller can add
// its own messages and attributes before registering it. Null if the class could not be made.
t_class *markerClass(const char *name, method make, method paint)
{
    t_class *c = zov::toolkitboxes::newWidgetClass(name, make, zov::asMethod(&markerFree), sizeof(TourMarker),
                                                   JBOX_NODRAWBOX | JBOX_GROWBOTH);
    if (!c)
        return nullptr;
    class_addmethod(c, paint, "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markerNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_attr_addattr_parse(c, "patching_rect", "default", sym("atom"), 0, "0. 0. 50. 50.");
    return c;
}

} // namespace

// The holder keeps ownership, so the pointer is good only as long as the holder lives.
TourHolderComponent *tourHolderComponent(t_object *holder)
{
    TourHolder *x = asHolder(holder);
    return x ? x->component : nullptr;
}

void touroverlay_initclass()
{
    // The holder class doubles as the "already done" flag, which makes a second call harmless.
    if (g_holderClass)
        return;
    t_class *c = class_new("tourholder", zov::asMethod(&holderNew), zov::asMethod(&holderFree), sizeof(TourHolder),
                           nullptr, ATOM_VARLIST, 0);
    // Tells the kernel where the holder keeps its obex pointer, which attribute and object storage
    // rely on.
    class_obexoffset_set(c, offsetof(TourHolder, obex));
    auto add = [c](method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); };
    add(zov::asMethod(&holderZero), "notify");
    add(zov::asMethod(&holderVis), "vis");
    add(zov::asMethod(&holderInvis), "invis");
    add(zov::asMethod(&holderGetRect), "getrect");
    add(zov::asMethod(&holderGetPatcherRect), "getpatcherrect");
    add(zov::asMethod(&holderNothing), "setrect");
    add(zov::asMethod(&holderFocusComponent), "getdefaultfocuscomponent");
    add(zov::asMethod(&holderPeer), "getcomponentpeer");
    add(zov::asMethod(&holderOne), "paintsbackground");
    add(zov::asMethod(&holderHelpOk), "helpok");
    add(zov::asMethod(&holderSetGuide), "setguide");
    add(zov::asMethod(&holderNothing), "settitle");
    add(zov::asMethod(&holderNothing), "updatecomponent");
    add(zov::asMethod(&holderGetWind), "getwind");
    class_addattr(c, attribute_new("ownerview", sym("object"), 0, zov::asMethod(&holderGetOwner),
                                   zov::asMethod(&holderSetOwner)));
    // The holder goes under "nobox", as it is not a patcher box; the two markers below are
    // registered under "box".
    class_register(sym("nobox"), c);
    g_holderClass = c;

    if (t_class *m = markerClass("tourmask", zov::asMethod(&maskNew), zov::asMethod(&maskPaint))) {
        class_addmethod(m, zov::asMethod(&maskMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(m, zov::asMethod(&maskToolbarMouseDown), "toolbarmousedown", ATOM_NOTCALLABLE, 0);
        addSavedAttr(m, "command", "symbol", offsetof(TourMarker, name));
        // Repaints the box when the command changes, because paintMarker draws it as the name.
        class_attr_addattr_parse(m, "command", "paint", sym("long"), 0, "1");
        addSavedAttr(m, "clickenabled", "char", offsetof(TourMarker, clickenabled));
        class_attr_addattr_parse(m, "clickenabled", "style", sym("symbol"), 0, "onoff");
        class_register(sym("box"), m);
        g_maskClass = m;
    }
    if (t_class *b = markerClass("tourbutton", zov::asMethod(&buttonNew), zov::asMethod(&buttonPaint))) {
        class_addmethod(b, zov::asMethod(&buttonMouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
        class_addmethod(b, zov::asMethod(&buttonMouseUp), "mouseup", ATOM_NOTCALLABLE, 0);
        class_addmethod(b, zov::asMethod(&buttonMouseEnter), "mouseenter", ATOM_NOTCALLABLE, 0);
        class_addmethod(b, zov::asMethod(&buttonMouseLeave), "mouseleave", ATOM_NOTCALLABLE, 0);
        addSavedAttr(b, "identifier", "symbol", offsetof(TourMarker, name));
        class_attr_addattr_parse(b, "identifier", "paint", sym("long"), 0, "1");
        class_register(sym("box"), b);
        g_buttonClass = b;
    }
}

} // namespace zov::docs
