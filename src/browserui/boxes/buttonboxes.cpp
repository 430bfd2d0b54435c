/* The buttons: "textbutton" (a labelled button, a toggle in mode 1, telling its clients
   "mousedown" and "mouseup") and "uvra.button" (a small push button telling "modified"). */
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

struct TextButtonBox {
    // Has to come first: the box code passes BrowserBox pointers that are cast to this struct and
    // back.
    BrowserBox b;
    t_symbol *text;
    t_symbol *texton;
    long mode;
    double border;
    double fontsize;
    t_symbol *fontname;
    long fontface;
    t_jrgba textcolor;
    t_symbol *annotation;
    // Nonzero means pressed in. It is toggled and shown only in mode 1, and it is an attribute
    // too, so it can also be set from outside.
    long state;
};

struct SmallButtonBox {
    BrowserBox b;
    t_symbol *hint;
    t_jrgba activebgcolor;
};

t_class *g_textbutton = nullptr, *g_smallbutton = nullptr;

// Lets symbol fields that were never set pass as empty text.
const char *nameOf(t_symbol *s) { return s ? s->s_name : ""; }

struct TextButtonComponent : juce::TextButton, BoxPart {
    // Keeps a click on the button from taking the keyboard focus away from where the user is
    // typing.
    TextButtonComponent()
    {
        setWantsKeyboardFocus(false);
        setMouseClickGrabsKeyboardFocus(false);
    }
    // The toolkit calls this for hovering as well as for presses, so wasDown picks out the real
    // changes. Going from normal to over leaves "down" false and ends early; over to down sends
    // "mousedown", and leaving the down state sends "mouseup".
    void buttonStateChanged() override
    {
        juce::TextButton::buttonStateChanged();
        const bool down = getState() == buttonDown;
        if (down == wasDown)
            return;
        // Stored before anything else happens, so that a nested call during the refresh or the
        // notification sees no change and returns.
        wasDown = down;
        // The box can be freed while a view still shows the component; freeBrowserBox has then set
        // the owner to null.
        if (!owner)
            return;
        auto *x = reinterpret_cast<TextButtonBox *>(owner);
        // The toggle flips on the press, not on the release, and before the notification, so a
        // client that hears "mousedown" reads the new state. The refresh brings the same button in
        // all other views along.
        if (down && x->mode == 1) {
            x->state = !x->state;
            refreshBrowserBox(owner);
        }
        // The owner may free the box while it hears of the press.
        BrowserBox *box = owner;
        // Must stay the last statement, as this component may be gone too once the call returns.
        object_notify(box, gensym(down ? "mousedown" : "mouseup"), nullptr);
    }
    bool wasDown = false;
};

juce::Component *makeTextButton(BrowserBox *) { return new TextButtonComponent; }

void applyTextButton(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<TextButtonBox *>(box);
    auto *button = static_cast<TextButtonComponent *>(c);
    // A state left over from mode 1 has no effect in other modes.
    const bool on = x->mode == 1 && x->state;
    // The second text is optional: in mode 1 with state 1 and no "texton", the button goes on
    // showing "text".
    t_symbol *shown = on && x->texton && *x->texton->s_name ? x->texton : x->text;
    button->setButtonText(juce::String::fromUTF8(nameOf(shown)));
    // The state comes from the box here, so the button must not report it back as a click.
    button->setToggleState(on, juce::dontSendNotification);
    button->setTooltip(juce::String::fromUTF8(nameOf(x->annotation)));
    // The toolkit picks one of two text colours by toggle state; both get the same one, so the
    // text doesn't change colour when toggled.
    button->setColour(juce::TextButton::textColourOffId, toColour(x->textcolor));
    button->setColour(juce::TextButton::textColourOnId, toColour(x->textcolor));
    if (x->border <= 0)
        button->setColour(juce::ComboBox::outlineColourId, juce::Colours::transparentBlack);
}

