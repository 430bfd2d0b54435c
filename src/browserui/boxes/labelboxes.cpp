/* The boxes that only show: "comment" (a label), "uvra.line" (a separator) and "panel" (a
   framed background). */
#include <cstddef>

#include "browserui/boxes/boxkit.h"
#include "browserui/boxes/browserboxes.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::browserui {

namespace {

struct CommentBox {
    // First in all three structs, since the shared box code works on BrowserBox pointers that are
    // cast back to the full type.
    BrowserBox b;
    t_symbol *text;
    double fontsize;
    t_symbol *fontname;
    long fontface;
    t_jrgba textcolor;
    // 1 centres the text, 2 sets it to the right, and any other value to the left; it is set
    // through the attribute "textjustification".
    long justification;
};

struct LineBox {
    BrowserBox b;
    double border;
    t_jrgba linecolor;
};

struct PanelBox {
    BrowserBox b;
    double border;
    t_jrgba bordercolor;
    t_jrgba bgcolor;
    double rounded;
};

// Each constructor makes its box from its class pointer, so none may run before
// labelboxes_initclasses has filled it.
t_class *g_comment = nullptr, *g_line = nullptr, *g_panel = nullptr;

struct CommentLabel : juce::Label, BoxPart {
    // The label and its children let clicks through, so a mouse press reaches what lies behind it;
    // the line and the panel do the same.
    CommentLabel() { setInterceptsMouseClicks(false, false); }
};

juce::Component *makeComment(BrowserBox *) { return new CommentLabel; }

void applyComment(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<CommentBox *>(box);
    auto *label = static_cast<CommentLabel *>(c);
    // The text is the box's own, so the label must not send a change message for it.
    label->setText(juce::String::fromUTF8(x->text ? x->text->s_name : ""), juce::dontSendNotification);
    label->setFont(boxFont(x->fontname, x->fontsize, x->fontface));
    label->setColour(juce::Label::textColourId, toColour(x->textcolor));
    // The text always sticks to the top; only the horizontal side changes, and values such as 0, 5
    // or -1 all end at the left.
    label->setJustificationType(x->justification == 1   ? juce::Justification::centredTop
                                : x->justification == 2 ? juce::Justification::topRight
                                                        : juce::Justification::topLeft);
    // The order is top, left, bottom, right: two pixels of room at each side and none above or
    // below.
    label->setBorderSize({0, 2, 0, 2});
}

void *comment_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<CommentBox *>(newBrowserBox(g_comment, argc, argv, &makeComment, &applyComment, &d));
    if (!x)
        return nullptr;
    // "text" has no class default, so the empty symbol is put in before the saved attributes are
    // read.
    x->text = gensym("");
    finishBrowserBox(&x->b, d);
    return x;
}

// Only the first atom counts, and only when it is a symbol: a number or an empty message clears
// the label. The field is written directly rather than through the attribute, so the refresh has
// to be called here for the views to follow.
void comment_set(CommentBox *x, t_symbol *, long argc, t_atom *argv)
{
    x->text = argc > 0 && atom_gettype(argv) == ATOM_SYMBOL ? atom_getsym(argv) : gensym("");
    refreshBrowserBox(&x->b);
}

/* A separator: a line along the longer side, "border" thick. */
struct LineComponent : juce::Component, BoxPart {
    // Both values are copies that applyLine puts in, so painting needs no access to the box and
    // still works when the box is gone.
    juce::Colour colour;
    float thickness = 1;
    LineComponent() { setInterceptsMouseClicks(false, false); }
    // The strip is centred across the shorter side and never thicker than it. In an area of 200 by
    // 10, a thickness of 3 fills 200 by 3, from 3.5 to 6.5 down, and a thickness of 20 fills all
    // 10. A square counts as horizontal.
    void paint(juce::Graphics &g) override
    {
        g.setColour(colour);
        const auto area = getLocalBounds().toFloat();
        if (area.getWidth() >= area.getHeight())
            g.fillRect(area.withSizeKeepingCentre(area.getWidth(), std::min(thickness, area.getHeight())));
        else
            g.fillRect(area.withSizeKeepingCentre(std::min(thickness, area.getWidth()), area.getHeight()));
    }
};

juce::Component *makeLine(BrowserBox *) { return new LineComponent; }

// Only changes the component's fields; the repaint comes from refreshBrowserBox, or from the view
// when the component is new.
void applyLine(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<LineBox *>(box);
    auto *line = static_cast<LineComponent *>(c);
    line->colour = toColour(x->linecolor);
    // Zero, negative and non-finite values fall back to 1, so a line can't vanish through its
    // border value.
    line->thickness = static_cast<float>(std::isfinite(x->border) && x->border > 0 ? x->border : 1);
}

