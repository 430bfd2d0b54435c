/* "searchentry": a one-line field that shows its "emptytext" while empty and tells its
   clients "searchtext" with the whole text as one symbol at every change. */
#include <cstddef>

#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/browserboxes.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/notify.h"
#include "object/objects.h"

namespace zov::browserui {

namespace {

struct SearchEntryBox {
    BrowserBox b;
    long deboss;
    double indent;
    t_symbol *fontname;
    double fontsize;
    t_symbol *emptytext;
    // Never null once searchentry_new has run; applySearchField dereferences it without a test.
    t_symbol *text; /* the typed text, shared by the views */
};

t_class *g_searchentry = nullptr;

// One view of the box. The text belongs to the SearchEntryBox, and each view copies it from there.
struct SearchField : juce::TextEditor, BoxPart {
    SearchField()
    {
        setMultiLine(false);
        setReturnKeyStartsNewLine(false);
        onTextChange = [this] {
            // The applying flag marks changes made by applySearchField, which must not be taken
            // for typing and reported to the clients.
            if (!owner || applying)
                return;
            auto *x = reinterpret_cast<SearchEntryBox *>(owner);
            x->text = gensym(getText().toRawUTF8());
            // The other views take over the new text. This field already shows it and is left
            // alone in the middle of the user's typing.
            for (juce::Component *c : browserBoxComponents(owner))
                if (c != this)
                    owner->apply(owner, c);
            // Sent last, so a client that answers by asking "getvalueof" gets the new text.
            object_notify(owner, gensym("searchtext"), x->text);
        };
    }
    bool applying = false;
};

juce::Component *makeSearchField(BrowserBox *) { return new SearchField; }

void applySearchField(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<SearchEntryBox *>(box);
    auto *field = static_cast<SearchField *>(c);
    field->applying = true;
    const juce::Font font = boxFont(x->fontname, x->fontsize, 0);
    field->setFont(font);
    field->setTextToShowWhenEmpty(juce::String::fromUTF8(x->emptytext ? x->emptytext->s_name : ""),
                                  juce::Colours::grey);
    // NaN and infinity count as 0 and the fraction is dropped: an indent of 12.7 becomes 12 and
    // the text starts at 16, while 500 is held to 200.
    const int indent = static_cast<int>(std::isfinite(x->indent) ? std::clamp(x->indent, 0.0, 200.0) : 0.0);
    field->setIndents(4 + indent, 2);
    if (x->deboss)
        field->setColour(juce::TextEditor::outlineColourId, juce::Colours::darkgrey);
    const juce::String text = juce::String::fromUTF8(x->text->s_name);
    // Setting an equal text again could move the caret, so it is skipped. The false keeps the
    // editor from sending a change message.
    if (field->getText() != text)
        field->setText(text, false);
    field->applying = false;
}

void *searchentry_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<SearchEntryBox *>(
        newBrowserBox(g_searchentry, argc, argv, &makeSearchField, &applySearchField, &d));
    if (!x)
        return nullptr;
    // Both symbols are in place before finishBrowserBox, so that an apply during it finds a text
    // to show.
    x->emptytext = gensym("");
    x->text = gensym("");
    finishBrowserBox(&x->b, d);
    return x;
}

/* The owner puts a text in the field (a restored search) without hearing it back. */
void searchentry_set(SearchEntryBox *x, t_symbol *, long argc, t_atom *argv)
{
    // No argument, or a first argument that is not a symbol, empties the field.
    x->text = argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym("");
    // The views are changed through applySearchField, which keeps onTextChange silent, so no
    // "searchtext" goes out.
    refreshBrowserBox(&x->b);
}

t_zov_err searchentry_getvalueof(SearchEntryBox *x, long *ac, t_atom **av)
{
    // Answers with exactly one symbol, the empty one when nothing has been typed.
    t_atom a;
    atom_setsym(&a, x->text);
    return answerValue(ac, av, &a, 1);
}

void searchentry_free(BrowserBox *x) { freeBrowserBox(x); }

} // namespace

void searchentry_initclass()
{
    // A second call must not make the class again, since existing boxes belong to the first.
    if (g_searchentry)
        return;
    g_searchentry = newBrowserBoxClass("searchentry", zov::asMethod(&searchentry_new), zov::asMethod(&searchentry_free),
                                       sizeof(SearchEntryBox));
    class_addmethod(g_searchentry, zov::asMethod(&searchentry_set), "set", ATOM_VARLIST, 0);
    class_addmethod(g_searchentry, zov::asMethod(&searchentry_getvalueof), "getvalueof", ATOM_NOTCALLABLE, 0);
    addBoxAttribute(g_searchentry, "deboss", "long", offsetof(SearchEntryBox, deboss), "0");
    addBoxAttribute(g_searchentry, "indent", "float64", offsetof(SearchEntryBox, indent), "0");
    addBoxAttribute(g_searchentry, "fontname", "symbol", offsetof(SearchEntryBox, fontname));
    addBoxAttribute(g_searchentry, "fontsize", "float64", offsetof(SearchEntryBox, fontsize), "12");
    addBoxAttribute(g_searchentry, "emptytext", "symbol", offsetof(SearchEntryBox, emptytext));
    registerBrowserBoxClass(g_searchentry);
}

} // namespace zov::browserui
