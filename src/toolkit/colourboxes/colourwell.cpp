/* "colorwell": the box, its component and its notifications. The well edits only its own
   attributes; what they colour is its clients' business. While its popup is open the well
   also holds the system colour panel through a colour proxy, made by the first "picker". */
#include "toolkit/colourboxes/colourwell.h"

#include <cstddef>
#include <cstdio>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "graphics/jgraphics.h"
#include "graphics/jsvg.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "patcher/patcher.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/boxes/clickscreen.h"
#include "toolkit/boxes/colorpalette.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/colourpopupparts.h"
#include "view/patcherview.h"
#include "zov/dictionary.h"

namespace {

// Keeps a colour well's fill and shows it through a component that a patcher view holds. A click
// reaches the box as "showpopup", which makes a popup; the popup's end comes back through
// wellNotify, which notes the time and drops the panel's proxy. Colours picked in the system panel
// arrive in proxyCallback and go out as the "pickercolor" attribute and as notices to clients.
// Box, popup, proxy and component can end in different orders, so w_popup and w_proxy must be null
// once what they pointed to is gone.
t_class *g_wellClass = nullptr;

// Null in two cases: the box has no SafePointer (wellFree has deleted it), or the component it
// watched is gone with its view. Callers must check.
zov::toolkitboxes::ColorWellComponent *componentOf(t_colorwell *x)
{
    return x->w_component ? x->w_component->getComponent() : nullptr;
}

t_symbol *wellAttrName(void *attr)
{
    return attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr;
}

/* Milliseconds that never wrap (the 32-bit system count wraps every 49 days, after which no
   click would be more than 500 ms past the last closing). */
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/* The proxy goes after the panel's notice that ended it has been handled. */
void freeProxyLater(t_colorproxy *proxy)
{
    // Captures the pointer by value, since by the time the message loop runs this the well may
    // have a new proxy or be gone.
    juce::MessageManager::callAsync([proxy] { object_free(proxy); });
}

void dropProxy(t_colorwell *x)
{
    if (t_colorproxy *p = x->w_proxy) {
        // Cleared before the free: letting go of the panel can call proxyCallback with phase 4,
        // which would otherwise find the proxy and queue a second free of it.
        x->w_proxy = nullptr;
        object_free(p);
    }
}

// Shared ending for a popup that is hiding or freed. The time recorded here is what mouseUp
// compares against, so that the click that closed the popup does not open it again.
void popupWent(t_colorwell *x)
{
    x->w_popup = nullptr;
    x->w_popupclosetime = nowMs();
    dropProxy(x);
}

// Hears the colour panel through the proxy. The begin notice goes out before the colour is set and
// the end notice after it, so that a colour arriving with phase 1 or 3 still falls inside the
// transaction.
void proxyCallback(void *argument, long phase, t_jrgba *colour)
{
    auto *x = static_cast<t_colorwell *>(argument);
    if (phase == 1)
        object_notify(x, gensym("colorwell_begintransaction"), nullptr);
    if (colour) {
        t_atom a[4];
        zov::toolkitboxes::colourAtoms(*colour, a);
        // Set through the attribute and not by writing w_pickercolor, so that the change passes
        // through the attribute system.
        object_attr_setvalueof(x, gensym("pickercolor"), 4, a);
    }
    if (phase == 3)
        object_notify(x, gensym("colorwell_endtransaction"), nullptr);
    if (phase == 4) {
        object_notify(x, gensym("colorwell_stop"), nullptr);
        if (auto *c = componentOf(x))
            c->setActive(false);
        // This runs inside the proxy's own call, so the proxy can't be freed on the spot. Clearing
        // the field first lets the next "picker" make a new proxy and keeps dropProxy from freeing
        // this one too.
        if (t_colorproxy *p = x->w_proxy) {
            x->w_proxy = nullptr;
            freeProxyLater(p);
        }
    }
}

// Makes the proxy on first use and keeps it for later calls. Without a colour the panel gets the
// fill's main colour; either way it gets the address of a local copy, not of the well's own field.
void wellPicker(t_colorwell *x, long show, t_jrgba *colour)
{
    t_jrgba c = colour ? *colour : x->w_fill.color;
    if (!x->w_proxy)
        x->w_proxy = colorproxy_new(&proxyCallback, x);
    colorproxy_enable(x->w_proxy, &c, show);
    if (auto *component = componentOf(x))
        component->setActive(true);
}

// For a fill already changed through the attributes: it redraws from w_fill and tells the clients.
// The colour argument is not stored; it goes to the panel through wellPicker, which also makes the
// proxy if there is none and marks the well active.
void wellUpdateColor(t_colorwell *x, t_jrgba *colour)
{
    if (auto *c = componentOf(x))
        c->takeFill(x->w_fill);
    object_notify(x, gensym("colorchange"), &x->w_fill);
    wellPicker(x, 0, colour);
}

// With store 0 the component's copy of the fill changes but w_fill does not, so "get" still
// returns the old fill. The notice carries no data; a client that wants the new value has to ask
// for it.
void wellSet(t_colorwell *x, t_fillspec *fill, long store, long notify)
{
    if (!fill)
        return;
    if (auto *c = componentOf(x))
        c->takeFill(*fill);
    if (store)
        x->w_fill = *fill;
    if (notify)
        object_notify(x, gensym("colorchanged"), nullptr);
}

void wellGet(t_colorwell *x, t_fillspec *fill)
{
    if (fill)
        *fill = x->w_fill;
}

void wellColorNotify(t_colorwell *x, t_symbol *s)
{
    if (s)
        object_notify(x, s, nullptr);
}

/* The well's rectangle on the screen: in the patcher's first view, moved by the view's origin. */
bool globalRect(t_colorwell *x, t_rect *r)
{
    t_object *view = jpatcher_get_firstview(x->w_box.b_patcher);
    if (!view || jbox_get_rect_for_view(&x->w_box.b_ob, view, r) != ZOV_ERR_NONE)
        return false;
    long sx = 0, sy = 0;
    // Just the corner is converted to screen coordinates; width and height stay as the view gave
    // them.
    patcherview_canvas_to_screen(view, r->x, r->y, &sx, &sy);
    r->x = static_cast<double>(sx);
    r->y = static_cast<double>(sy);
    return true;
}

void wellShowPopup(t_colorwell *x)
{
    // A second "showpopup" closes the popup. The fields are not reset here: the popup's "free"
    // notice brings wellNotify to popupWent, which clears them.
    if (x->w_popup) {
        object_free(x->w_popup);
        return;
    }
    t_atom args[3];
    atom_setobj(args, x);
    atom_setlong(args + 1, x->w_popupoffset);
    atom_setlong(args + 2, x->w_isfillattr ? 11 : 3);
    auto *popup = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("colorpopup"), 3, args));
    if (!popup)
        return;
    t_rect r{};
    if (!globalRect(x, &r)) {
        // w_popup is not yet set, so this free is not taken for the closing of a shown popup and
        // leaves the closing time alone.
        object_free(popup);
        return;
    }
    x->w_lastrect = r;
    // Must be set before "show": if showing fails, the popup's "free" notice is matched against
    // this field and clears it, which is how the test below learns that the popup is gone.
    x->w_popup = popup;
    object_method(popup, gensym("show"), x, x->w_captionview ? x->w_captionview : x->w_view, &r);
    if (x->w_popup != popup)
        return; /* its showing failed and freed it */
    object_notify(x, gensym("popupshowing"), nullptr);
    if (auto *c = componentOf(x))
        c->setActive(true);
}

