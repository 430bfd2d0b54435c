/*
 * Shows a completion's description as hypertext whose links open reference pages. Setting a text
 * sends it through a fresh layout object, which fills the markup component with the help of the
 * element table made with the view. A click on a link comes back as an "action" message to one
 * shared actant object, which parses the words and opens the page. The actant is made on first use
 * and is not freed here, so it outlasts the views.
 */
#include "docs/markup/completiondescription.h"

#include "docs/markup/layout.h"
#include "docs/markup/markupcomponent.h"
#include "docs/reference/referencepages.h"
#include "graphics/jgraphics.h"
#include "zov/jgraphics.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/dataview/sectionedtable.h"
#include "zov/ports.h"

namespace zov::docs {
namespace {

t_object *g_actant = nullptr;

/* "object <name>" opens the named class's reference page; anything else is not a link of ours. */
void actant_action(t_object *, const char *text)
{
    t_atom words[2];
    t_atom *into = words;
    long count = 2;
    // Two words are wanted: "object button" opens the page of button; a lone word, another first
    // word or a second atom that is not a symbol does nothing.
    atom_setparse(&count, &into, text);
    if (count >= 2 && atom_gettype(words) == ATOM_SYMBOL && atom_getsym(words) == gensym("object") &&
        atom_gettype(words + 1) == ATOM_SYMBOL)
        openrefpage(atom_getsym(words + 1)->s_name);
}

t_class *g_actantClass = nullptr;

void *actant_new() { return object_alloc(g_actantClass); }

/* One actant for every pane, made with its class the first time a pane is built. */
t_object *actant()
{
    if (g_actant)
        return g_actant;
    if (!g_actantClass) {
        t_class *c = class_new("autocompletion_actant", zov::asMethod(&actant_new), nullptr, sizeof(t_object),
                               nullptr, 0);
        class_addmethod(c, zov::asMethod(&actant_action), "action", ATOM_NOTCALLABLE, 0);
        // Registered before the object is made below, since object_new_typed finds the class by
        // its name.
        class_register(gensym("nobox"), c);
        g_actantClass = c;
    }
    g_actant = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("autocompletion_actant"), 0, nullptr));
    return g_actant;
}

t_jrgba colourOf(const char *name)
{
    // Opaque black stands when jcolor_getcolor does not set the colour.
    t_jrgba c{0, 0, 0, 1}, unused{};
    jcolor_getcolor(gensym(name), &c, &unused);
    return c;
}

class MarkupDescription : public view::CompletionDescriptionView {
public:
    MarkupDescription() : markup(actant(), false), elements(hashtab_new(0))
    {
        markup.setInterceptsMouseClicks(true, true);
        markup.getHypertext().setJustification(juce::Justification::left);
        markup.setBorderSize(5);
        juce::Colour background = juce::Colours::lightgrey;
        jcolor_getjucecolor(gensym("toolbar_background_active"), background);
        markup.setBackgroundColour(background);
        // The pattern builds the link text that actant_action parses, so the word "object" has to
        // stay the same in both places.
        if (t_element *o = element_new(gensym("o"), gensym("object %s"), 1, 0, 0, 1, nullptr))
            hashtab_storeflags(elements, o->name, reinterpret_cast<t_object *>(o), OBJ_FLAG_MEMORY);
    }
    ~MarkupDescription() override
    {
        if (elements)
            object_free(elements);
    }
    juce::Component &component() override { return markup; }
    MarkupComponent &markupComponent() { return markup; }

    void setText(const char *source) override
    {
        text = juce::String::fromUTF8(source ? source : "");
        markup.getHypertext().clear();
        auto *layout = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("layout"), 0, nullptr));
        // Without a layout object the pane stays empty, though getText still gives the new text.
        if (!layout)
            return;
        const t_jrgba ink = colourOf("toolbar_enabled_off"), link = colourOf("iceice");
        // The layout is told its component, font and colours before it parses. It gets the
        // addresses of ink and link and of the text's characters, all of which outlive it: it is
        // freed before the function ends.
        object_method(layout, gensym("setcomponent"), &markup);
        object_method(layout, gensym("setjustification"), reinterpret_cast<void *>(static_cast<t_ptr_int>(0)));
        object_method(layout, gensym("setinitialfont"), gensym(toolkit::systemFontName().toRawUTF8()),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(11)), &ink);
        object_method(layout, gensym("setlinkstyle"), reinterpret_cast<void *>(static_cast<t_ptr_int>(0)),
                      reinterpret_cast<void *>(static_cast<t_ptr_int>(1)), &link);
        object_method(layout, gensym("initparsing"), text.toRawUTF8(), elements);
        object_method(layout, gensym("parse"));
        /* A text that ends in a link has not been laid out yet. */
        markup.getHypertext().relayout();
        object_free(layout);
        markup.repaint();
    }
    juce::String getText() const override { return text; }

private:
    MarkupComponent markup;
    t_hashtab *elements;
    juce::String text;
};

} // namespace

std::unique_ptr<view::CompletionDescriptionView> makeCompletionDescription()
{
    return std::make_unique<MarkupDescription>();
}

MarkupComponent &completionMarkupOf(view::CompletionDescriptionView &view)
{
    // Holds only for a view from makeCompletionDescription: the cast is unchecked, and a view of
    // another class would make it undefined behaviour.
    return static_cast<MarkupDescription &>(view).markupComponent();
}

void installCompletionDescription() { view::setCompletionDescriptionMaker(&makeCompletionDescription); }

} // namespace zov::docs
