/*
 * Keeps a box's source text as one memory block and shows it in a component for each open view.
 * The set, append and prepend messages replace the block and lay it out again in the listed views,
 * each pass through a layout object of its own. The text and justification setters only store
 * their value, and the new layout follows from markup_notify. Tags defined by the user live in a
 * table that the next layout reads. In the other direction, markup_action turns a link's target
 * into a message for a named object, a listener or the outlet.
 */
#include "docs/markup/markupbox.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "box/boxaccessors.h"
#include "data/dictionaryattributes.h"
#include "data/stringobject.h"
#include "docs/markup/layout.h"
#include "docs/markup/markupcomponent.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomformats.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "graphics/jgraphics.h"
#include "objects/objectkit.h"
#include "toolkit/boxes/boxmaking.h"
#include "zov/ports.h"

using zov::docs::MarkupComponent;

namespace {

t_class *g_markup = nullptr;

/* The atoms as one text; symbols quoted when they hold a space unless plain is asked. */
std::string atomsText(long argc, t_atom *argv, bool plain)
{
    if (argc <= 0 || !argv)
        return {};
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(argc, argv, &size, &text, plain ? ATOM_GETTEXT_PLAIN_SYMBOLS : 0) != ZOV_ERR_NONE || !text)
        return {};
    std::string out = text;
    sysmem_freeptr(text);
    return out;
}

// The copy is made before the old block is freed, so when memory runs out the box keeps its old
// text. The length plus 1 takes in the closing null that c_str supplies.
void replaceText(t_markup *x, const std::string &text)
{
    char *copy = sysmem_newptr(text.size() + 1);
    if (!copy)
        return;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    sysmem_freeptr(x->m_text);
    x->m_text = copy;
}

/* Lays the text into one component; the error line when the text is not well-formed. */
bool layOutInto(t_markup *x, MarkupComponent *component, bool report)
{
    auto *layout = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("layout"), 0, nullptr));
    if (!layout)
        return false;
    t_object *box = &x->m_box.b_ob;
    // The order counts: background and justification go straight to the component, so setcomponent
    // comes first, and initparsing copies the initial font, so the font comes before it. Numbers
    // are widened to pointer size because object_method passes untyped arguments.
    object_method(layout, gensym("setcomponent"), component);
    object_method(layout, gensym("setbgcolor"), &x->m_bgcolor);
    object_method(layout, gensym("setjustification"), reinterpret_cast<void *>(static_cast<t_ptr_int>(x->m_justification)));
    t_symbol *fontname = jbox_get_fontname(box);
    const long fontsize = static_cast<long>(jbox_get_fontsize(box));
    object_method(layout, gensym("setinitialfont"), fontname, reinterpret_cast<void *>(static_cast<t_ptr_int>(fontsize)),
                  &x->m_textcolor);
    object_method(layout, gensym("setlinkstyle"), reinterpret_cast<void *>(static_cast<t_ptr_int>(x->m_linkbold)),
                  reinterpret_cast<void *>(static_cast<t_ptr_int>(x->m_linkunderline)), &x->m_linkcolor);
    object_method(layout, gensym("initparsing"), x->m_text, x->m_elements);
    const bool parsed = reinterpret_cast<t_ptr_int>(object_method(layout, gensym("parse"))) != 0;
    /* A text that ends in a link has not been laid out yet. */
    component->getHypertext().relayout();
    // Done before the object is freed, as the line and the texts come from its parser and buffer.
    if (!parsed && report) {
        object_error(box, "parsing error at line %d: %s",
                     static_cast<int>(reinterpret_cast<t_ptr_int>(object_method(layout, gensym("errorline")))),
                     static_cast<const char *>(object_method(layout, gensym("errortext"))));
        object_error(box, "text: %s", static_cast<const char *>(object_method(layout, gensym("wrappedtext"))));
    }
    object_free(layout);
    return parsed;
}

void markup_layout(t_markup *x)
{
    if (!x->m_text || x->m_views->empty())
        return;
    bool report = true;
    // layOutInto stands left of the && so that it runs for each view even after a failure. The
    // first failure turns report off, so two views of one malformed text give one error, not two.
    for (MarkupComponent *component : *x->m_views)
        report = layOutInto(x, component, report) && report;
    jbox_redraw(&x->m_box);
}

void applyBorder(t_markup *x, MarkupComponent *component)
{
    component->setBorderSize(static_cast<int>(x->m_border));
}

/* Messages */