void wellShowCaption(t_colorwell *x)
{
    // Needs a caption object, a text that is not empty and a visible view; otherwise hovering
    // shows nothing.
    if (!x->w_caption || !x->w_captiontext || !*x->w_captiontext->s_name || !x->w_view)
        return;
    t_rect box{}, view{};
    jbox_get_rect_for_view(&x->w_box.b_ob, x->w_view, &box);
    patcherview_get_rect(x->w_view, &view);
    // A strip from the well's top left corner down to the view's bottom edge. With the view at
    // (100, 50) and 400 high, and the well at (20, 150) and 60 wide, it is at (120, 200), 60 wide
    // and 250 high.
    t_rect r{view.x + box.x, view.y + box.y, box.width, view.height - box.y};
    t_jrgba background{0.2, 0.2, 0.2, 1};
    jcolor_getcolor(gensym("formatpalette_background"), &background, nullptr);
    object_method(x->w_caption, gensym("show"), x->w_captionview, &r, x->w_captiontext, nullptr, &background,
                  reinterpret_cast<void *>(1), reinterpret_cast<void *>(1));
}

void wellHideCaption(t_colorwell *x)
{
    if (x->w_caption)
        object_method(x->w_caption, gensym("hide"));
}

// Sorts notices by message and sender, then passes them to the box's own handler. The exception is
// the end of the well's popup, which is dealt with here and goes no further.
t_zov_err wellNotify(t_colorwell *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("free")) {
        if (auto *c = componentOf(x))
            c->setActive(false);
        if (sender && sender == x->w_popup) {
            popupWent(x);
            return ZOV_ERR_NONE;
        }
    } else if (msg == gensym("popuphiding")) {
        // popupWent clears w_popup, so the "free" that may follow from the same popup no longer
        // matches above and doesn't record a second closing time.
        if (x->w_popup)
            popupWent(x);
    } else if (msg == gensym("attr_modified") && sender == x) {
        if (auto *c = componentOf(x))
            c->repaint();
    } else if (msg == gensym("attr_modified") && x->w_popup && sender == x->w_view) {
        // The view has moved or scrolled, and the well with it: the popup's rectangle is worked
        // out again from the well's new screen rectangle, with the offset it was opened with.
        t_symbol *name = wellAttrName(data);
        t_rect r{};
        if ((name == gensym("rect") || name == gensym("visiblecanvasrect")) && globalRect(x, &r) &&
            r.x != x->w_lastrect.x) {
            x->w_lastrect = r;
            t_rect moved{};
            colorpopup_makeviewrect(&r, x->w_popupoffset, 1, x->w_isfillattr, &moved);
            if (t_object *view = zov::toolkitboxes::popupPart(x->w_popup, zov::toolkitboxes::PopupPart::view))
                patcherview_set_rect(view, &moved);
        }
    }
    return jbox_notify(&x->w_box, s, msg, sender, data);
}

