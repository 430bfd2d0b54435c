/* "colorselector": a box showing the colour selector, keeping its colour as the attribute
   "color". Each view makes its own selector component and owns it; the box remembers the
   last one made and listens to all of them. */
#include <cmath>
#include <cstddef>
#include <vector>

#include "box/jbox.h"
#include "data/dictionaryattributes.h"
#include "object/atomaccessors.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "toolkit/colourboxes/colourinternal.h"
#include "toolkit/colourboxes/colourpanel.h"
#include "toolkit/colourboxes/colourselectorwithswatches.h"
#include "toolkit/colourboxes/swatches.h"

namespace {

// Keeps a box's stored colour in step with the selector components its views show. A change in a
// selector reaches ColorSelectorListener, which sets the "color" attribute; the attribute's setter
// stores the colour through colorselector_setcolor, and selectorNotify passes the change to the
// panel. In the other direction, colorselector_setcolor hands a new colour to the selector the box
// remembers. The class has to be registered first, since both selectorNew and
// colorselector_setcolor do nothing without it.
class ColorSelectorListener;

// The memory comes from object_alloc, which runs no C++ constructors, so the safe pointer and the
// listener are made with new in selectorNew and deleted in selectorFree. The panel is only pointed
// at, not owned.
struct t_colorselector {
    t_jbox b;
    /* The view that shows it owns the component and may delete it first. */
    juce::Component::SafePointer<zov::toolkitboxes::ColourSelectorWithSwatches> *selector;
    ColorSelectorListener *listener;
    t_jrgba color;
    t_object *panel;
};

t_class *g_selectorClass = nullptr;

/* Each view makes a selector of its own and the listener hears them all; it leaves every one
   still alive when the box goes, so none calls into a freed box. */
class ColorSelectorListener : public juce::ChangeListener {
public:
    explicit ColorSelectorListener(t_colorselector *x) : box(x) {}
    ~ColorSelectorListener() override
    {
        for (auto &selector : heard)
            if (selector)
                selector->removeChangeListener(this);
    }
    void listenTo(zov::toolkitboxes::ColourSelectorWithSwatches *selector)
    {
        selector->addChangeListener(this);
        heard.emplace_back(selector);
    }
    // Takes a plain component because that is what a view hands back. The selector is matched by
    // address, and entries whose selector has already been deleted are dropped at the same time.
    void stopListening(juce::Component *component)
    {
        for (auto &selector : heard)
            if (selector && selector.getComponent() == component) {
                selector->removeChangeListener(this);
                selector = nullptr;
            }
        std::erase_if(heard, [](const auto &selector) { return !selector; });
    }
    void changeListenerCallback(juce::ChangeBroadcaster *source) override
    {
        auto *selector = dynamic_cast<zov::toolkit::JColourSelector *>(source);
        if (!selector)
            return;
        const t_jrgba c = zov::toolkitboxes::toJrgba(selector->getCurrentColour());
        t_atom values[4];
        zov::toolkitboxes::colourAtoms(c, values);
        // Goes through the attribute and not straight to the field, so that the change comes back
        // to selectorNotify as "attr_modified" and the panel hears of it.
        object_attr_setvalueof(box, gensym("color"), 4, values);
    }
    t_colorselector *box;
    std::vector<juce::Component::SafePointer<zov::toolkitboxes::ColourSelectorWithSwatches>> heard;
};

/* The first four atoms as numbers; false when there are fewer than four or one is not a
   finite number. */
bool fourNumbers(long argc, t_atom *argv, double out[4])
{
    if (argc < 4 || !argv)
        return false;
    for (int i = 0; i < 4; ++i) {
        // The type is checked before the value is read, so a symbol is refused and not taken for a
        // number. On failure out may be partly filled; callers use it only when the result is
        // true.
        const long type = atom_gettype(argv + i);
        if (type != ATOM_LONG && type != ATOM_FLOAT)
            return false;
        out[i] = atom_getfloat(argv + i);
        if (!std::isfinite(out[i]))
            return false;
    }
    return true;
}

void *selectorNew(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    // The box is built from a dictionary alone; without one there is no box.
    if (!d || !g_selectorClass)
        return nullptr;
    auto *x = static_cast<t_colorselector *>(object_alloc(g_selectorClass));
    if (!x)
        return nullptr;
    if (jbox_new(&x->b, JBOX_DRAWFIRSTIN | JBOX_NODRAWBOX | JBOX_GROWBOTH, argc, argv) != ZOV_ERR_NONE) {
        object_free(x);
        return nullptr;
    }
    x->b.b_firstin = &x->b.b_ob;
    x->listener = new ColorSelectorListener(x);
    x->selector = new juce::Component::SafePointer<zov::toolkitboxes::ColourSelectorWithSwatches>();
    // The safe pointer exists by now but is still null, so a "color" in the dictionary is just
    // stored. selectorNewView gives it to the component later.
    attr_dictionary_process(x, d);
    jbox_ready(&x->b);
    return x;
}

void selectorFree(t_colorselector *x)
{
    // Deaf first: a selector deleted on the way sends its pending change as it goes.
    delete x->listener;
    x->listener = nullptr;
    // The box goes before the component. If a view deleted the selector on the way, the safe
    // pointer has become null and the delete below does nothing.
    jbox_free(&x->b);
    // A box given up because jbox_new failed has no safe pointer yet, hence the test.
    if (x->selector)
        delete x->selector->getComponent();
    delete x->selector;
    x->selector = nullptr;
}

void selectorNewView(t_colorselector *x, t_object *view)
{
    auto *selector = new zov::toolkitboxes::ColourSelectorWithSwatches(31, 4, 7);
    selector->setEmbedded(true);
    selector->setVisible(true);
    // From here the view owns the component; the box keeps only a safe pointer to it.
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(selector));
    *x->selector = selector;
    // The selector takes on the box's stored colour, which may have been set while no view was
    // open.
    selector->setCurrentColour(zov::toolkitboxes::toColour(x->color), true);
    x->listener->listenTo(selector);
}