void markup_set(t_markup *x, t_symbol *, long argc, t_atom *argv)
{
    // Symbols that hold a blank keep their quotes here, while append and prepend take them plain.
    // No arguments give an empty text, which empties the views.
    replaceText(x, atomsText(argc, argv, false));
    markup_layout(x);
}

void markup_prepend2(t_markup *x, const char *text)
{
    std::string joined = text ? text : "";
    if (x->m_text && x->m_text[0])
        joined += std::string(" ") + x->m_text;
    replaceText(x, joined);
    markup_layout(x);
}

void markup_append(t_markup *x, t_symbol *, long argc, t_atom *argv)
{
    const std::string added = atomsText(argc, argv, true);
    if (added.empty())
        return;
    replaceText(x, std::string(x->m_text ? x->m_text : "") + " " + added);
    markup_layout(x);
}

void markup_prepend(t_markup *x, t_symbol *, long argc, t_atom *argv)
{
    markup_prepend2(x, atomsText(argc, argv, true).c_str());
}

void markup_escapedtext(t_markup *, const char *text, char **out) { markup_escapedtext_util(text, out); }

// The arguments are tag, format, link, bold, italic, then optionally underline and colour.
// define_element hot "open %s" 1 1 0 0 #ff0000 makes hot a bold red link whose target for the text
// doc is "open doc". Nothing is laid out here: the tag counts from the next layout on.
void markup_define_element(t_markup *x, t_symbol *, long argc, t_atom *argv)
{
    t_object *box = &x->m_box.b_ob;
    if (argc < 5 || !argv) {
        object_error(box, "not enough arguments for define_element");
        return;
    }
    if (atom_gettype(argv) != ATOM_SYMBOL || !atom_getsym(argv)->s_name[0] || atom_gettype(argv + 1) != ATOM_SYMBOL) {
        object_error(box, "define_element: the tag and the format must be symbols");
        return;
    }
    // All zero stands for no colour; the tag is then drawn in the link colour.
    t_jrgba colour{0, 0, 0, 0};
    if (argc > 6 && atom_gettype(argv + 6) == ATOM_SYMBOL)
        layout_hexcolorstring2jrgba(atom_getsym(argv + 6)->s_name, &colour);
    /* Five arguments: no underline. */
    const long underline = argc > 5 ? atom_getlong(argv + 5) != 0 : 0;
    t_element *e = element_new(atom_getsym(argv), atom_getsym(argv + 1), atom_getlong(argv + 2) != 0,
                               atom_getlong(argv + 3) != 0, atom_getlong(argv + 4) != 0, underline, &colour);
    if (!e)
        return;
    // An earlier definition of the tag leaves the table before the new one goes in. The flag tells
    // the table that the entry is a memory block and not an object.
    hashtab_delete(x->m_elements, e->name);
    hashtab_storeflags(x->m_elements, e->name, reinterpret_cast<t_object *>(e), OBJ_FLAG_MEMORY);
}

// Text already laid out keeps its look until the next layout.
void markup_undefine_element(t_markup *x, t_symbol *tag)
{
    if (tag)
        hashtab_delete(x->m_elements, tag);
}

// Hands out the box's own block, not a copy: the caller must not free it, and it lasts only until
// the next replaceText. The size leaves out the closing null. Any other attribute name leaves both
// results untouched.
void markup_getattrtext(t_markup *x, t_symbol *attr, long *size, char **text)
{
    if (attr != gensym("text") || !size || !text)
        return;
    *text = x->m_text ? x->m_text : const_cast<char *>("");
    *size = x->m_text ? static_cast<long>(std::strlen(x->m_text)) : 0;
}

void markup_assist(t_markup *, void *, long which, long, char *text)
{
    if (which == zov::objects::ASSIST_OUTLET)
        zov::objects::assistText(text, "Output When Link Clicked");
    else
        zov::objects::assistText(text, "Messages to Set or Modify Text");
}

// Writes three runs straight into the newest view and leaves m_text alone, so the next layout of
// the box's text replaces them.
void markup_test(t_markup *x)
{
    MarkupComponent *component = zov::docs::markupViewComponent(x);
    if (!component)
        return;
    zov::docs::HypertextComponent &h = component->getHypertext();
    h.clear();
    const juce::Font plain("Arial", 13.0f, juce::Font::plain), bold("Arial", 13.0f, juce::Font::bold);
    h.appendText("foo", plain, juce::Colours::black);
    h.appendText("bar", bold, juce::Colours::black);
    h.appendText("bas", plain, juce::Colours::black);
    jbox_redraw(&x->m_box);
}