void *line_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<LineBox *>(newBrowserBox(g_line, argc, argv, &makeLine, &applyLine, &d));
    if (!x)
        return nullptr;
    finishBrowserBox(&x->b, d);
    return x;
}

struct PanelComponent : juce::Component, BoxPart {
    juce::Colour fill, frame;
    float border = 0, rounded = 0;
    PanelComponent() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics &g) override
    {
        // An outline is drawn half to each side of its path, so the area shrinks by half the
        // border to keep the frame inside the bounds. With a border of 4 in 100 by 50, the path
        // runs 2 in from each edge, 96 by 46, and the frame covers the outer 4 pixels.
        const auto area = getLocalBounds().toFloat().reduced(border / 2);
        g.setColour(fill);
        g.fillRoundedRectangle(area, rounded);
        // The frame is drawn after the fill, which would otherwise cover its inner half. With a
        // border of 0 the fill takes the whole area.
        if (border > 0) {
            g.setColour(frame);
            g.drawRoundedRectangle(area, rounded, border);
        }
    }
};

juce::Component *makePanel(BrowserBox *) { return new PanelComponent; }

void applyPanel(BrowserBox *box, juce::Component *c)
{
    auto *x = reinterpret_cast<PanelBox *>(box);
    auto *panel = static_cast<PanelComponent *>(c);
    // Keeps lengths between 0 and 100 and turns non-finite ones into 0: -3 gives 0 and 250 gives
    // 100. Unlike the line's border, 0 is a valid value here and means no frame or square corners.
    auto length = [](double v) { return static_cast<float>(std::isfinite(v) ? std::clamp(v, 0.0, 100.0) : 0.0); };
    panel->fill = toColour(x->bgcolor);
    panel->frame = toColour(x->bordercolor);
    panel->border = length(x->border);
    panel->rounded = length(x->rounded);
}

// Sets no fields of its own: all four are attributes with class defaults.
void *panel_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<PanelBox *>(newBrowserBox(g_panel, argc, argv, &makePanel, &applyPanel, &d));
    if (!x)
        return nullptr;
    finishBrowserBox(&x->b, d);
    return x;
}

// Enough for all three classes, as none holds more than numbers, colours and symbols beyond the
// shared part.
void labelbox_free(BrowserBox *x) { freeBrowserBox(x); }

} // namespace

// The check on the first class covers all three, which are made in one go. Each class gets its
// methods and attributes before it is registered.
void labelboxes_initclasses()
{
    if (g_comment)
        return;
    g_comment = newBrowserBoxClass("comment", zov::asMethod(&comment_new), zov::asMethod(&labelbox_free),
                                   sizeof(CommentBox));
    // With ATOM_VARLIST the arguments arrive as a count and an array, the form comment_set takes.
    class_addmethod(g_comment, zov::asMethod(&comment_set), "set", ATOM_VARLIST, 0);
    addBoxAttribute(g_comment, "text", "symbol", offsetof(CommentBox, text));
    addBoxAttribute(g_comment, "fontsize", "float64", offsetof(CommentBox, fontsize), "12");
    addBoxAttribute(g_comment, "fontname", "symbol", offsetof(CommentBox, fontname));
    addBoxAttribute(g_comment, "fontface", "long", offsetof(CommentBox, fontface), "0");
    addBoxAttribute(g_comment, "textjustification", "long", offsetof(CommentBox, justification), "0");
    addBoxColour(g_comment, "textcolor", offsetof(CommentBox, textcolor), "0 0 0 1");
    registerBrowserBoxClass(g_comment);

    g_line = newBrowserBoxClass("uvra.line", zov::asMethod(&line_new), zov::asMethod(&labelbox_free),
                                sizeof(LineBox));
    addBoxAttribute(g_line, "border", "float64", offsetof(LineBox, border), "1");
    addBoxColour(g_line, "linecolor", offsetof(LineBox, linecolor), "0.5 0.5 0.5 1");
    registerBrowserBoxClass(g_line);

    g_panel = newBrowserBoxClass("panel", zov::asMethod(&panel_new), zov::asMethod(&labelbox_free),
                                 sizeof(PanelBox));
    // The default of 0 gives a plain filled rectangle; "bordercolor" shows only once a border is
    // set.
    addBoxAttribute(g_panel, "border", "float64", offsetof(PanelBox, border), "0");
    addBoxAttribute(g_panel, "rounded", "float64", offsetof(PanelBox, rounded), "0");
    addBoxColour(g_panel, "bordercolor", offsetof(PanelBox, bordercolor), "0.5 0.5 0.5 1");
    addBoxColour(g_panel, "bgcolor", offsetof(PanelBox, bgcolor), "1 1 1 1");
    registerBrowserBoxClass(g_panel);
}

} // namespace zov::browserui
