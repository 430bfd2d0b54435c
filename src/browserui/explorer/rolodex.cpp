/* "rolodex": the box keeps the selected index ("selectedtab"); its components paint it and
   select through the box, so that two views of one strip report a change once. */
#include "browserui/explorer/rolodex.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "box/jbox.h"
#include "browserui/boxes/boxkit.h"
#include "browserui/explorer/objectrows.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/boxes/boxmaking.h"

namespace zov::browserui {

namespace {

// Draws a vertical strip of index characters and turns a mouse position on it into a number kept
// in the box. A click does not touch the component's own highlight: selectAt sets the box's
// attribute through setSelectedTab, the change comes back to rolodex_notify, and the refresh asked
// for there lets applyRolodex hand the new index to the components. The "int" message joins the
// same path at setSelectedTab. rolodex_initclass has to run before a box is made, since
// rolodex_new uses the class it stores.
constexpr int kTabs = static_cast<int>(sizeof kRolodexTabs - 1);

// b has to stay the first member: the code casts between RolodexBox and BrowserBox pointers in
// both directions.
struct RolodexBox {
    BrowserBox b;
    t_symbol *fontname;
    t_atom_long selectedtab;
};

t_class *g_rolodexClass = nullptr;

/* Nothing when n is the index already selected: listeners hear each new index once. */
void setSelectedTab(RolodexBox *x, t_atom_long n)
{
    if (n == x->selectedtab)
        return;
    // Set through the attribute, not by writing the field, so that the change is announced and
    // rolodex_notify can refresh the views.
    object_attr_setlong(x, gensym("selectedtab"), n);
}

class RolodexComponent : public juce::Component, public BoxPart {
public:
    RolodexComponent() : font(boxFont(gensym(""), 12, 0)) {}

    void mouseEnter(const juce::MouseEvent &) override
    {
        hover = true;
        repaint();
    }
    void mouseExit(const juce::MouseEvent &) override
    {
        hover = false;
        repaint();
    }
    void mouseDown(const juce::MouseEvent &e) override { selectAt(e.position.y); }
    void mouseDrag(const juce::MouseEvent &e) override { selectAt(e.position.y); }
    void mouseUp(const juce::MouseEvent &e) override { selectAt(e.position.y); }

    void paint(juce::Graphics &g) override
    {
        g.setFont(font);
        for (int i = 0; i < kTabs; ++i) {
            const juce::Rectangle<float> tab(2, static_cast<float>(i) * tabHeight, static_cast<float>(getWidth() - 2), tabHeight);
            if (i == selected) {
                drawTab(g, tab);
                g.setColour(juce::Colour(30, 30, 30));
            } else {
                g.setColour(hover ? juce::Colours::white : juce::Colour(180, 180, 180));
            }
            g.drawText(juce::String::charToString(static_cast<juce::juce_wchar>(kRolodexTabs[i])), tab.toNearestInt(),
                       juce::Justification::centredLeft, false);
        }
    }

    void resized() override { tabHeight = static_cast<float>(getHeight()) / static_cast<float>(kTabs); }

    /* The box's index as drawn: out of 0..27 it highlights no tab. */
    void show(t_atom_long index) { selected = index; }
    t_atom_long shown() const { return selected; }

private:
    /* The nearest tab boundary, not the tab the point falls in: a strip of no height has no
       tabs to select. */
    void selectAt(float y)
    {
        auto *x = reinterpret_cast<RolodexBox *>(owner);
        // tabHeight is 0 until the first resize, and the negated test turns away a NaN height as
        // well.
        if (!x || !(tabHeight > 0))
            return;
        // With tabs 10 high, y 14 gives 1 and y 16 gives 2; a drag to y -14 gives -1, which is
        // passed on as it is.
        const double index = std::round(static_cast<double>(y) / tabHeight);
        // Casting a double outside the integer's range is undefined, so infinities and NaN are
        // dropped and the rest is clamped first.
        if (std::isfinite(index))
            setSelectedTab(x, static_cast<t_atom_long>(std::clamp(index, -1e9, 1e9)));
    }