void wellVis(t_colorwell *x, t_object *view)
{
    // Attaching makes the view's "attr_modified" notices reach wellNotify, which moves an open
    // popup by them; wellInvis must undo it for the same view.
    object_attach_byptr_register(x, view, gensym("nobox"));
    x->w_view = view;
}

void wellInvis(t_colorwell *x, t_object *view)
{
    object_detach_byptr(x, view);
    // With the box in two views, hiding the older one must not forget the newer one recorded
    // since.
    if (x->w_view == view)
        x->w_view = nullptr;
}

void wellNewView(t_colorwell *x, t_object *view)
{
    auto *c = new zov::toolkitboxes::ColorWellComponent(x);
    c->setVisible(true);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    // No parent means that the view did not take the component, so nothing else would delete it.
    // Once taken, it belongs to the view's side and the well just watches it.
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    *x->w_component = c;
}

// Nothing to do when a view goes: the component goes with it and the SafePointer then reads null.
void wellNothing(t_colorwell *, t_object *) {}

void *wellNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_colorwell *>(zov::toolkitboxes::newWidgetBox(g_wellClass, argc, argv, &d));
    if (!x)
        return nullptr;
    // Held by pointer because the box's memory comes from the class system by size, where no C++
    // constructor runs for a SafePointer member.
    x->w_component = new juce::Component::SafePointer<zov::toolkitboxes::ColorWellComponent>();
    x->w_colorattrname = gensym("color");
    x->w_popupoffset = 4;
    x->w_preview = x->w_dragrole = x->w_captiontext = gensym("");
    x->w_stylemapname = nullptr;
    x->w_fill.proportion = 0;
    // Runs after the defaults above, so that values in the dictionary replace them; jbox_ready
    // follows once the fields are complete.
    attr_dictionary_process(x, d);
    jbox_ready(&x->w_box);
    return x;
}

