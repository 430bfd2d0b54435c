/* "svgcolor": a vector image from the image cache shown as a button, recoloured by state
   through five remap tables ("remap_global" always, then one of "remap_mousedown",
   "remap_mouseover", "remap_on", "remap_off"), optionally a toggle, optionally pulsing, and a
   drag source where the drag layer describes one. It has no outlets: its owners hear
   "mouseenter", "mouseleave", "mousedown" and "mouseup". Each view gets an
   `SvgButtonComponent`, which paints and takes the mouse. */
#ifndef ZOV_TOOLKIT_BOXES_SVGCOLOR_H
#define ZOV_TOOLKIT_BOXES_SVGCOLOR_H

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "box/jbox.h"
#include "graphics/jgraphics.h"

class DrawableRemapper;

enum { SVGCOLOR_TABLES = 5, SVGCOLOR_PAIRS = 8 };

namespace zov::toolkitboxes {
class SvgButtonComponent;
}

typedef struct _svgcolor_remap {
    t_jrgba sources[SVGCOLOR_PAIRS];
    t_jrgba targets[SVGCOLOR_PAIRS];
    long count;
} t_svgcolor_remap;

typedef struct _svgcolor {
    t_jbox s_box;
    /* The component made most recently; owned by its view's box component (reads null once gone). */
    juce::Component::SafePointer<zov::toolkitboxes::SvgButtonComponent> s_component;
    t_object *s_view;
    t_symbol *s_filename;
    t_symbol *s_dataname;
    t_symbol *s_dragrole;
    t_atom_long s_dataindex;
    t_atom_long s_value;
    char s_togglemode;
    char s_draggable;
    char s_freesize;
    char s_pulsating;
    t_svgcolor_remap s_remaps[SVGCOLOR_TABLES]; /* global, mouseover, mousedown, on, off */
    t_object *s_dictionary;
} t_svgcolor;

void svgcolor_initclass(void);

namespace zov::toolkitboxes {

/* The drag layer's description of a drag whose one source is the box (kind 0), as text; empty
   until a drag object exists, when no drag starts. */
struct SvgButtonSeams {
    std::string (*dragDescription)(t_object *box) = nullptr;
};
void setSvgButtonSeams(const SvgButtonSeams &seams);

class SvgButtonComponent : public juce::Component, private juce::Timer {
public:
    SvgButtonComponent(t_svgcolor *box, t_object *view, t_symbol *filename);
    ~SvgButtonComponent() override;

    void setFile(t_symbol *filename);
    void setToggle(bool on) { toggle = on; }
    void setState(t_atom_long value);
    t_atom_long getState() const { return state; }
    void setKeepSquare(bool on) { keepSquare = on; }
    void pulsate(bool on);
    /* The table painting uses now besides the global one: 1 mouseover, 2 mousedown, 3 on, 4 off. */
    int chosenTable() const;

    void mouseMove(const juce::MouseEvent &) override {}
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;

private:
    void timerCallback() override;
    void notifyBox(const char *what);

    t_svgcolor *box;
    t_object *view;
    t_symbol *filename;
    juce::Drawable *drawable = nullptr;
    std::unique_ptr<DrawableRemapper> remapper;
    bool pressed = false, mouseOver = false, toggle = false;
    int32_t state = 0;
    bool dragStarted = false, keepSquare = true;
    float opacity = 1.0f, opacityStep = 0.05f;
};

} // namespace zov::toolkitboxes

#endif