// Setters such as those for text and justification only store a value; the new layout comes from
// here, for attributes whose paint flag is set, as describe does. The message goes on to
// jbox_notify in either case.
t_zov_err markup_notify(t_markup *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (msg == gensym("attr_modified") && data) {
        auto *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
        if (name && object_attr_attr_getlong(&x->m_box.b_ob, name, gensym("paint")))
            markup_layout(x);
    }
    return jbox_notify(&x->m_box, s, msg, sender, data);
}

void markup_newpatcherview(t_markup *x, t_object *view)
{
    auto *component = new MarkupComponent(&x->m_box.b_ob, !x->m_noviewport);
    component->setVisible(true);
    applyBorder(x, component);
    object_method(view, gensym("setcontainedcomponent"), x, static_cast<juce::Component *>(component));
    // The view takes the component over by becoming its parent. Without a parent nobody would hold
    // the component, so it is deleted here, before it has a callback or a place in the list.
    if (!component->getParentComponent()) {
        delete component;
        return;
    }
    std::vector<MarkupComponent *> *views = x->m_views;
    // Captures the list and not the box; markup_free clears this callback before it deletes the
    // list.
    component->onDelete = [views](MarkupComponent *gone) {
        views->erase(std::remove(views->begin(), views->end(), gone), views->end());
    };
    views->push_back(component);
    if (x->m_text)
        layOutInto(x, component, true);
    component->repaint();
}

// Answers view messages that need no work here: a component leaves the list by itself through
// onDelete.
void markup_nothing(t_markup *, t_object *) {}

/* Attributes */

t_zov_err markup_settext(t_markup *x, t_object *, long argc, t_atom *argv)
{
    // Accepts a string object, a single symbol or a list of atoms. An object that is not a string
    // empties the text; no arguments, or a list that cannot be converted, leave it as it was.
    if (argc >= 1 && argv && atom_gettype(argv) == ATOM_OBJECT) {
        auto *s = reinterpret_cast<t_string *>(atom_getobj(argv));
        const char *text = s && object_classname(s) == gensym("string") ? string_getptr(s) : nullptr;
        replaceText(x, text ? text : "");
    } else if (argc == 1 && argv && atom_gettype(argv) == ATOM_SYMBOL) {
        replaceText(x, atom_getsym(argv)->s_name);
    } else {
        long size = 0;
        char *text = nullptr;
        if (argc > 0 && argv && atom_gettext(argc, argv, &size, &text, 0) == ZOV_ERR_NONE && text) {
            replaceText(x, text);
            sysmem_freeptr(text);
        }
    }
    return ZOV_ERR_NONE;
}

t_zov_err markup_gettext(t_markup *x, t_object *, long *argc, t_atom **argv)
{
    // Without room from the caller, one atom is allocated, which the caller then has to free. Each
    // call also makes a new string object for the text.
    if (!*argv || *argc < 1) {
        *argv = reinterpret_cast<t_atom *>(sysmem_newptr(sizeof(t_atom)));
        if (!*argv)
            return ZOV_ERR_OUT_OF_MEM;
    }
    *argc = 1;
    atom_setobj(*argv, string_new(x->m_text ? x->m_text : ""));
    return ZOV_ERR_NONE;
}

// Open views get the new border at once. The list must exist by the time this runs, so markup_new
// has to make it before it reads the saved attributes.
t_zov_err markup_setborder(t_markup *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_NONE;
    x->m_border = atom_getlong(argv);
    for (MarkupComponent *component : *x->m_views)
        applyBorder(x, component);
    return ZOV_ERR_NONE;
}

// Held to 0, 1 or 2, the indexes of left, center and right: 5 becomes 2 and -1 becomes 0.
t_zov_err markup_setjustification(t_markup *x, t_object *, long argc, t_atom *argv)
{
    if (argc >= 1 && argv)
        x->m_justification = std::clamp<t_atom_long>(atom_getlong(argv), 0, 2);
    return ZOV_ERR_NONE;
}

void *markup_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_markup *>(zov::toolkitboxes::newWidgetBox(g_markup, argc, argv, &d, 67));
    if (!x)
        return nullptr;
    x->m_views = new std::vector<MarkupComponent *>();
    x->m_outlet = outlet_new(x, nullptr);
    // The fields need their values before attr_dictionary_process, whose setters use them:
    // replaceText, for one, frees whatever m_text points to. Values with a default declared in
    // markup_initclass repeat it here, so change both together.
    x->m_border = 0;
    x->m_text = nullptr;
    x->m_textcolor = {0, 0, 0, 1};
    x->m_linkcolor = {0, 0, 1, 1};
    x->m_bgcolor = {0, 0, 0, 0};
    x->m_listener = nullptr;
    x->m_listenermessage = nullptr;
    x->m_justification = 0;
    x->m_linkunderline = 1;
    x->m_linkbold = 0;
    x->m_preservehref = 0;
    x->m_noviewport = 0;
    x->m_elements = hashtab_new(0);
    attr_dictionary_process(x, d);
    jbox_ready(&x->m_box);
    return x;
}

