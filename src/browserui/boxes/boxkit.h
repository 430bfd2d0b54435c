/* What the browser's own box classes share: the windows and popups of the browser, the
   documentation and the lessons are patchers built from creation texts, and their labels,
   buttons, fields and sliders are these boxes, under private names (boxnames.h).

   Each box keeps one toolkit component per patcher view; an attribute change re-applies the
   box's state to every live component. Main thread only. */
#ifndef ZOV_BROWSERUI_BOXES_BOXKIT_H
#define ZOV_BROWSERUI_BOXES_BOXKIT_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "box/jbox.h"
#include "browserui/boxes/boxnames.h"
#include "graphics/jgraphics.h"

namespace zov::browserui {

struct BrowserBox;
/* Makes a view's component for the box; applies the box's state to one of its components. */
using MakeBoxComponent = juce::Component *(*)(BrowserBox *box);
using ApplyBoxState = void (*)(BrowserBox *box, juce::Component *component);

/* Our components know their box, and forget it when the box goes first. */
struct BoxPart {
    BrowserBox *owner = nullptr;
    virtual ~BoxPart() = default;
};

struct BrowserBox {
    t_jbox box;
    std::vector<juce::Component::SafePointer<juce::Component>> *components; /* one per view, owned by the views */
    MakeBoxComponent make;
    ApplyBoxState apply;
};

/* A box class under the private name of publicName with the shared methods ("notify",
   "newpatcherview" and the view notices); the caller adds its own and registers it with
   `registerBrowserBoxClass`. */
t_class *newBrowserBoxClass(const char *publicName, method make, method free, long size);
void registerBrowserBoxClass(t_class *c);

/* A new box of the class from its creation arguments, with the two functions; null when the
   arguments hold no box dictionary. The caller sets its fields, then calls `finishBrowserBox`. */
BrowserBox *newBrowserBox(t_class *c, long argc, t_atom *argv, MakeBoxComponent make, ApplyBoxState apply,
                          t_dictionary **d);
void finishBrowserBox(BrowserBox *x, t_dictionary *d);
void freeBrowserBox(BrowserBox *x);

/* A new component showing the box, as a view gets one; the caller owns it. */
juce::Component *newBoxComponent(BrowserBox *x);
/* Applies the state to every live component and redraws the box. */
void refreshBrowserBox(BrowserBox *x);
/* Every live component, for tests and the box's own input. */
std::vector<juce::Component *> browserBoxComponents(BrowserBox *x);

/* Attribute helpers: an offset attribute of the type, a colour (four float64, "rgba" style). */
void addBoxAttribute(t_class *c, const char *name, const char *type, long offset, const char *defaultValue = nullptr);
void addBoxColour(t_class *c, const char *name, long offset, const char *defaultValue);

/* Hands the atoms to a "getvalueof" caller: into its array when large enough, else a new one. */
t_zov_err answerValue(long *ac, t_atom **av, const t_atom *values, long count);

juce::Colour toColour(const t_jrgba &c);
/* The box font: the name (the system font for an empty one), size and face bits (1 bold, 2
   italic). */
juce::Font boxFont(t_symbol *name, double size, long face);

} // namespace zov::browserui

#endif
