/*
 * Joins a box object to the toolkit components that show it, one for each patcher view. A concrete
 * box class passes a make and an apply function to newBrowserBox, sets its fields and calls
 * finishBrowserBox; each new view then gets a component from newBoxComponent, which makes it,
 * links it to the box and applies the state. Later attribute changes arrive as notifications and
 * run apply again on the live components. The box holds only weak pointers to them, and freeing it
 * cuts their links back.
 */
#include "browserui/boxes/boxkit.h"

#include <cmath>
#include <new>
#include <string>
#include <unordered_map>

#include "data/dictionaryattributes.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"

namespace zov::browserui {

namespace {

// Only a change of the box's own attributes refreshes it; every message, handled or not, still
// goes on to jbox_notify.
t_zov_err browserbox_notify(BrowserBox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("attr_modified") && sender == x)
        refreshBrowserBox(x);
    return jbox_notify(&x->box, s, msg, sender, data);
}

void browserbox_newview(BrowserBox *x, t_object *view)
{
    juce::Component *c = newBoxComponent(x);
    if (!c)
        return;
    object_method(view, gensym("setcontainedcomponent"), x, c);
    // A component without a parent was not taken in by the view, so nobody else would delete it.
    // Its weak pointer in the box turns null by itself.
    if (!c->getParentComponent())
        delete c;
}

void browserbox_nothing(BrowserBox *, t_object *) {}

} // namespace

juce::Component *newBoxComponent(BrowserBox *x)
{
    juce::Component *c = x && x->make ? x->make(x) : nullptr;
    if (!c)
        return nullptr;
    // The owner is set before apply runs, so callbacks set off by apply already find their box.
    // The cast goes sideways from Component to BoxPart, two separate bases, and therefore has to
    // be dynamic.
    if (auto *part = dynamic_cast<BoxPart *>(c))
        part->owner = x;
    x->apply(x, c);
    c->setVisible(true);
    // The entry stays in the list after the component is deleted, but reads as null and is skipped
    // by browserBoxComponents.
    x->components->emplace_back(c);
    return c;
}

const char *privateBoxName(const char *publicName)
{
    // Kept for the life of the program, since callers get a pointer into the stored string;
    // entries of an unordered_map don't move when it grows.
    static std::unordered_map<std::string, std::string> names;
    auto &name = names[publicName];
    if (name.empty())
        name = std::string("zovbrowser.") + publicName;
    return name.c_str();
}

const char *browserBoxClass(const char *publicName)
{
    return class_findbyname(gensym("box"), gensym(publicName)) ? publicName : privateBoxName(publicName);
}

t_class *newBrowserBoxClass(const char *publicName, method make, method free, long size)
{
    t_class *c = zov::toolkitboxes::newWidgetClass(privateBoxName(publicName), make, free, size, 0);
    if (!c)
        return nullptr;
    class_addmethod(c, zov::asMethod(&browserbox_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&browserbox_newview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&browserbox_nothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&browserbox_nothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&browserbox_nothing), "freepatcherview", ATOM_NOTCALLABLE, 0);
    return c;
}

void registerBrowserBoxClass(t_class *c)
{
    if (c)
        class_register(gensym("box"), c);
}

BrowserBox *newBrowserBox(t_class *c, long argc, t_atom *argv, MakeBoxComponent make, ApplyBoxState apply,
                          t_dictionary **d)
{
    auto *x = reinterpret_cast<BrowserBox *>(zov::toolkitboxes::newWidgetBox(c, argc, argv, d));
    if (!x)
        return nullptr;
    // List and functions are in place before the caller can reach finishBrowserBox, because a
    // refresh calls apply through the box.
    x->components = new std::vector<juce::Component::SafePointer<juce::Component>>;
    x->make = make;
    x->apply = apply;
    return x;
}

void finishBrowserBox(BrowserBox *x, t_dictionary *d)
{
    // Values saved in the dictionary replace the ones the caller has put in the fields, so
    // defaults must be set before this.
    attr_dictionary_process(x, d);
    jbox_ready(&x->box);
}

void freeBrowserBox(BrowserBox *x)
{
    jbox_free(&x->box);
    // The views own the components; one that outlives the box must not call back into it.
    for (juce::Component *c : browserBoxComponents(x))
        if (auto *part = dynamic_cast<BoxPart *>(c))
            part->owner = nullptr;
    delete x->components;
    // With the list null, browserBoxComponents answers an empty vector instead of reading freed
    // memory.
    x->components = nullptr;
}

void refreshBrowserBox(BrowserBox *x)
{
    for (juce::Component *c : browserBoxComponents(x)) {
        x->apply(x, c);
        c->repaint();
    }
    jbox_redraw(&x->box);
}

std::vector<juce::Component *> browserBoxComponents(BrowserBox *x)
{
    std::vector<juce::Component *> live;
    if (!x || !x->components)
        return live;
    for (auto &c : *x->components)
        if (c != nullptr)
            live.push_back(c.getComponent());
    return live;
}

void addBoxAttribute(t_class *c, const char *name, const char *type, long offset, const char *defaultValue)
{
    class_addattr(c, attr_offset_new(name, gensym(type), 0, nullptr, nullptr, offset));
    // Without a default the field keeps what the constructor gave it.
    if (defaultValue)
        class_attr_addattr_parse(c, name, "default", gensym(type), 0, defaultValue);
}

void addBoxColour(t_class *c, const char *name, long offset, const char *defaultValue)
{
    // The offset is that of the first of four doubles in a row, which the struct's colour has to
    // provide.
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, nullptr, 0, offset));
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, defaultValue);
}

t_zov_err answerValue(long *ac, t_atom **av, const t_atom *values, long count)
{
    if (!ac || !av)
        return ZOV_ERR_GENERIC;
    // At least one atom is allocated, so a count of 0 still gives a non-null array. With room for
    // 1 and a count of 2 a new array is made; *ac changes only on success.
    if (!*av || *ac < count)
        *av = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>(count > 0 ? count : 1) * sizeof(t_atom)));
    if (!*av)
        return ZOV_ERR_OUT_OF_MEM;
    for (long i = 0; i < count; ++i)
        (*av)[i] = values[i];
    *ac = count;
    return ZOV_ERR_NONE;
}

juce::Colour toColour(const t_jrgba &c)
{
    // Clamping alone would let NaN through, so values that aren't finite become 0 first; 1.5
    // becomes 1 and -0.2 becomes 0.
    auto channel = [](double v) { return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0); };
    return juce::Colour::fromFloatRGBA(channel(c.red), channel(c.green), channel(c.blue), channel(c.alpha));
}

juce::Font boxFont(t_symbol *name, double size, long face)
{
    // Zero, negative and non-finite sizes give 12, and 2000 is cut to 512.
    const float points = static_cast<float>(std::isfinite(size) && size > 0 ? std::min(size, 512.0) : 12.0);
    int style = juce::Font::plain;
    if (face & 1)
        style |= juce::Font::bold;
    if (face & 2)
        style |= juce::Font::italic;
    juce::Font font(points, style);
    if (name && *name->s_name)
        font.setTypefaceName(name->s_name);
    return font;
}

} // namespace zov::browserui
