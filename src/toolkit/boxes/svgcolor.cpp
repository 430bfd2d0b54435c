/* The SVG colour button. Remap messages are checked: eight finite numbers, each component
   clamped to 0..1 (a longer message uses its first eight); a ninth pair for a table is
   dropped. The component reads the tables of its box as it paints, so a remap shows at the
   next paint in every view. */
#include "toolkit/boxes/svgcolor.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "graphics/jsvg.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"
#include "object/registration.h"
#include "object/translationlookup.h"
#include "toolkit/boxes/boxmaking.h"
#include "toolkit/dragobject.h"
#include "zov/dictobj.h"

namespace zov::toolkitboxes {

namespace {

/* A drag of the box is a drag object holding it. */
SvgButtonSeams g_svgSeams{[](t_object *box) {
    t_jdrag *drag = jdrag_new();
    jdrag_addsource(&drag->ob, box, nullptr);
    return std::string(jdrag_tostring(&drag->ob));
}};

// The position of a name is its table number: svgcolor_remap stores pairs under that index, while
// chosenTable and paint use the numbers directly. Changing the order here without changing
// chosenTable would show the wrong colours.
const char *const kTableNames[SVGCOLOR_TABLES] = {"remap_global", "remap_mouseover", "remap_mousedown", "remap_on",
                                                   "remap_off"};

} // namespace

// A seam left null keeps the function already installed, so mouseDrag can call dragDescription
// without testing it.
void setSvgButtonSeams(const SvgButtonSeams &seams)
{
    if (seams.dragDescription)
        g_svgSeams.dragDescription = seams.dragDescription;
}

SvgButtonComponent::SvgButtonComponent(t_svgcolor *b, t_object *v, t_symbol *name) : box(b), view(v), filename(nullptr)
{
    setWantsKeyboardFocus(false);
    setMouseClickGrabsKeyboardFocus(false);
    setFile(name);
}

// The timer base is destroyed after the members, so the pulsing ends here, before any of them go.
SvgButtonComponent::~SvgButtonComponent() { stopTimer(); }

void SvgButtonComponent::setFile(t_symbol *name)
{
    filename = name;
    // An empty name counts as no picture: drawable becomes null and paint then draws nothing.
    drawable = name && name->s_name[0] ? jsvg_load_drawable(name, nullptr) : nullptr;
    if (!drawable)
        return;
    if (remapper)
        remapper->setDrawable(drawable);
    else
        remapper = std::make_unique<DrawableRemapper>(drawable);
    repaint();
}

// Changes only what this component shows. The box's own s_value is written by svgcolor_int or by
// mouseUp, and an unchanged value costs no repaint.
void SvgButtonComponent::setState(t_atom_long value)
{
    if (state == static_cast<int32_t>(value))
        return;
    state = static_cast<int32_t>(value);
    repaint();
}

void SvgButtonComponent::pulsate(bool on)
{
    // Both starting and stopping return to full opacity, so a button stopped in mid-pulse is not
    // left half faded. With the step positive again, the first tick fades down from 1.0 to 0.95.
    opacity = 1.0f;
    opacityStep = 0.05f;
    if (on)
        startTimer(50);
    else
        stopTimer();
    repaint();
}

int SvgButtonComponent::chosenTable() const
{
    // Only the mousedown and mouseover tables must hold pairs to be chosen. An empty one falls
    // through to the next choice, whereas "on" and "off" are chosen even when empty and then add
    // no pairs to the global ones.
    auto filled = [this](int t) { return box->s_remaps[t].count > 0; };
    int taken = -1;
    if (pressed && filled(2))
        taken = 2;
    if (taken < 0 && mouseOver && filled(1))
        taken = 1;
    // A non-zero state gives way to the press or hover colours only while the mouse is over the
    // button. With state 1, the button held and table 2 filled, the result is 2; once the pointer
    // is dragged off, it becomes 3. With state 0 the same drag keeps 2.
    if (state != 0 && !(taken >= 0 && mouseOver))
        taken = 3;
    if (taken < 0)
        taken = 4;
    return taken;
}

void SvgButtonComponent::notifyBox(const char *what) { object_notify(box, gensym(what), nullptr); }

void SvgButtonComponent::mouseEnter(const juce::MouseEvent &)
{
    // mouseDrag also sets mouseOver, without a message, so an enter that follows it finds the flag
    // set and sends nothing.
    if (mouseOver)
        return;
    notifyBox("mouseenter");
    mouseOver = true;
    repaint();
}

void SvgButtonComponent::mouseExit(const juce::MouseEvent &)
{
    if (!mouseOver)
        return;
    mouseOver = false;
    repaint();
    notifyBox("mouseleave");
}

void SvgButtonComponent::mouseDown(const juce::MouseEvent &)
{
    // The press is recorded and the repaint asked for before the owners are told. Painting happens
    // later, so a remap sent in answer to "mousedown" is already in the tables when the button is
    // drawn.
    pressed = true;
    repaint();
    notifyBox("mousedown");
}

void SvgButtonComponent::mouseDrag(const juce::MouseEvent &e)
{
    // The press leaving the button counts for the colours as the mouse being off it.
    const bool over = getLocalBounds().contains(e.getPosition());
    if (over != mouseOver) {
        mouseOver = over;
        repaint();
    }
    // One press starts at most one drag. The flag is set only just before startDragging, so an
    // attempt that fails the tests below is made again at the next mouse movement.
    if (!box->s_draggable || dragStarted)
        return;
    const std::string description = g_svgSeams.dragDescription(&box->s_box.b_ob);
    auto *container = juce::DragAndDropContainer::findParentDragContainerFor(this);
    // An empty description, no enclosing drag container, or a drag already running in it each mean
    // that no drag starts.
    if (description.empty() || !container || container->isDragAndDropActive())
        return;
    // A component of zero width or height still gets an image of at least one pixel, as JUCE
    // images need a positive size.
    juce::Image image(juce::Image::ARGB, std::max(1, getWidth()), std::max(1, getHeight()), true);
    {
        // The graphics context lives in its own block so that its drawing is finished before the
        // image's alpha is changed. The picture shows the button as it is painted now, pressed
        // colours included, on an opaque grey ground.
        juce::Graphics g(image);
        g.fillAll(juce::Colour(83, 88, 95));
        paint(g);
    }
    image.multiplyAllAlphas(0.9f);
    dragStarted = true;
    container->startDragging(juce::String(description), this, juce::ScaledImage(image), true);
}

void SvgButtonComponent::mouseUp(const juce::MouseEvent &)
{
    // A toggle goes to 0 from any non-zero state and to 1 from 0, so 5 becomes 0 and then 1. The
    // box's value is written before "mouseup" goes out, so an owner that reads it in answer gets
    // the new one.
    if (toggle) {
        state = state ? 0 : 1;
        box->s_value = state;
    }
    pressed = false;
    repaint();
    // A press that became a drag ends without "mouseup", so owners do not take the drop for a
    // click.
    if (!dragStarted)
        notifyBox("mouseup");
    dragStarted = false;
}

void SvgButtonComponent::paint(juce::Graphics &g)
{
    if (!drawable || !remapper)
        return;
    // The map is built afresh at each paint, so pairs of a state that has ended do not linger. The
    // global pairs go in first, then those of the chosen table; chosenTable gives 1 to 4, so the
    // global table is not entered twice.
    remapper->clear();
    for (int t : {0, chosenTable()}) {
        const t_svgcolor_remap &table = box->s_remaps[t];
        for (long i = 0; i < table.count; ++i)
            remapper->setMapColor(juce_color_from_jrgba(&table.sources[i]), juce_color_from_jrgba(&table.targets[i]));
    }
    juce::Rectangle<float> area = getLocalBounds().toFloat();
    // The square sits at the top left corner and is not centred in the component: 200 by 100 gives
    // a 100 by 100 area at 0, 0.
    if (keepSquare) {
        const float side = std::min(area.getWidth(), area.getHeight());
        area = {0, 0, side, side};
    }
    std::unique_ptr<juce::Drawable> copy(remapper->copyAndRemap());
    if (copy)
        copy->drawWithin(g, area, juce::RectanglePlacement::centred, opacity);
}

void SvgButtonComponent::timerCallback()
{
    // The step is subtracted, so a positive step fades out and a negative one fades in. At 0.05
    // every 50 ms, opacity takes about ten ticks from 1.0 to 0.5 and as many back, roughly one
    // second for a full pulse.
    opacity -= opacityStep;
    if (opacity <= 0.5f || opacity >= 1.0f)
        opacityStep = -opacityStep;
    repaint();
}

} // namespace zov::toolkitboxes