void wellFree(t_colorwell *x)
{
    /* The popup heard the well go and went with it; the proxy goes here. */
    if (t_object *p = x->w_popup) {
        // Cleared first, so that a "free" notice from this popup no longer matches in wellNotify
        // and popupWent doesn't run on a well that is going.
        x->w_popup = nullptr;
        object_free(p);
    }
    // Comes before the component and the box are taken down, because ending the proxy can still
    // call proxyCallback, which uses both.
    dropProxy(x);
    if (x->w_component) {
        // The component holds a plain pointer to this well, so it must not outlive it. When a view
        // has already deleted it, this deletes null, which does nothing.
        delete x->w_component->getComponent();
        delete x->w_component;
        x->w_component = nullptr;
    }
    jbox_free(&x->w_box);
}

} // namespace

namespace zov::toolkitboxes {

// Works on its own copy of the fill, which takeFill replaces. Refusing keyboard focus lets a click
// on the well leave the focus where it was.
ColorWellComponent::ColorWellComponent(t_colorwell *w) : well(w), fill(w->w_fill)
{
    background = juce_color_from_jrgba(&w->w_bgcolor);
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    loadPreview();
}

/* The picture follows the box's "preview": when the name changes after the component is made,
   the picture is looked for again, once per name. */
void ColorWellComponent::loadPreview()
{
    previewName = well->w_preview;
    preview = nullptr;
    // The remapper reads the old picture, so it goes before another is looked up. A null remapper
    // makes paint fall back to the circle.
    remapper.reset();
    if (!previewName || !previewName->s_name[0])
        return;
    char name[512];
    // A preview named "text" looks for "cp_text.svg"; a name too long for the buffer is cut, not
    // overrun.
    std::snprintf(name, sizeof name, "cp_%s.svg", previewName->s_name);
    preview = jsvg_load_drawable(gensym(name), nullptr);
    if (preview)
        remapper = std::make_unique<DrawableRemapper>(preview);
}

// Defined here and not in the header, where DrawableRemapper is just declared: unique_ptr needs
// the full type to delete it.
ColorWellComponent::~ColorWellComponent() = default;

bool ColorWellComponent::hasPreview()
{
    // Symbols are unique per name, so comparing pointers is enough to see a new name.
    if (previewName != well->w_preview)
        loadPreview();
    return preview != nullptr;
}

void ColorWellComponent::setActive(bool on)
{
    active = on;
    repaint();
}

void ColorWellComponent::takeFill(const t_fillspec &f)
{
    fill = f;
    repaint();
}

void ColorWellComponent::mouseEnter(const juce::MouseEvent &)
{
    hover = true;
    object_method(well, gensym("showcaption"));
    repaint();
}

void ColorWellComponent::mouseExit(const juce::MouseEvent &)
{
    hover = false;
    object_method(well, gensym("hidecaption"));
    repaint();
}

void ColorWellComponent::mouseDown(const juce::MouseEvent &e)
{
    pressed = true;
    dragging = false;
    // Kept for paint, which darkens the colour by where the press began.
    pressX = e.x;
    object_method(well, gensym("hidecaption"));
    repaint();
}

/* A drag makes a drag object of the well when it may be dragged; until drag objects exist the
   description stays empty and nothing starts. */
void ColorWellComponent::mouseDrag(const juce::MouseEvent &) {}

void ColorWellComponent::mouseUp(const juce::MouseEvent &)
{
    pressed = false;
    repaint();
    if (!dragging) {
        object_method(well, gensym("hidecaption"));
        // A press on the well while its popup is open closes the popup, and the release then
        // arrives here. Closed at 10000 ms and released at 10120, the difference is 120 and the
        // popup stays shut; a release at 10700 opens it.
        if (nowMs() - well->w_popupclosetime > 500)
            object_method(well, gensym("showpopup"));
    }
    dragging = false;
}

void ColorWellComponent::paint(juce::Graphics &g)
{
    const float h = static_cast<float>(getHeight());
    // A square at the left end, sized by height alone: a well 20 high gets a 14 pixel circle at
    // (3, 3), however wide it is.
    const juce::Rectangle<float> area(3, 3, h - 6, h - 6);
    juce::Colour colour = juce_color_from_jrgba(&well->w_fill.color);
    // A press counts for the darkening in the left 67 % of the width: in a well 30 wide, up to x =
    // 20.
    if (pressed && pressX <= 0.67 * getWidth())
        colour = colour.darker(0.5f);
    // hasPreview goes first because it may reload the picture and replace the remapper tested
    // after it.
    if (hasPreview() && remapper) {
        paintPreview(g, area, colour);
        return;
    }
    if (active) {
        /* Without a picture there is no square to darken: an active well is ringed instead. */
        g.setColour(background.darker(0.4f));
        g.drawEllipse(area.expanded(1.5f), 1.5f);
    }
    if (well->w_isfillattr) {
        juce::FillType f;
        jgraphics_filltype_from_fillspec(&fill, 0, 0, area.getWidth(), area.getHeight(), f);
        // The gradient was built for a rectangle at (0, 0), so it is shifted to where the circle
        // is drawn.
        f.transform = f.transform.translated(area.getX(), area.getY());
        g.setFillType(f);
    } else {
        g.setColour(colour);
    }
    g.fillEllipse(area);
}

/* The picture's black takes the colour and its white the lightened background. A translucent
   colour shows as its halves over black and over white, split at the middle, so that its
   opacity can be seen. */
void ColorWellComponent::paintPreview(juce::Graphics &g, juce::Rectangle<float> area, juce::Colour colour)
{
    const float h = static_cast<float>(getHeight());
    if (active) {
        g.setColour(background.darker(0.4f));
        g.fillRect(0.0f, 0.0f, h, h);
    }
    // The remapper is kept from one paint to the next, so the last colours must be dropped before
    // new ones are set.
    remapper->clear();
    const juce::Colour black(0xff000000), white(0xffffffff);
    if (colour.isOpaque() && !well->w_isfillattr) {
        remapper->setMapColor(black, colour);
    } else if (colour.isOpaque()) {
        t_dictionary *d = dictionary_new();
        fillspec_setdictionary(&fill, d);
        remapper->setMapDictionary(black, d, 0, 0);
    } else {
        // Half-transparent red gives about (0.5, 0, 0) over black and (1, 0.5, 0.5) over white.
        // The gradient's points at 0.49 and 0.51 squeeze the change into a narrow band, so the
        // halves look separate.
        const juce::Colour overBlack = black.overlaidWith(colour), overWhite = white.overlaidWith(colour);
        remapper->setMapDictionary(
            black,
            dictionary_sprintf("@type gradient @color1 %.2f %.2f %.2f 1. @color2 %.2f %.2f %.2f 1. @angle 270 "
                               "@proportion 0.5 @pt1 0.5 0.49 @pt2 0.5 0.51",
                               overBlack.getFloatRed(), overBlack.getFloatGreen(), overBlack.getFloatBlue(),
                               overWhite.getFloatRed(), overWhite.getFloatGreen(), overWhite.getFloatBlue()),
            0, 0);
    }
    remapper->setMapColor(white, background.brighter(0.8f));
    // The remapping goes into a copy owned here, which leaves the cached picture as it was for
    // other users.
    std::unique_ptr<juce::Drawable> copy(remapper->copyAndRemap());
    if (copy)
        copy->drawWithin(g, area, juce::RectanglePlacement::centred, 1.0f);
}

} // namespace zov::toolkitboxes