void markup_free(t_markup *x)
{
    /* The views own the components and may keep them after the box: they must not call it. */
    for (MarkupComponent *component : *x->m_views) {
        component->onDelete = nullptr;
        component->setOwner(nullptr);
    }
    delete x->m_views;
    x->m_views = nullptr;
    if (x->m_elements)
        object_free(x->m_elements);
    sysmem_freeptr(x->m_text);
    x->m_text = nullptr;
    jbox_free(&x->m_box);
}

// Sets what the visible attributes have in common; style and def may be null and are then left
// out. Paint is the flag markup_notify tests, so a change to an attribute described here leads to
// a new layout.
void describe(t_class *c, const char *name, const char *label, const char *category, const char *style, const char *def)
{
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    class_attr_addattr_format(c, name, "category", gensym("symbol"), 0, "s", gensym_tr(category));
    if (style)
        class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, style);
    if (def)
        class_attr_addattr_parse(c, name, "default", gensym("atom"), 0, def);
    class_attr_addattr_parse(c, name, "save", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
}

void basic(t_class *c, const char *name) { class_attr_addattr_parse(c, name, "basic", gensym("long"), 0, "1"); }

void colour(t_class *c, const char *name, std::size_t offset, const char *label, const char *def)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr, zov::asMethod(&jgraphics_attr_setrgba),
                                           0, static_cast<long>(offset)));
    describe(c, name, label, "Color", "rgba", def);
    basic(c, name);
}

void onoff(t_class *c, const char *name, std::size_t offset, const char *label, const char *def)
{
    class_addattr(c, attr_offset_new(name, gensym("char"), 0, nullptr, nullptr, static_cast<long>(offset)));
    describe(c, name, label, "Text", "onoff", def);
}

void invisible(t_class *c, const char *name) { class_attr_addattr_parse(c, name, "invisible", gensym("long"), 0, "1"); }

} // namespace

namespace zov::docs {

// The view opened last, or null when none is open or markup_free has dropped the list.
MarkupComponent *markupViewComponent(t_markup *x)
{
    return x && x->m_views && !x->m_views->empty() ? x->m_views->back() : nullptr;
}

} // namespace zov::docs