using zov::toolkitboxes::SvgButtonComponent;

namespace {

t_class *g_svgcolor = nullptr;

// Null before a view has made its component and again after that component is deleted, so callers
// test the result each time.
SvgButtonComponent *componentOf(t_svgcolor *x) { return x->s_component.getComponent(); }

void repaintComponent(t_svgcolor *x)
{
    if (SvgButtonComponent *c = componentOf(x))
        c->repaint();
}

void svgcolor_remap(t_svgcolor *x, t_symbol *s, long argc, t_atom *argv)
{
    // One method serves all five messages, and the name it was called by selects the table.
    int table = -1;
    for (int t = 0; t < SVGCOLOR_TABLES; ++t)
        if (std::strcmp(s->s_name, zov::toolkitboxes::kTableNames[t]) == 0)
            table = t;
    if (table < 0)
        return;
    if (argc < 8 || !argv) {
        object_error(&x->s_box.b_ob, "%s requires 8 arguments", s->s_name);
        return;
    }
    double v[8];
    for (int i = 0; i < 8; ++i) {
        const long type = atom_gettype(argv + i);
        // Integers and floats are both taken as numbers. Anything else becomes NAN, so the one
        // finite test rejects wrong types as well as infinities.
        const double d = type == ATOM_LONG || type == ATOM_FLOAT ? atom_getfloat(argv + i) : NAN;
        if (!std::isfinite(d)) {
            object_error(&x->s_box.b_ob, "%s requires 8 numbers", s->s_name);
            return;
        }
        v[i] = std::clamp(d, 0.0, 1.0);
    }
    // Reached only when all eight values are good, so a bad message leaves the table as it was.
    // The first four are the source colour, the last four its target.
    const t_jrgba from{v[0], v[1], v[2], v[3]}, to{v[4], v[5], v[6], v[7]};
    t_svgcolor_remap &r = x->s_remaps[table];
    long i = 0;
    // Sources are compared byte for byte after clamping. A source already present gets its new
    // target in place, even in a full table; only a new source needs a free slot.
    while (i < r.count && std::memcmp(&r.sources[i], &from, sizeof from) != 0)
        ++i;
    if (i == r.count) {
        if (r.count >= SVGCOLOR_PAIRS)
            return;
        ++r.count;
    }
    r.sources[i] = from;
    r.targets[i] = to;
    repaintComponent(x);
}

void svgcolor_clear(t_svgcolor *x, t_symbol *which)
{
    // Without a symbol all five tables are emptied; a table's name empties that one, and a name
    // that matches none changes nothing. Resetting the count is enough, because pairs at or beyond
    // it are not read.
    for (int t = 0; t < SVGCOLOR_TABLES; ++t)
        if (!which || which == gensym("") || which == gensym(zov::toolkitboxes::kTableNames[t]))
            x->s_remaps[t].count = 0;
    repaintComponent(x);
}

void svgcolor_int(t_svgcolor *x, t_atom_long value)
{
    // The value is kept in the box even when no component exists; svgcolor_newview hands it to the
    // next one.
    x->s_value = value;
    if (SvgButtonComponent *c = componentOf(x))
        c->setState(value);
    jbox_redraw(&x->s_box);
}

void svgcolor_pulsate(t_svgcolor *x, t_atom_long on)
{
    const char value = on ? 1 : 0;
    // Repeating the same setting is ignored, since calling pulsate again would throw the opacity
    // back to 1.0 in mid-pulse. Any non-zero argument counts as 1.
    if (value == x->s_pulsating)
        return;
    x->s_pulsating = value;
    if (SvgButtonComponent *c = componentOf(x))
        c->pulsate(value != 0);
}

void svgcolor_dictionary(t_svgcolor *x, t_symbol *name)
{
    t_dictionary *d = name ? dictobj_findregistered_retain(name) : nullptr;
    if (!d) {
        object_error(&x->s_box.b_ob, "no dictionary named %s", name ? name->s_name : "");
        return;
    }
    // The new dictionary was retained above before the old one is released, so naming the same
    // dictionary again cannot drop its last reference in between. The box holds one reference,
    // given back here or in svgcolor_free; an unknown name leaves the old one in place.
    if (x->s_dictionary)
        dictobj_release(reinterpret_cast<t_dictionary *>(x->s_dictionary));
    x->s_dictionary = &d->ob;
    x->s_dataname = name;
    x->s_dragrole = gensym("patcherdictionary");
}

// Copies one table out to the caller. Each array given needs room for SVGCOLOR_PAIRS colours, and
// either may be null. With a bad index *count is not written, so the caller should set it
// beforehand.
void svgcolor_getremap(t_svgcolor *x, t_atom_long index, long *count, t_jrgba *sources, t_jrgba *targets)
{
    if (index < 0 || index >= SVGCOLOR_TABLES || !count)
        return;
    const t_svgcolor_remap &r = x->s_remaps[index];
    *count = r.count;
    for (long i = 0; i < r.count; ++i) {
        if (sources)
            sources[i] = r.sources[i];
        if (targets)
            targets[i] = r.targets[i];
    }
}

// Gives the data name, which svgcolor_dictionary or the "dataname" attribute sets, and not the
// picture's filename.
void svgcolor_getname(t_svgcolor *x, t_symbol **name)
{
    if (name)
        *name = x->s_dataname;
}

void svgcolor_vis(t_svgcolor *x, t_object *view) { zov::toolkitboxes::attachToView(&x->s_box.b_ob, &x->s_view, view); }
void svgcolor_invis(t_svgcolor *x, t_object *view) { zov::toolkitboxes::detachFromView(&x->s_box.b_ob, &x->s_view, view); }

void svgcolor_newview(t_svgcolor *x, t_object *view)
{
    auto *c = new SvgButtonComponent(x, view, x->s_filename);
    c->setVisible(true);
    // The pointer passes through an untyped call, so it is converted to the base class first. The
    // view shows that it took the component by giving it a parent; without one nobody owns it, and
    // it is deleted here.
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(c));
    if (!c->getParentComponent()) {
        delete c;
        return;
    }
    x->s_component = c;
    // Toggle mode, value and shape may have been set before any component existed, so they are
    // copied from the box now.
    c->setToggle(x->s_togglemode != 0);
    c->setState(x->s_value);
    c->setKeepSquare(!x->s_freesize);
}