    void drawTab(juce::Graphics &g, juce::Rectangle<float> tab) const
    {
        // A tab higher than the text needs gets a centred patch of the font's height plus 4: with
        // a font 14 high, a tab at y 30 that is 30 high gets a patch 18 high at y 36.
        const float tall = font.getHeight() + 4;
        if (tab.getHeight() > tall)
            tab = tab.withY(std::round(tab.getY() + (tab.getHeight() - tall) / 2)).withHeight(tall);
        juce::ColourGradient gradient(juce::Colour(239, 239, 239), 0, 0, juce::Colour(163, 163, 163),
                                      tab.getWidth() + 8, 0, false);
        gradient.addColour(0.5, juce::Colour(163, 163, 163));
        g.setGradientFill(gradient);
        // Starting 10 left of the tab's x of 2 puts the left rounded corners outside the
        // component, so only the right ones show: in a component 22 wide the shape runs from -8 to
        // 20.
        g.fillRoundedRectangle(tab.getX() - 10, tab.getY(), tab.getWidth() + 8, tab.getHeight(), 3);
    }

    juce::Font font;
    float tabHeight = 0;
    t_atom_long selected = 0;
    bool hover = false;
};

juce::Component *makeRolodexComponent(BrowserBox *) { return new RolodexComponent; }
void applyRolodex(BrowserBox *b, juce::Component *c)
{
    if (auto *r = dynamic_cast<RolodexComponent *>(c))
        r->show(reinterpret_cast<RolodexBox *>(b)->selectedtab);
}

void rolodex_int(RolodexBox *x, t_atom_long n) { setSelectedTab(x, n); }

void rolodex_newpatcherview(RolodexBox *x, t_object *view) { giveViewComponent(&x->b, view); }

void rolodex_nothing(RolodexBox *, t_object *) {}

t_zov_err rolodex_notify(RolodexBox *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    // Only the box's own attribute changes call for a refresh; each message, this one included,
    // still goes on to jbox_notify.
    if (msg == gensym("attr_modified") && sender == x)
        refreshBrowserBox(&x->b);
    return jbox_notify(&x->b.box, s, msg, sender, data);
}

void *rolodex_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<RolodexBox *>(
        newBrowserBox(g_rolodexClass, argc, argv, &makeRolodexComponent, &applyRolodex, &d));
    if (!x)
        return nullptr;
    // Set before finishBrowserBox gets the dictionary: done after it, these lines would wipe
    // whatever it had put in the fields.
    x->fontname = nullptr;
    x->selectedtab = 0;
    finishBrowserBox(&x->b, d);
    return x;
}

void rolodex_free(RolodexBox *x) { freeBrowserBox(&x->b); }

} // namespace

juce::Component *rolodexComponent(t_object *box)
{
    if (!box || object_class(box) != g_rolodexClass)
        return nullptr;
    const auto live = browserBoxComponents(reinterpret_cast<BrowserBox *>(box));
    return live.empty() ? nullptr : live.front();
}

void rolodex_initclass()
{
    if (g_rolodexClass)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("rolodex", zov::asMethod(&rolodex_new),
                                                   zov::asMethod(&rolodex_free), sizeof(RolodexBox), 0);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&rolodex_notify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rolodex_newpatcherview), "newpatcherview", ATOM_NOTCALLABLE, 0);
    for (const char *name : {"freepatcherview", "patcherview_vis", "patcherview_invis"})
        class_addmethod(c, zov::asMethod(&rolodex_nothing), name, ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&rolodex_int), "int", ATOM_LONG, 0);
    addBoxAttribute(c, "fontname", "symbol", offsetof(RolodexBox, fontname));
    addBoxAttribute(c, "selectedtab", "long", offsetof(RolodexBox, selectedtab), "0");
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 100. 100.");
    class_register(gensym("box"), c);
    // Stored last, so a failed class creation leaves it null and a later call tries again.
    g_rolodexClass = c;
}

} // namespace zov::browserui