extern "C" void colorwell_initclass(void)
{
    // Later calls do nothing. g_wellClass is set at the very end, so a call that failed to make
    // the class can be repeated.
    if (g_wellClass)
        return;
    clickscreen_initclass();
    colorpalette_initclass();
    zov::toolkitboxes::registerColourPopupClasses();
    t_class *c = zov::toolkitboxes::newWidgetClass("colorwell", zov::asMethod(&wellNew), zov::asMethod(&wellFree),
                                                   sizeof(t_colorwell), 0);
    if (!c)
        return;
    // ATOM_NOTCALLABLE marks methods that take raw pointers: they are for object_method calls from
    // code, not for messages with atoms.
    class_addmethod(c, zov::asMethod(&wellNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellVis), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellInvis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellNothing), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellShowPopup), "showpopup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellPicker), "picker", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellUpdateColor), "updatecolor", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellSet), "set", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellGet), "get", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellColorNotify), "colornotify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellShowCaption), "showcaption", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&wellHideCaption), "hidecaption", ATOM_NOTCALLABLE, 0);

    const auto at = [](std::size_t field) { return static_cast<long>(field); };
    // Adds the position inside t_fillspec to that of w_fill, so that attributes such as "color1"
    // and "angle" write straight into the nested fill.
    const auto fill = [](std::size_t field) { return static_cast<long>(offsetof(t_colorwell, w_fill) + field); };
    zov::toolkitboxes::addFieldAttribute(c, "colorattrname", "symbol", at(offsetof(t_colorwell, w_colorattrname)));
    // A second name for the same field: setting "label" also changes "colorattrname".
    zov::toolkitboxes::addFieldAttribute(c, "label", "symbol", at(offsetof(t_colorwell, w_colorattrname)));
    zov::toolkitboxes::addFieldAttribute(c, "popupoffset", "long", at(offsetof(t_colorwell, w_popupoffset)));
    zov::toolkitboxes::addFieldAttribute(c, "popupclosetime", "float64", at(offsetof(t_colorwell, w_popupclosetime)));
    zov::toolkitboxes::addFieldAttribute(c, "preview", "symbol", at(offsetof(t_colorwell, w_preview)));
    zov::toolkitboxes::addColourAttribute(c, "bgcolor", at(offsetof(t_colorwell, w_bgcolor)));
    zov::toolkitboxes::addFieldAttribute(c, "draggable", "char", at(offsetof(t_colorwell, w_draggable)));
    zov::toolkitboxes::addFieldAttribute(c, "dragrole", "symbol", at(offsetof(t_colorwell, w_dragrole)));
    zov::toolkitboxes::addFieldAttribute(c, "filltype", "char", fill(offsetof(t_fillspec, gradient)));
    zov::toolkitboxes::addFieldAttribute(c, "isfillattr", "char", at(offsetof(t_colorwell, w_isfillattr)));
    zov::toolkitboxes::addColourAttribute(c, "pickercolor", at(offsetof(t_colorwell, w_pickercolor)));
    zov::toolkitboxes::addColourAttribute(c, "color", fill(offsetof(t_fillspec, color)));
    zov::toolkitboxes::addColourAttribute(c, "color1", fill(offsetof(t_fillspec, color1)));
    zov::toolkitboxes::addColourAttribute(c, "color2", fill(offsetof(t_fillspec, color2)));
    zov::toolkitboxes::addFieldAttribute(c, "proportion", "float64", fill(offsetof(t_fillspec, proportion)));
    zov::toolkitboxes::addFieldAttribute(c, "angle", "float64", fill(offsetof(t_fillspec, angle)));
    zov::toolkitboxes::addFieldAttribute(c, "captiontext", "symbol", at(offsetof(t_colorwell, w_captiontext)));
    zov::toolkitboxes::addFieldAttribute(c, "captionview", "object", at(offsetof(t_colorwell, w_captionview)));
    zov::toolkitboxes::addFieldAttribute(c, "popup", "object", at(offsetof(t_colorwell, w_popup)));
    zov::toolkitboxes::addFieldAttribute(c, "stylemapname", "symbol", at(offsetof(t_colorwell, w_stylemapname)));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_wellClass = c;
}
