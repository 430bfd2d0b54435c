#include "view/viewholderboxcomponent.h"

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "view/patchercomponent.h"
#include "view/textfieldcomponent.h"

namespace zov::view {

namespace {

bool answers(t_object *box, const char *message)
{
    method m = box ? zgetfn(box, gensym(message)) : nullptr;
    return m && m(box) != nullptr;
}

} // namespace

bool displaysContainingView(t_object *box) { return answers(box, "displaycontainingview"); }
bool canDisplayContainingView(t_object *box) { return answers(box, "candisplayview"); }

BoxComponent *makeBoxComponent(PatcherComponent *pc, t_object *box)
{
    if (displaysContainingView(box))
        return new ViewHolderBoxComponent(pc, box);
    return new BoxComponent(pc, box);
}

ViewHolderBoxComponent::ViewHolderBoxComponent(PatcherComponent *pc, t_object *box) : BoxComponent(pc, box)
{
    ownsContained = false;
    object_attr_setlong(box, gensym("growboth"), 1);
    setInterceptsMouseClicks(false, true);
    for (juce::Component *child : getChildren())
        if (dynamic_cast<TextfieldComponent *>(child))
            child->setVisible(false);
}

ViewHolderBoxComponent::~ViewHolderBoxComponent() { releaseContainedComponent(); }

bool ViewHolderBoxComponent::flag(const char *name) const
{
    BoxRead read(box, boxRegion);
    return read && object_attr_getchar(box, gensym(name)) != 0;
}

bool ViewHolderBoxComponent::lockedDragScroll() const { return flag("lockeddragscroll"); }

bool ViewHolderBoxComponent::hitTest(int x, int y)
{
    if (!patcherComponent->getLocked())
        return BoxComponent::hitTest(x, y);
    const juce::ModifierKeys mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    if (lockedDragScroll() && mods.isShiftDown() && mods.isCommandDown())
        return true;
    auto *inner = dynamic_cast<PatcherComponent *>(getContainedComponent());
    if (flag("clickthrough") && inner) {
        // Through the holder where the contained patcher shows nothing at that point.
        const juce::Point<int> p = inner->getLocalPoint(this, juce::Point<int>(x, y));
        for (juce::Component *c = inner->getComponentAt(p); c && c != inner; c = c->getParentComponent())
            if (dynamic_cast<BoxComponent *>(c))
                return BoxComponent::hitTest(x, y);
        return false;
    }
    return BoxComponent::hitTest(x, y);
}

void ViewHolderBoxComponent::paintOverChildren(juce::Graphics &g, const juce::AffineTransform &t)
{
    // A holder exists only while its box displays the view, so "border" alone decides.
    const bool bordered = flag("border");
    if (bordered || !patcherComponent->getLocked()) {
        const int m = getMarginForScreen();
        g.setColour(bordered ? juce::Colours::black : juce::Colours::lightblue);
        g.drawRect(m, m, getWidth() - 2 * m, getHeight() - 2 * m, 1);
    }
    BoxComponent::paintOverChildren(g, t);
}

} // namespace zov::view
