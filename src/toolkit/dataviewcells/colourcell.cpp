/* The colour swatch: a colour or fill of the client's, changed through the colour popup (which
   tells the cell through its proxy object), dragged out as a colour and taking dropped colours.
   The popup and its hidden well are objects of the colour layer, reached by class name only. */
#include <algorithm>
#include <cstdio>
#include <utility>

#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/registration.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataviewcells/cells.h"
#include "zov/classes.h"
#include "zov/dictionary.h"
#include "zov/patcherview.h"
#include "zov/registration.h"

namespace zov::toolkit {

namespace {

t_class *g_proxyClass = nullptr;

ColorComponentProxy *proxyOf(t_object *o) { return reinterpret_cast<ColorComponentProxy *>(o); }

double nowMs() { return static_cast<double>(dataViewNow()); }

// Receives what the attached popup and well announce and passes it to the cell. The cell's
// destructor nulls x->cell, so a notification that arrives later is ignored.
void proxyNotify(ColorComponentProxy *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    ColorCustomComponent *cell = x->cell;
    if (!cell)
        return;
    if (msg == gensym("colorchange")) {
        cell->handleGradientColorChange(static_cast<t_fillspec *>(data), x->inTransaction);
    } else if (msg == gensym("popuphiding")) {
        cell->popupHiding();
        // The time is kept so that popUpColourSelector can refuse to reopen at once; otherwise the
        // same click that dismissed the popup could bring it straight back.
        x->lastHideTime = nowMs();
    } else if (msg == gensym("colorwell_begintransaction")) {
        // While this flag is set, handleGradientColorChange sends no begin or end of its own, so a
        // whole run of colour changes is bracketed as one change.
        x->inTransaction = true;
        cell->notifyBegin();
    } else if (msg == gensym("colorwell_endtransaction")) {
        cell->notifyEnd();
        // The well is attached to the proxy too, so the sender's class is checked: only the
        // popup's going may clear the popup pointer. The cell just forgets the pointer, since the
        // object is already being freed.
        x->inTransaction = false;
    } else if (msg == gensym("free") && sender && object_classname(sender) == gensym("colorpopup")) {
        cell->popupFreed();
        x->popupGone = true;
    }
}

// Once the popup has been freed there is nothing left to dismiss, so the click is ignored.
void proxyClickInScreen(ColorComponentProxy *x)
{
    if (!x->popupGone && x->cell)
        x->cell->hidePopup();
}

void proxyFree(ColorComponentProxy *) {}

// Allocates from g_proxyClass, so the class must exist first; colorcomponentproxy_new sees to
// that. The cell pointer is borrowed, not owned.
void *proxyNew(ColorCustomComponent *cell)
{
    auto *x = static_cast<ColorComponentProxy *>(object_alloc(g_proxyClass));
    if (!x)
        return nullptr;
    x->cell = cell;
    x->lastHideTime = 0;
    x->inTransaction = false;
    x->popupGone = false;
    return x;
}

juce::Colour juceColour(const t_jrgba &c) { return juce_color_from_jrgba(&c); }

} // namespace

void colorcomponentproxy_initclass()
{
    // Makes repeated calls harmless, which matters because every new proxy goes through here.
    if (g_proxyClass)
        return;
    t_class *c = class_new("colorcomponentproxy", zov::asMethod(&proxyNew), zov::asMethod(&proxyFree),
                           sizeof(ColorComponentProxy), nullptr, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&proxyNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&proxyClickInScreen), "clickinscreen", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_proxyClass = c;
}

t_object *colorcomponentproxy_new(ColorCustomComponent *cell)
{
    colorcomponentproxy_initclass();
    return static_cast<t_object *>(proxyNew(cell));
}

// The proxy is made while the cell is still under construction. That works because proxyNew only
// stores the pointer and calls nothing on the cell.
ColorCustomComponent::ColorCustomComponent(DataViewComponent &o, long opts, t_symbol *s)
    : DataTableComponent(o, opts, s), proxy(colorcomponentproxy_new(this))
{
    fill.color = {0, 0, 0, 1};
    fill.color1 = {0, 0, 0, 1};
    fill.color2 = {1, 1, 1, 1};
    fill.proportion = 0.5;
}

ColorCustomComponent::~ColorCustomComponent()
{
    // The order matters: the popup was given the well, so it goes first, and the proxy goes last
    // because both were attached to it.
    hidePopup();
    if (well) {
        object_detach_byptr(proxy, well);
        /* The well is a box of the patcher: while the view goes (its patcher perhaps with it,
           freeing its boxes) the patcher keeps it and frees it with itself. */
        if (!owner.isClosing())
            object_free(well);
    }
    if (proxy) {
        // Cleared before the free so that nothing reaching the proxy from here on can call into a
        // cell that is being destroyed.
        proxyOf(proxy)->cell = nullptr;
        object_free(proxy);
    }
}

// The shape of the value decides how it is read. Three or more atoms are a colour, with alpha 1
// when the fourth is missing, so 0.2 0.4 0.6 is opaque. A single dictionary object is a fill.
// Anything else, including an empty value, keeps what the cell had.
void ColorCustomComponent::setState()
{
    CellValue v = readCellValue(*this);
    if (v.count >= 3) {
        colour = {atom_getfloat(&v.atoms[0]), atom_getfloat(&v.atoms[1]), atom_getfloat(&v.atoms[2]),
                  v.count >= 4 ? atom_getfloat(&v.atoms[3]) : 1.0};
    } else if (v.count == 1 && atom_gettype(&v.atoms[0]) == ATOM_OBJECT) {
        auto *d = static_cast<t_object *>(atom_getobj(&v.atoms[0]));
        if (d && object_classname(d) == gensym("dictionary")) {
            fillspec_fromdictionary(reinterpret_cast<t_dictionary *>(d), &fill);
            fillSpecSet = true;
        }
    }
    // The hidden well mirrors the cell's value, because the popup is opened on the well and not on
    // the cell.
    if (well) {
        if (fillSpecSet) {
            object_method(well, gensym("set"), &fill, 1, 1);
        } else {
            t_atom a[4];
            atom_setfloat(a, colour.red), atom_setfloat(a + 1, colour.green), atom_setfloat(a + 2, colour.blue),
                atom_setfloat(a + 3, colour.alpha);
            object_attr_setvalueof(well, gensym("color"), 4, a);
        }
    }
    repaint();
}

bool ColorCustomComponent::returnKeyPressed()
{
    popUpColourSelector();
    return true;
}

void ColorCustomComponent::ownerClosing(bool) { hidePopup(); }

void ColorCustomComponent::paint(juce::Graphics &g)
{
    const float h = static_cast<float>(getHeight() - 6);
    // The swatch keeps 3 pixels free above and below and is at most 100 wide. A cell of 200 by 20
    // gets 100 by 14 with a corner radius of 7; a cell 60 wide gets 52.
    const juce::Rectangle<float> swatch(4.0f, 3.0f, static_cast<float>(std::min(getWidth() - 8, 100)), h);
    juce::Path shape;
    shape.addRoundedRectangle(swatch, h / 2);
    if (fillSpecSet) {
        juce::FillType type;
        jgraphics_filltype_from_fillspec(&fill, swatch.getX(), swatch.getY(), swatch.getWidth(), swatch.getHeight(),
                                         type);
        g.setFillType(type);
    } else if (colour.alpha >= 1.0) {
        g.setColour(juce::Colours::white.overlaidWith(juceColour(colour)));
    } else {
        // A translucent colour is shown over black and over white at once. The two gradient points
        // lie so close together that the change looks like an edge, and swapping height and width
        // in the offsets turns that edge along the diagonal. For a swatch of 100 by 14 the offsets
        // are 0.14 and 1, so the upper left half is over black and the lower right over white.
        const juce::Point<float> c = swatch.getCentre();
        const float dx = 0.01f * swatch.getHeight(), dy = 0.01f * swatch.getWidth();
        g.setGradientFill(juce::ColourGradient(juce::Colours::black.overlaidWith(juceColour(colour)), c.x - dx, c.y - dy,
                                               juce::Colours::white.overlaidWith(juceColour(colour)), c.x + dx, c.y + dy,
                                               false));
    }
    g.fillPath(shape);
    // The drop highlight is tested first, so it shows even while the cell's own popup is open.
    if (dragHover) {
        g.setColour(juceColour(schemeColour("patcher_box_selection", {0.36, 0.55, 0.89, 1})));
        g.strokePath(shape, juce::PathStrokeType(2.0f));
    } else if (popupActive) {
        g.setColour(juceColour(schemeColour("text_editingcolor", {0.5, 0.5, 0.5, 1})));
        g.strokePath(shape, juce::PathStrokeType(2.0f));
    } else {
        g.setColour(juce::Colours::white);
        g.strokePath(shape, juce::PathStrokeType(1.0f));
    }
    DataTableComponent::paint(g);
}

void ColorCustomComponent::mouseDown(const juce::MouseEvent &)
{
    if (owner.isMenuShowing())
        inputAttemptWhenModal();
}

void ColorCustomComponent::mouseUp(const juce::MouseEvent &)
{
    // The release that ends a drag is swallowed, so dragging a colour out does not also open the
    // popup.
    if (dragStarted) {
        dragStarted = false;
        return;
    }
    if (owner.isMenuShowing()) {
        inputAttemptWhenModal();
        return;
    }
    // Reporting the click may lead to this cell being deleted, so the popup is opened only if it
    // still exists.
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    notifyClicked();
    if (self)
        popUpColourSelector();
}

void ColorCustomComponent::mouseDrag(const juce::MouseEvent &)
{
    // Only a plain colour can be dragged out, as the drag description has room for a colour and
    // not a fill. The second test stops further mouse moves from starting another drag.
    if (fillSpecSet || dragStarted)
        return;
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    const CellSeams &seams = cellSeams();
    if (!container || !seams.colourDragDescription)
        return;
    const int side = getHeight();
    juce::Image image(juce::Image::ARGB, side, side, true);
    {
        juce::Graphics ig(image);
        ig.setColour(juceColour(colour));
        ig.fillAll();
        ig.setColour(juce::Colours::black);
        ig.drawRect(0, 0, side, side, 1);
    }
    image.multiplyAllAlphas(0.9f);
    dragStarted = true;
    container->startDragging(seams.colourDragDescription(symbol, colour), this, juce::ScaledImage(image), true);
}

// A loose test on the description's text only. Whether a colour can really be taken from it is
// decided in itemDropped through the droppedColour seam.
bool ColorCustomComponent::isInterestedInDragSource(const SourceDetails &details)
{
    const juce::String text = details.description.toString();
    return text.contains("attribute") || text.contains("color");
}

void ColorCustomComponent::itemDragEnter(const SourceDetails &)
{
    dragHover = true;
    repaint();
}

void ColorCustomComponent::itemDragExit(const SourceDetails &)
{
    dragHover = false;
    repaint();
}

void ColorCustomComponent::itemDropped(const SourceDetails &details)
{
    // JUCE may not call itemDragExit after a drop, so the highlight has to be cleared here as
    // well.
    dragHover = false;
    repaint();
    t_jrgba dropped{};
    const CellSeams &seams = cellSeams();
    if (seams.droppedColour && seams.droppedColour(details.description.toString(), dropped))
        handleColorChange(dropped);
}

// Writes a plain colour back as four atoms, alpha included. The messages sent on the way can
// delete the cell or the view, so the cell's position is copied first and both are watched through
// safe pointers.
void ColorCustomComponent::handleColorChange(const t_jrgba &c)
{
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(&owner);
    void *s = section;
    const int r = row, col = columnId;
    colour = c;
    // False means an outer caller has already opened the change; that caller then sends the end,
    // and this method must not.
    const bool began = notifyBegin();
    if (!view)
        return;
    t_atom a[4];
    atom_setfloat(a, c.red), atom_setfloat(a + 1, c.green), atom_setfloat(a + 2, c.blue), atom_setfloat(a + 3, c.alpha);
    view->setSectionCellValues(s, r, col, 4, a);
    if (self && began)
        notifyEnd();
    if (self)
        repaint();
}

// A cell that holds a fill stores the whole fill and sends it as one dictionary atom, the same
// form setState reads. Any other cell takes only the fill's main colour and passes it to
// handleColorChange.
void ColorCustomComponent::handleGradientColorChange(t_fillspec *given, bool inTransaction)
{
    if (!given)
        return;
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    juce::Component::SafePointer<DataViewComponent> view(&owner);
    if (fillSpecSet) {
        fill = *given;
        if (!inTransaction)
            notifyBegin();
        if (!self || !view)
            return;
        t_dictionary *d = dictionary_new();
        fillspec_setdictionary(&fill, d);
        t_atom a{};
        atom_setobj(&a, reinterpret_cast<t_object *>(d));
        view->setSectionCellValues(section, row, columnId, 1, &a);
        if (self && !inTransaction)
            notifyEnd();
        if (self)
            repaint();
        return;
    }
    /* Inside the well's transaction its own begin and end bracket the change. */
    if (!inTransaction)
        notifyBegin();
    if (!self)
        return;
    // The change is already open at this point when this method or the well began it, so
    // handleColorChange adds no second begin and end.
    handleColorChange(given->color);
    if (self && !inTransaction)
        notifyEnd();
}

// Together with notifyEnd this keeps the messages paired: inChange lets one begin through, and
// further calls answer false until the end has been sent.
bool ColorCustomComponent::notifyBegin()
{
    if (inChange)
        return false;
    owner.notifyBeginChange(section, row, columnId);
    inChange = true;
    return true;
}

void ColorCustomComponent::notifyEnd()
{
    if (!inChange)
        return;
    // Cleared before the owner is told, so a call that comes back here during the message does not
    // send a second end.
    inChange = false;
    owner.notifyEndChange(section, row, columnId);
}

void ColorCustomComponent::popupHiding()
{
    // Closes a change the popup left open, so the client is not left waiting for an end.
    notifyEnd();
    popupActive = false;
    repaint();
    if (DataViewClickScreenComponent *screen = owner.getClickScreen()) {
        // The click screen drops its target before it is removed, so it no longer holds the proxy
        // when it is taken down.
        screen->forgetTarget();
        owner.removeClickScreen();
    }
}

void ColorCustomComponent::hidePopup()
{
    if (t_object *p = popup) {
        // The member is cleared before the object is freed, so a nested call finds null and cannot
        // free the popup twice. Detaching first also keeps the popup's own notifications during
        // the free from reaching the proxy.
        popup = nullptr;
        object_detach_byptr(proxy, p);
        object_free(p);
        owner.setPopupCell(nullptr);
    }
    // Done whether or not there was a popup, since a click screen can be up without one.
    if (owner.getClickScreen())
        owner.removeClickScreen();
}

void ColorCustomComponent::popUpColourSelector()
{
    ColorComponentProxy *p = proxyOf(proxy);
    // Without a proxy nothing could report back, so no popup opens. The wait counts from the last
    // hide: after one at 10000 ms a click at 10300 is ignored and one at 10500 opens the popup.
    if (!p || nowMs() - p->lastHideTime < 500.0)
        return;
    t_object *view = owner.getPatcherView();
    t_object *patcher = view ? patcherview_get_patcher(view) : nullptr;
    if (!patcher)
        return;
    // The well is made on first use and kept for later popups. It is a hidden box of the view's
    // patcher, placed off to the side at -100, so a view without a patcher cannot open the popup.
    if (!well) {
        well = newobject_sprintf(patcher,
                                 "@zovclass colorwell @patching_rect -100 -100 10 10 @colorattrname %s @bgcolor 0 0 0 1 "
                                 "@preview default @captiontext %s @draggable 0 @dragrole color @isfillattr %ld "
                                 "@hidden 1",
                                 symbol->s_name[0] ? symbol->s_name : "color", "\"\"", fillSpecSet ? 1L : 0L);
        if (!well)
            return;
        object_attach_byptr(proxy, well);
    }
    /* A popup that hid without going is replaced, not left behind. */
    if (t_object *old = std::exchange(popup, nullptr)) {
        object_detach_byptr(proxy, old);
        object_free(old);
    }
    owner.addClickScreen(proxy);
    // Reads the client's value again and pushes it into the well, so the popup starts from the
    // current colour and not from the last one it edited.
    setState();
    t_atom args[3];
    atom_setobj(args, well);
    atom_setlong(args + 1, 0);
    atom_setlong(args + 2, fillSpecSet ? 8 : 0);
    popup = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("colorpopup"), 3, args));
    // The click screen is already up at this point, so a failed popup must take it down again or
    // it would stay over the view.
    if (!popup) {
        owner.removeClickScreen();
        return;
    }
    // Attached before it is shown, so the proxy hears whatever the popup announces from the start.
    object_attach_byptr(proxy, popup);
    const juce::Rectangle<int> b = getScreenBounds();
    t_rect r{static_cast<double>(b.getX()), static_cast<double>(b.getY()), static_cast<double>(b.getWidth()),
             static_cast<double>(b.getHeight())};
    object_method(popup, gensym("show"), view, view, &r);
    p->popupGone = false;
    owner.setPopupCell(this);
    // Each popup starts with no change open, so its first edit sends a fresh begin.
    inChange = false;
    popupActive = true;
    repaint();
}

} // namespace zov::toolkit