// Answers "freepatcherview": the component belongs to the view's box component, so the box has
// nothing to delete.
void svgcolor_nothing(t_svgcolor *, t_object *) {}

t_zov_err setFilename(t_svgcolor *x, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || atom_gettype(argv) != ATOM_SYMBOL)
        return ZOV_ERR_GENERIC;
    x->s_filename = atom_getsym(argv);
    // Found now, while a loading patcher's folder is still searched; the cache keeps it by name.
    if (x->s_filename->s_name[0]) {
        t_jsvg *svg = nullptr;
        jsvg_load_cached(x->s_filename, &svg);
    }
    // There is no component yet while the box is being made; svgcolor_newview then passes the
    // stored name to the constructor.
    if (SvgButtonComponent *c = componentOf(x))
        c->setFile(x->s_filename);
    return ZOV_ERR_NONE;
}

t_zov_err setTogglemode(t_svgcolor *x, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    x->s_togglemode = atom_getlong(argv) ? 1 : 0;
    if (SvgButtonComponent *c = componentOf(x))
        c->setToggle(x->s_togglemode != 0);
    return ZOV_ERR_NONE;
}

t_zov_err svgcolor_notify(t_svgcolor *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    zov::toolkitboxes::forgetFreedView(&x->s_view, sender, msg);
    return jbox_notify(&x->s_box, s, msg, sender, data);
}

