/* The colour well ("colorwell"): a box showing one colour or fill as a filled circle, or as its
   named picture recoloured, whose
   click opens the colour popup below it; and the popup ("colorpopup", "nobox"): a small locked
   patcher of palette cells, an opacity slider, a palette chooser and, for fills, a toolbar,
   shown in a borderless window of its own. Neither changes the edited object: they change the
   well's attributes and tell the well's clients ("colorchange", "popupshowing", ...). */
#ifndef ZOV_TOOLKIT_COLOURBOXES_COLOURWELL_H
#define ZOV_TOOLKIT_COLOURBOXES_COLOURWELL_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "box/fill.h"
#include "box/jbox.h"
#include "toolkit/colourboxes/colourpanel.h"

namespace zov::toolkitboxes {
class ColorWellComponent;
}
class DrawableRemapper;

typedef struct _colorwell {
    t_jbox w_box;
    /* Owned by the view's box component: gone with the view, it reads null. */
    juce::Component::SafePointer<zov::toolkitboxes::ColorWellComponent> *w_component;
    t_object *w_view;
    t_symbol *w_colorattrname;
    t_colorproxy *w_proxy;
    t_atom_long w_popupoffset;
    t_symbol *w_preview;
    t_jrgba w_bgcolor;
    t_jrgba w_pickercolor;
    t_fillspec w_fill;
    t_symbol *w_dragrole;
    char w_draggable;
    char w_isfillattr;
    t_symbol *w_captiontext;
    t_object *w_caption;
    t_object *w_captionview;
    t_object *w_popup;
    t_symbol *w_stylemapname;
    double w_popupclosetime;
    t_rect w_lastrect;
} t_colorwell;

namespace zov::toolkitboxes {

class ColorWellComponent : public juce::Component {
public:
    explicit ColorWellComponent(t_colorwell *well);
    ~ColorWellComponent() override;
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void mouseDown(const juce::MouseEvent &) override;
    void mouseDrag(const juce::MouseEvent &) override;
    void mouseUp(const juce::MouseEvent &) override;
    void paint(juce::Graphics &g) override;
    void setActive(bool on);
    bool isActive() const { return active; }
    /* Takes the box's fill again and repaints. */
    void takeFill(const t_fillspec &fill);
    /* The well draws its picture "cp_<preview>.svg" rather than the circle. */
    bool hasPreview();

private:
    void loadPreview();
    void paintPreview(juce::Graphics &g, juce::Rectangle<float> area, juce::Colour colour);
    t_colorwell *well;
    bool pressed = false, hover = false, active = false, dragging = false;
    int pressX = 0;
    juce::Colour background;
    t_fillspec fill;
    /* The picture belongs to the vector images' cache; the remapper only reads it. */
    juce::Drawable *preview = nullptr;
    t_symbol *previewName = nullptr;
    std::unique_ptr<DrawableRemapper> remapper;
};

/* The colour popup open in the process, null when none. */
t_object *openColourPopup();

} // namespace zov::toolkitboxes

extern "C" {
/* Registers "colorwell", "colorpopup" and its private box classes, "clickscreen" and
   "colorpalette"; once. */
void colorwell_initclass(void);
/* The popup's screen rectangle for a well at r (screen coordinates). */
void colorpopup_makeviewrect(t_rect *r, t_atom_long offset, long title, long gradient, t_rect *out);
}

#endif
