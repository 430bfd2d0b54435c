/* The font panel's window, this system's stand-in for a system font panel: a utility window
   listing every installed family (fixed-width ones only when asked), the face, the size and
   the text colour. A choice sets the application's "fontpanelfontname", "fontpanelfontface",
   "fontpanelfontsize" or "fontpanelfontcolor", which the font panel object applies to its targets. "showfontpanel"
   (Ctrl+T) opens it for the active window's targets. Main thread. */
#ifndef ZOV_APP_FONTPANELWINDOW_H
#define ZOV_APP_FONTPANELWINDOW_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

#include "app/fontpanel.h"
#include "kernel/types.h"
#include "zov/geometry.h"

namespace zov::app {

/* Shows the window (made on first use); with follow, the font panel first takes the active
   window's targets (a client window's own command has set itself as the target). */
void showFontPanelWindow(bool follow = true);
void hideFontPanelWindow();
/* Deletes the window while the toolkit still runs (at quit). */
void deleteFontPanelWindow();
bool fontPanelWindowVisible();

/* Shows a selection in the window (its family, face and size lit; each that the targets differ
   in, or that the window does not list, lit nowhere) without applying anything. */
void showFontPanelSelection(const FontPanelSelection &selection);

/* The window's content while it exists (tests and benchmarks), else null. */
juce::Component *fontPanelWindowContent();

/* The window's text colour well. Colour wells and the colour panel live in a layer above this
   one, which installs the maker at start-up; without a maker the window shows no well. The
   well shows the colour it is given and calls picked with each colour the person chooses. */
class FontPanelColourWell : public juce::Component {
public:
    virtual void showColour(const t_jrgba &colour) = 0;
    std::function<void(const t_jrgba &)> picked;
};
using FontPanelColourWellMaker = std::unique_ptr<FontPanelColourWell> (*)();
void setFontPanelColourWellMaker(FontPanelColourWellMaker maker);
/* The well of the window's content, null without a maker or a window. */
FontPanelColourWell *fontPanelColourWell();

/* The application object's "showfontpanel" and "hidefontpanel". */
void zov_showfontpanel(t_object *x, t_symbol *s, long argc, t_atom *argv);
void zov_hidefontpanel(t_object *x, t_symbol *s, long argc, t_atom *argv);

} // namespace zov::app

/* The system font panel's calls, answered by the Fonts window. */
extern "C" {
/* Nothing to prepare: the window is made when first shown. */
void cocoa_utils_fontpanel_init(void);
/* Non-zero: the window in front (made on first use), showing what it showed; zero: hidden. */
void cocoa_utils_fontpanel_show(long show);
long cocoa_utils_fontpanel_isvisible(void);
/* Shows the font: the family (lit only when listed), the colour in the well, fixed-width
   families only when asked, and the size; multiple's bits 1 and 4 light no family or size
   (the targets differ in them), bit 2 no face. The face shown otherwise stays as it was. */
void cocoa_utils_fontpanel_setselection(t_symbol *name, t_jrgba *colour, long fixedwidthonly, long multiple, double size);
}

#endif