void *svgcolor_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_svgcolor *>(zov::toolkitboxes::newWidgetBox(g_svgcolor, argc, argv, &d));
    if (!x)
        return nullptr;
    // The box is allocated as a plain C structure, so the safe pointer must be constructed by hand
    // before anything uses it. svgcolor_free destroys it by hand in turn.
    new (&x->s_component) juce::Component::SafePointer<SvgButtonComponent>();
    x->s_view = nullptr;
    x->s_filename = x->s_dataname = gensym("");
    x->s_dragrole = gensym("object");
    x->s_dataindex = x->s_value = 0;
    x->s_togglemode = x->s_freesize = x->s_pulsating = 0;
    x->s_draggable = 1;
    for (t_svgcolor_remap &r : x->s_remaps)
        r.count = 0;
    x->s_dictionary = nullptr;
    // The saved attributes are applied after the defaults above, which would otherwise overwrite
    // them, and after the safe pointer exists, because setFilename and setTogglemode read it.
    attr_dictionary_process(x, d);
    jbox_ready(&x->s_box);
    return x;
}

void svgcolor_free(t_svgcolor *x)
{
    if (x->s_view)
        object_detach_byptr(x, x->s_view);
    if (x->s_dictionary)
        dictobj_release(reinterpret_cast<t_dictionary *>(x->s_dictionary));
    // Ends only the safe pointer and does not delete the component. It must come before jbox_free,
    // while the box's memory is still valid.
    x->s_component.~SafePointer();
    jbox_free(&x->s_box);
}