void selectorFreeView(t_colorselector *x, t_object *view)
{
    juce::Component *shown = nullptr;
    object_method(view, gensym("getcontainedcomponent"), x, &shown);
    // The view is asked which component it shows, so that only its own selector is dropped from
    // the listener. If it names none, the last one made is used.
    x->listener->stopListening(shown ? shown : x->selector->getComponent());
    *x->selector = nullptr;
}

// Nothing to do when a view is shown or hidden: the component comes and goes with "newpatcherview"
// and "freepatcherview".
void selectorNothing(t_colorselector *, t_object *) {}

// The panel is not owned, so it has to outlive the box or be replaced with null here, which stops
// the messages to it.
void selectorSetPanel(t_colorselector *x, t_object *panel) { x->panel = panel; }

void selectorList(t_colorselector *x, t_symbol *, long argc, t_atom *argv)
{
    double v[4];
    // A list that is too short or holds something other than finite numbers is ignored; atoms
    // after the fourth are not looked at.
    if (fourNumbers(argc, argv, v))
        colorselector_setcolor(&x->b.b_ob, v[0], v[1], v[2], v[3]);
}

// The setter of "color". A value that does not pass fourNumbers leaves the colour as it was, yet
// the result is still success.
t_zov_err selectorSetColour(t_colorselector *x, void *, long argc, t_atom *argv)
{
    double v[4];
    if (fourNumbers(argc, argv, v))
        colorselector_setcolor(&x->b.b_ob, v[0], v[1], v[2], v[3]);
    return ZOV_ERR_NONE;
}

t_zov_err selectorNotify(t_colorselector *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("attr_modified") && sender == x) {
        auto *attr = static_cast<t_object *>(data);
        t_symbol *name = attr ? static_cast<t_symbol *>(object_method(attr, gensym("getname"))) : nullptr;
        if (name == gensym("color")) {
            // The panel gets a pointer to the box's own field, not a copy, so it sees whatever the
            // field holds when it reads.
            if (x->panel)
                object_method(x->panel, gensym("colorchanged"), &x->color);
            // A change of "color" ends here, with or without a panel; everything else goes on to
            // the box layer.
            return ZOV_ERR_NONE;
        }
    }
    return jbox_notify(&x->b, s, msg, sender, data);
}

} // namespace

namespace zov::toolkitboxes {

void registerColourSelectorClass()
{
    if (g_selectorClass)
        return;
    // The font name and the display mode store are set before the class exists, so they are in
    // place before selectorNew can make any box.
    zov::toolkit::JColourSelector::setSystemFontName(juce::String::fromUTF8(systemfontsym()->s_name));
    zov::toolkit::setDisplayModeStore({&rememberedDisplayMode, &rememberDisplayMode});
    t_class *c = class_new("colorselector", zov::asMethod(&selectorNew), zov::asMethod(&selectorFree),
                           sizeof(t_colorselector), nullptr, ATOM_VARLIST, 0);
    // The class pointer stays null on failure, so a later call tries again.
    if (!c)
        return;
    // Has the object made from a dictionary, which selectorNew insists on.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, 0);
    class_addmethod(c, zov::asMethod(&selectorNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectorNothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectorNothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectorNewView), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectorFreeView), "freepatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectorSetPanel), "setpanel", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&selectorList), "list", ATOM_VARLIST, 0);
    // Reads come straight from the four doubles of the t_jrgba, while writes go through
    // selectorSetColour, which checks them and updates the selector.
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, zov::asMethod(&selectorSetColour), 0,
                                           offsetof(t_colorselector, color)));
    class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, "color", "default", gensym("atom"), 0, "0. 0. 0. 0.");
    class_register(gensym("box"), c);
    g_selectorClass = c;
}

} // namespace zov::toolkitboxes

extern "C" void colorselector_setcolor(t_object *box, double red, double green, double blue, double alpha)
{
    // The class name is checked before the cast, because any box may be passed in.
    if (!box || !g_selectorClass || object_classname(box) != gensym("colorselector"))
        return;
    auto *x = reinterpret_cast<t_colorselector *>(box);
    x->color = {red, green, blue, alpha};
    // The colour is stored even when no component is alive. The safe pointer has to be tested too,
    // since a view may have deleted the selector.
    if (x->selector && *x->selector)
        (*x->selector)->setCurrentColour(zov::toolkitboxes::toColour(x->color), true);
}