void *textbutton_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<TextButtonBox *>(
        newBrowserBox(g_textbutton, argc, argv, &makeTextButton, &applyTextButton, &d));
    if (!x)
        return nullptr;
    // These attributes have no class default, so they get their start values here, before
    // finishBrowserBox reads the saved ones over them.
    x->text = gensym("Button");
    x->texton = gensym("");
    x->annotation = gensym("");
    finishBrowserBox(&x->b, d);
    return x;
}

struct SmallButtonComponent : juce::TextButton, BoxPart {
    SmallButtonComponent()
    {
        setWantsKeyboardFocus(false);
        // The lambda is a member of the button, so "this" can't outlive it. The owner is checked
        // on each click because the box may be freed before its component.
        onClick = [this] {
            if (owner)
                object_notify(owner, gensym("modified"), nullptr);
        };
    }
};

juce::Component *makeSmallButton(BrowserBox *) { return new SmallButtonComponent; }

// Runs when a view is made and again after each attribute change, so it sets everything from the
// fields and relies on nothing it did before.
void applySmallButton(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<SmallButtonBox *>(box);
    auto *button = static_cast<SmallButtonComponent *>(c);
    button->setTooltip(juce::String::fromUTF8(nameOf(x->hint)));
    button->setColour(juce::TextButton::buttonOnColourId, toColour(x->activebgcolor));
}

void *smallbutton_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<SmallButtonBox *>(
        newBrowserBox(g_smallbutton, argc, argv, &makeSmallButton, &applySmallButton, &d));
    if (!x)
        return nullptr;
    // Must come before finishBrowserBox, which may replace it with a saved hint.
    x->hint = gensym("");
    finishBrowserBox(&x->b, d);
    return x;
}

// One function serves both classes: the BrowserBox part comes first in each, and their own fields
// are symbols and numbers that need no release.
void buttonbox_free(BrowserBox *x) { freeBrowserBox(x); }

} // namespace

// The first class pointer stands for both, as they are set up in the same call; a second call does
// nothing.
void buttonboxes_initclasses()
{
    if (g_textbutton)
        return;
    g_textbutton = newBrowserBoxClass("textbutton", zov::asMethod(&textbutton_new), zov::asMethod(&buttonbox_free),
                                      sizeof(TextButtonBox));
    addBoxAttribute(g_textbutton, "text", "symbol", offsetof(TextButtonBox, text));
    addBoxAttribute(g_textbutton, "texton", "symbol", offsetof(TextButtonBox, texton));
    addBoxAttribute(g_textbutton, "mode", "long", offsetof(TextButtonBox, mode), "0");
    addBoxAttribute(g_textbutton, "border", "float64", offsetof(TextButtonBox, border), "1");
    addBoxAttribute(g_textbutton, "fontsize", "float64", offsetof(TextButtonBox, fontsize), "12");
    addBoxAttribute(g_textbutton, "fontname", "symbol", offsetof(TextButtonBox, fontname));
    addBoxAttribute(g_textbutton, "fontface", "long", offsetof(TextButtonBox, fontface), "0");
    addBoxAttribute(g_textbutton, "annotation", "symbol", offsetof(TextButtonBox, annotation));
    addBoxAttribute(g_textbutton, "state", "long", offsetof(TextButtonBox, state), "0");
    addBoxColour(g_textbutton, "textcolor", offsetof(TextButtonBox, textcolor), "0 0 0 1");
    // Comes after the attributes have been added, so that the class is complete when the first box
    // is made.
    registerBrowserBoxClass(g_textbutton);

    // Same order as above: class, attributes, registration. "hint" has no default here because
    // smallbutton_new sets it.
    g_smallbutton = newBrowserBoxClass("uvra.button", zov::asMethod(&smallbutton_new), zov::asMethod(&buttonbox_free),
                                       sizeof(SmallButtonBox));
    addBoxAttribute(g_smallbutton, "hint", "symbol", offsetof(SmallButtonBox, hint));
    addBoxColour(g_smallbutton, "activebgcolor", offsetof(SmallButtonBox, activebgcolor), "0.8 0.8 0.8 1");
    registerBrowserBoxClass(g_smallbutton);
}

} // namespace zov::browserui