// The attribute is tied to the field at the given offset. A null setter leaves reading and writing
// to the default handling, so no code here runs when such an attribute changes.
void addAttr(t_class *c, const char *name, const char *type, long offset, method set, bool saved)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, set, offset));
    if (saved)
        class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
}

} // namespace

void svgcolor_initclass(void)
{
    if (g_svgcolor)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("svgcolor", zov::asMethod(&svgcolor_new), zov::asMethod(&svgcolor_free),
                                                   sizeof(t_svgcolor), 0);
    if (!c)
        return;
    for (const char *name : zov::toolkitboxes::kTableNames)
        class_addmethod(c, zov::asMethod(&svgcolor_remap), name, ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_clear), "clear", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_int), "int", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_pulsate), "pulsate", ATOM_LONG, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_dictionary), "dictionary", ATOM_SYMBOL, 0);
    // The methods marked ATOM_NOTCALLABLE take pointers from C callers, so they are not offered as
    // ordinary messages with typed arguments.
    class_addmethod(c, zov::asMethod(&svgcolor_getremap), "getremap", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_vis), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_invis), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_newview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_nothing), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&svgcolor_notify), "notify", ATOM_NOTCALLABLE, 0);
    addAttr(c, "filename", "symbol", offsetof(t_svgcolor, s_filename), zov::asMethod(&setFilename), true);
    class_attr_addattr_parse(c, "filename", "paint", gensym("long"), 0, "1");
    addAttr(c, "dataname", "symbol", offsetof(t_svgcolor, s_dataname), nullptr, true);
    addAttr(c, "dataindex", "long", offsetof(t_svgcolor, s_dataindex), nullptr, true);
    addAttr(c, "togglemode", "char", offsetof(t_svgcolor, s_togglemode), zov::asMethod(&setTogglemode), true);
    addAttr(c, "dragrole", "symbol", offsetof(t_svgcolor, s_dragrole), nullptr, false);
    addAttr(c, "draggable", "char", offsetof(t_svgcolor, s_draggable), nullptr, true);
    class_attr_addattr_parse(c, "draggable", "style", gensym("symbol"), 0, "onoff");
    class_attr_addattr_format(c, "draggable", "label", gensym("symbol"), 0, "s", gensym_tr("Draggable"));
    addAttr(c, "freesize", "char", offsetof(t_svgcolor, s_freesize), nullptr, false);
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    // Set last, so the test at the top turns away a second call only once the class is completely
    // registered.
    g_svgcolor = c;
}