extern "C" {

// With preservehref the text goes out whole, to the listener as a C string or through the outlet
// as one symbol. Otherwise it is parsed into atoms, and the first match decides: a leading
// semicolon addresses a named object, then comes the listener, then the outlet.
void markup_action(t_markup *x, const char *text)
{
    if (!x || !text)
        return;
    t_object *listener = x->m_listener;
    t_symbol *message = x->m_listenermessage;
    if (x->m_preservehref) {
        // A listener without a message name still keeps the text from the outlet; nothing is sent
        // at all.
        if (listener && message)
            object_method(listener, message, const_cast<char *>(text));
        else if (!listener)
            outlet_anything(static_cast<t_outlet *>(x->m_outlet), gensym(text), 0, nullptr);
        return;
    }
    long argc = 0;
    t_atom *argv = nullptr;
    // The atoms are allocated for this call, so each way out from here on frees them.
    atom_setparse(&argc, &argv, text);
    if (argc <= 0 || !argv) {
        sysmem_freeptr(argv);
        return;
    }
    const bool semicolon = atom_gettype(argv) == ATOM_SEMICOLON ||
                           (atom_gettype(argv) == ATOM_SYMBOL && atom_getsym(argv) == gensym(";"));
    // The outlet calls and typedmess get a short count, so a longer list is cut to 32767 instead
    // of wrapping round.
    const short count = static_cast<short>(std::min<long>(argc, 32767));
    if (semicolon) {
        // "; foo bar 1 2" is five atoms: foo names the receiver, bar the message, and 5 - 3 = 2
        // arguments follow. With fewer than three atoms, or nothing bound to foo, nothing is sent,
        // not even to the listener or the outlet.
        if (argc >= 3 && atom_gettype(argv + 1) == ATOM_SYMBOL && atom_gettype(argv + 2) == ATOM_SYMBOL) {
            t_symbol *name = atom_getsym(argv + 1);
            if (name->s_thing)
                typedmess(static_cast<t_object *>(name->s_thing), atom_getsym(argv + 2), static_cast<short>(count - 3), argv + 3);
        }
    } else if (listener) {
        if (message)
            object_method(listener, message, reinterpret_cast<void *>(static_cast<t_ptr_int>(argc)), argv);
    } else if (atom_gettype(argv) == ATOM_SYMBOL) {
        // "open doc 3" leaves as the message open with 3 - 1 = 2 arguments, while "1 2 3" goes out
        // below as a list of three.
        outlet_anything(static_cast<t_outlet *>(x->m_outlet), atom_getsym(argv), static_cast<short>(count - 1), argv + 1);
    } else {
        outlet_list(static_cast<t_outlet *>(x->m_outlet), nullptr, count, argv);
    }
    sysmem_freeptr(argv);
}

void markup_initclass(void)
{
    if (g_markup)
        return;
    // layOutInto makes its layout objects by class name, so that class has to be registered as
    // well.
    layout_initclass();
    t_class *c = zov::toolkitboxes::newWidgetClass("markup", zov::asMethod(&markup_new), zov::asMethod(&markup_free),
                                                   sizeof(t_markup), JBOX_FONTATTR);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&markup_set), "set", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&markup_append), "append", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&markup_prepend), "prepend", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&markup_prepend2), "prepend2", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_escapedtext), "escapedtext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_define_element), "define_element", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&markup_undefine_element), "undefine_element", ATOM_SYMBOL, 0);
    class_addmethod(c, zov::asMethod(&markup_action), "action", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_getattrtext), "getattrtext", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_assist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_test), "__test", 0);
    class_addmethod(c, zov::asMethod(&markup_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_nothing), "patcherview_vis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_nothing), "patcherview_invis", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&markup_nothing), "freepatcherview", ATOM_NOTCALLABLE, 0);

    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_addattr(c, attr_offset_new("border", gensym("long"), 0, nullptr, zov::asMethod(&markup_setborder),
                                     static_cast<long>(offsetof(t_markup, m_border))));
    describe(c, "border", "Border Size", "Appearance", nullptr, "0");
    class_addattr(c, attr_offset_new("text", gensym("atom"), 0, zov::asMethod(&markup_gettext),
                                     zov::asMethod(&markup_settext), 0));
    describe(c, "text", "Source Text", "Text", "text_large_stringobject", nullptr);
    basic(c, "text");
    colour(c, "bgcolor", offsetof(t_markup, m_bgcolor), "Background Color", "0. 0. 0. 0.");
    colour(c, "textcolor", offsetof(t_markup, m_textcolor), "Text Color", "0. 0. 0. 1.");
    colour(c, "linkcolor", offsetof(t_markup, m_linkcolor), "Link Color", "0. 0. 1. 1.");
    // Neither listener attribute goes through describe, so neither gets the save and paint flags:
    // changing one brings no new layout.
    class_addattr(c, attr_offset_new("listener", gensym("object"), ATTR_SET_OPAQUE_USER, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_markup, m_listener))));
    invisible(c, "listener");
    class_addattr(c, attr_offset_new("listenermessage", gensym("symbol"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_markup, m_listenermessage))));
    invisible(c, "listenermessage");
    onoff(c, "linkunderline", offsetof(t_markup, m_linkunderline), "Underline Links", "1");
    onoff(c, "linkbold", offsetof(t_markup, m_linkbold), "Links in Boldface", "0");
    onoff(c, "preservehref", offsetof(t_markup, m_preservehref), "Output HREFs as Symbols", "0");
    class_addattr(c, attr_offset_new("justification", gensym("long"), 0, nullptr,
                                     zov::asMethod(&markup_setjustification),
                                     static_cast<long>(offsetof(t_markup, m_justification))));
    describe(c, "justification", "Justification", "Text", "enumindex", "0");
    class_attr_addattr_format(c, "justification", "enumvals", gensym("atom"), 0, "sss", gensym_tr("left"),
                              gensym_tr("center"), gensym_tr("right"));
    // Gets the save flag but not the paint flag. markup_newpatcherview reads it when it makes a
    // component, so a change shows in views opened later.
    class_addattr(c, attr_offset_new("noviewport", gensym("char"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_markup, m_noviewport))));
    invisible(c, "noviewport");
    class_attr_addattr_parse(c, "noviewport", "save", gensym("long"), 0, "1");
    class_register(gensym("box"), c);
    g_markup = c;
}

} // extern "C"
