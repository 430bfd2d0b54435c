/* "details", a details pane for browser-like interface patchers: the selected object's name in
   bold with its one-line description, a paragraph below, and up to three action links
   ("button1".."button3": action, label) that tell the box's listeners "action" with the chosen
   action. Without a selection it shows "deftitle", "defdigest" and "defdesc". "show" (name,
   role) selects; "getname" answers the shown name. Main thread only. */
#ifndef ZOV_BROWSERUI_EXPLORER_DETAILS_H
#define ZOV_BROWSERUI_EXPLORER_DETAILS_H

#include <string>
#include <vector>

#include "kernel/types.h"

namespace juce {
class Component;
class HyperlinkButton;
}

namespace zov::browserui {

void details_initclass();

/* What a test reads of a box's first component: the title and description as shown, whether
   it shows the defaults, and its links (label, bounds, visible) in slot order. */
struct DetailsLink {
    std::string label;
    int x, y, width, height;
    bool visible;
    juce::HyperlinkButton *button;
};
struct DetailsShown {
    std::string title, description;
    bool defaults;
    std::vector<DetailsLink> links;
};
DetailsShown detailsShown(t_object *box);
juce::Component *detailsComponent(t_object *box);

} // namespace zov::browserui

#endif
