/* "details": a box whose views each hold a `DetailsComponent`; the shown name lives in the
   components, so "show" is handed to every one of them. */
#include "browserui/explorer/details.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <memory>

#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/objectrows.h"
#include "data/dictionary.h"
#include "graphics/jgraphics.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/neighbourservices.h"
#include "object/notify.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"

namespace zov::browserui {

namespace {

// Shows one object's name, digest and description in a box, or default texts when no name is set.
// The box struct holds the attributes, while the shown name and the laid-out text live in the
// components made for its views. A "show" message goes through details_show to the components,
// which rebuild their text from the reference dictionary and make their links; painting then reads
// the colours from the box. A click on a link leaves as an "action" notification from the box. The
// class has to be registered by details_initclass before a box can be made.
constexpr int kLinks = 3;

// The BrowserBox must stay the first member: pointers to this struct and to the box inside it are
// cast into each other throughout. The attributes registered in details_initclass write straight
// into these fields by offset.
struct DetailsBox {
    BrowserBox b;
    t_symbol *fontname;
    t_symbol *deftitle, *defdigest, *defdesc;
    std::array<t_symbol *, 2> button[kLinks];
    // How many symbols the attribute of the same slot holds. makeLinks wants exactly 2, an action
    // and a label, before it makes a link.
    long buttoncount[kLinks];
    t_jrgba bgcolor, defaultbgcolor, titlecolor, defaulttitlecolor, textcolor, linkcolor;
};

t_class *g_detailsClass = nullptr;

// Symbols hold UTF-8 bytes, so the decoding is spelled out; a null symbol gives an empty string.
juce::String text(t_symbol *s) { return s ? juce::String::fromUTF8(s->s_name) : juce::String(); }
// A null symbol and the empty symbol both count as "nothing set".
bool isEmpty(t_symbol *s) { return !s || !*s->s_name; }

// One view's worth of the pane. Until the first show there is no title layout and defaultMode is
// true, so a paint before that gives the default background and the top rule without a title.
class DetailsComponent : public juce::Component, public juce::Button::Listener, public BoxPart {
public:
    DetailsComponent() : linkFont(boxFont(gensym(""), 13, 0).withStyle(juce::Font::underlined)) {}

    // Null symbols become the empty symbol, so the later tests need not look for null. update
    // comes before resized because it may make links, and a new link has no bounds and stays
    // hidden until resized has run.
    void show(t_symbol *shownName, t_symbol *shownRole)
    {
        name = shownName ? shownName : gensym("");
        role = shownRole ? shownRole : gensym("");
        update();
        resized();
        repaint();
        linkFont = boxFont(gensym(""), 13, 0).withStyle(juce::Font::underlined);
    }

    void paint(juce::Graphics &g) override
    {
        DetailsBox *x = box();
        if (!x)
            return;
        // Colours are read from the box at each paint, so a changed colour needs a repaint and no
        // new call of show.
        g.fillAll(toColour(defaultMode ? x->defaultbgcolor : x->bgcolor));
        g.setColour(toColour(x->textcolor));
        g.fillRect(0, 0, getWidth(), 1);
        float titleHeight = 0;
        if (title) {
            // Laid out again here as well as in resized, so that the title takes the colour of the
            // present mode.
            layOutTitle();
            title->draw(g, juce::Rectangle<float>(5, 10, title->getWidth(), title->getHeight()));
            titleHeight = title->getHeight();
        }
        // The paragraph starts 20 below the title's height and ends where the link row begins.
        // With a height of 200 and a title 30 high it covers y 50 to 175, and the links sit at 200
        // - 25 = 175.
        const juce::Rectangle<int> area(5, static_cast<int>(titleHeight + 20), getWidth() - 10,
                                        static_cast<int>(static_cast<float>(getHeight()) - 45 - titleHeight));
        if (area.isEmpty())
            return;
        juce::Graphics::ScopedSaveState keep(g);
        g.reduceClipRegion(area);
        g.setColour(toColour(x->textcolor));
        g.setFont(boxFont(gensym(""), 12, 0));
        g.drawFittedText(description, area, juce::Justification::topLeft, 200, 1.0f);
    }

    void resized() override
    {
        if (title)
            layOutTitle();
        // Links run from left to right, and a slot without a link takes no room. A label 40 wide
        // at x 5 gets a button 45 wide, and the next one starts at 5 + 40 + 15 = 60, which leaves
        // a gap of 10.
        int x = 5;
        for (int i = 0; i < kLinks; ++i) {
            if (!links[i])
                continue;
            const int labelWidth = linkFont.getStringWidth(links[i]->getButtonText());
            links[i]->setBounds(x, getHeight() - 25, labelWidth + 5, 20);
            // The default texts describe no object, so there is nothing for an action to work on
            // and the links are hidden.
            links[i]->setVisible(!defaultMode);
            x += labelWidth + 15;
        }
    }

    void buttonClicked(juce::Button *clicked) override
    {
        // The clicked button is matched to its slot, and the action remembered for that slot goes
        // out with the box as the sender. Listeners attached to the box receive it, not the view.
        for (int i = 0; i < kLinks; ++i)
            if (links[i].get() == clicked && box()) {
                object_notify(box(), gensym("action"), actions[i]);
                return;
            }
    }

    t_symbol *shownName() const { return name; }
    bool defaults() const { return defaultMode; }
    juce::String titleString() const { return titleText.getText(); }
    const juce::String &descriptionText() const { return description; }
    juce::HyperlinkButton *link(int i) const { return links[i].get(); }

private:
    DetailsBox *box() const { return reinterpret_cast<DetailsBox *>(owner); }

    /* The layout carries its colours, and the title's colour depends on the mode and on an
       attribute that may have changed since: it is laid out again with the colour of now. */
    void layOutTitle()
    {
        // Works on a copy, so titleText itself stays without a colour and can be coloured again
        // when the mode changes.
        juce::AttributedString coloured = titleText;
        if (DetailsBox *x = box())
            coloured.setColour(toColour(defaultMode ? x->defaulttitlecolor : x->titlecolor));
        // The width is kept at 1 or more, since a component that has no size yet would give a
        // negative one.
        title->createLayoutWithBalancedLineLengths(coloured, static_cast<float>(std::max(getWidth() - 10, 1)));
    }

    void update()
    {
        // Without a box there are no attributes to read, so the title stays as it was, possibly
        // null. That is why paint and resized test it.
        DetailsBox *x = box();
        if (!x)
            return;
        const juce::Font bold = boxFont(gensym(""), 14, 1), plain = boxFont(gensym(""), 14, 0);
        titleText = {};
        titleText.setJustification(juce::Justification::topLeft);
        // An empty name selects the default texts. A name without a reference entry still leaves
        // the default mode: its title is the bare name and its description is empty.
        if (isEmpty(name)) {
            titleText.append(text(x->deftitle), bold);
            titleText.append(" - ", plain);
            titleText.append(text(x->defdigest), plain);
            description = text(x->defdesc);
            defaultMode = true;
        } else {
            titleText.append(text(name), bold);
            description = {};
            if (t_dictionary *info = object_refpage_get_class_info_fromclassname_ex(gensym("box"), name)) {
                // The dash is added together with the digest, so a class without one does not end
                // in " - ".
                if (const juce::String digest = referenceText(info, "digest"); digest.isNotEmpty()) {
                    titleText.append(" - ", plain);
                    titleText.append(digest, plain);
                }
                description = referenceText(info, "description");
            }
            defaultMode = false;
        }
        if (!title)
            title = std::make_unique<juce::TextLayout>();
        makeLinks(x);
    }

    /* A link once made stays as it is: a later change of its attribute is not read. */
    void makeLinks(DetailsBox *x)
    {
        for (int i = 0; i < kLinks; ++i) {
            // Slots that already have a link, or whose attribute is not a full pair with a
            // non-empty action, are passed over. A slot passed over now is tried again at the next
            // show.
            if (links[i] || x->buttoncount[i] != 2 || isEmpty(x->button[i][0]))
                continue;
            // The URL is empty because the click is handled by buttonClicked through the listener,
            // not by opening a page.
            auto button = std::make_unique<juce::HyperlinkButton>(text(x->button[i][1]), juce::URL());
            button->setFont(linkFont, false, juce::Justification::topLeft);
            button->setColour(juce::HyperlinkButton::textColourId, toColour(x->linkcolor));
            button->addListener(this);
            // Added without being made visible; resized decides that from the mode. The component
            // does not own the child, the unique_ptr in links does.
            addChildComponent(*button);
            actions[i] = x->button[i][0];
            links[i] = std::move(button);
        }
    }

    t_symbol *name = gensym("");
    t_symbol *role = gensym("");
    std::unique_ptr<juce::HyperlinkButton> links[kLinks];
    t_symbol *actions[kLinks] = {gensym(""), gensym(""), gensym("")};
    std::unique_ptr<juce::TextLayout> title;
    juce::AttributedString titleText;
    juce::String description;
    juce::Font linkFont;
    bool defaultMode = true;
};

// Collects the box's components that are of this file's type, in the order the box kit lists them.
// The pointers are borrowed and should be used at once, since a view may go later.
std::vector<DetailsComponent *> components(DetailsBox *x)
{
    std::vector<DetailsComponent *> out;
    for (juce::Component *c : browserBoxComponents(&x->b))
        if (auto *d = dynamic_cast<DetailsComponent *>(c))
            out.push_back(d);
    return out;
}

juce::Component *makeDetailsComponent(BrowserBox *) { return new DetailsComponent; }
// Empty because paint and update read the attributes from the box themselves.
void applyDetails(BrowserBox *, juce::Component *) {}

void details_show(DetailsBox *x, t_symbol *, long argc, t_atom *argv)
{
    // A missing argument or one that is not a symbol becomes the empty symbol, so "show" without
    // arguments brings back the default texts.
    auto symbolAt = [argc, argv](long i) { return i < argc && atom_gettype(argv + i) == ATOM_SYMBOL ? atom_getsym(argv + i) : gensym(""); };
    for (DetailsComponent *c : components(x))
        c->show(symbolAt(0), symbolAt(1));
}

void details_getname(DetailsBox *x, t_symbol **name)
{
    if (!name)
        return;
    const auto live = components(x);
    *name = live.empty() ? gensym("") : live.front()->shownName();
}

void details_newpatcherview(DetailsBox *x, t_object *view) { giveViewComponent(&x->b, view); }

void details_nothing(DetailsBox *, t_object *) {}

t_zov_err details_notify(DetailsBox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // A change of the box's own attributes refreshes its components. The message goes on to
    // jbox_notify in either case.
    if (msg == gensym("attr_modified") && sender == x)
        refreshBrowserBox(&x->b);
    return jbox_notify(&x->b.box, s, msg, sender, data);
}

void *details_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<DetailsBox *>(
        newBrowserBox(g_detailsClass, argc, argv, &makeDetailsComponent, &applyDetails, &d));
    if (!x)
        return nullptr;
    x->fontname = nullptr;
    // The symbol fields and counts get their empty values before finishBrowserBox is handed the
    // dictionary, so these assignments cannot overwrite anything set from it.
    x->deftitle = x->defdigest = x->defdesc = gensym("");
    for (int i = 0; i < kLinks; ++i) {
        x->button[i] = {gensym(""), gensym("")};
        x->buttoncount[i] = 0;
    }
    finishBrowserBox(&x->b, d);
    return x;
}

void details_free(DetailsBox *x) { freeBrowserBox(&x->b); }

} // namespace

DetailsShown detailsShown(t_object *box)
{
    DetailsShown out{};
    // A null box, a box of another class and a box without a view end here alike, with an empty
    // result.
    auto *c = dynamic_cast<DetailsComponent *>(detailsComponent(box));
    if (!c)
        return out;
    out.title = c->titleString().toStdString();
    out.description = c->descriptionText().toStdString();
    out.defaults = c->defaults();
    for (int i = 0; i < kLinks; ++i)
        if (juce::HyperlinkButton *b = c->link(i))
            out.links.push_back({b->getButtonText().toStdString(), b->getX(), b->getY(), b->getWidth(), b->getHeight(),
                                 b->isVisible(), b});
    return out;
}

juce::Component *detailsComponent(t_object *box)
{
    if (!box || object_class(box) != g_detailsClass)
        return nullptr;
    const auto live = components(reinterpret_cast<DetailsBox *>(box));
    return live.empty() ? nullptr : live.front();
}

void details_initclass()
{
    // A second call does nothing. The class pointer is stored at the very end, so a failed
    // class_new leaves it null and a later call can try again.
    if (g_detailsClass)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("details", zov::asMethod(&details_new),
                                                   zov::asMethod(&details_free), sizeof(DetailsBox), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&details_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&details_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    for (const char *name : {"freepatcherview", "patcherview_vis", "patcherview_invis"})
        class_addmethod(c, zov::asMethod(&details_nothing), name, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&details_show), "show", ATOM_VARLIST, 0);
    class_addmethod(c, zov::asMethod(&details_getname), "getname", ATOM_NOTCALLABLE, 0);
    addBoxAttribute(c, "fontname", "symbol", offsetof(DetailsBox, fontname));
    addBoxAttribute(c, "deftitle", "symbol", offsetof(DetailsBox, deftitle));
    addBoxAttribute(c, "defdigest", "symbol", offsetof(DetailsBox, defdigest));
    addBoxAttribute(c, "defdesc", "symbol", offsetof(DetailsBox, defdesc));
    static const char *const buttons[kLinks] = {"button1", "button2", "button3"};
    // Each button attribute is an array of up to two symbols, with its own count. The offsets step
    // by whole slots: "button3" has its count two longs, and its symbols two pairs, past the start
    // of the arrays.
    for (int i = 0; i < kLinks; ++i)
        class_addattr(c, attr_offset_array_new(buttons[i], gensym("symbol"), 2, 0, nullptr, nullptr,
                                               static_cast<long>(offsetof(DetailsBox, buttoncount) + sizeof(long) * i),
                                               static_cast<long>(offsetof(DetailsBox, button) + sizeof(std::array<t_symbol *, 2>) * i)));
    const struct {
        const char *name;
        size_t offset;
    } colours[] = {{"bgcolor", offsetof(DetailsBox, bgcolor)},
                   {"defaultbgcolor", offsetof(DetailsBox, defaultbgcolor)},
                   {"titlecolor", offsetof(DetailsBox, titlecolor)},
                   {"defaulttitlecolor", offsetof(DetailsBox, defaulttitlecolor)},
                   {"textcolor", offsetof(DetailsBox, textcolor)},
                   {"linkcolor", offsetof(DetailsBox, linkcolor)}};
    for (const auto &colour : colours)
        addBoxColour(c, colour.name, static_cast<long>(colour.offset), "0. 0. 0. 0.");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 100. 100.");
    class_register(gensym("box"), c);
    g_detailsClass = c;
}

} // namespace zov::browserui
