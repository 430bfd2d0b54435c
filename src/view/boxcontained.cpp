/* What a box component hosts besides its text field: the toolkit component an object places
   in its box ("setcontainedcomponent"), the progress display, and the watcher that tells the
   object when the component moves, changes window or shows and hides. The contained
   component and the progress bar fill the box inside the margin; in an unlocked view the
   contained component takes no clicks, so that the box can be selected and moved. */

#include <juce_gui_basics/juce_gui_basics.h>

#include "graphics/jgraphics.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/boxmovementwatcher.h"
#include "view/patchercomponent.h"

namespace zov::view {

MyComponentMovementWatcher::MyComponentMovementWatcher(BoxComponent *owner)
    : ComponentMovementWatcher(owner), owner(owner)
{
}

namespace {

/* Calls the object's method of that name, when it has one, while its box is surely alive. */
template <typename Call>
void tellObject(BoxComponent *owner, const char *name, Call call)
{
    t_object *view = owner->patcherComponent->view;
    BoxRead read(owner->box, owner->boxRegion);
    if (!read || !view)
        return;
    if (method m = zgetfn(owner->box, gensym(name)))
        call(m, view);
}

} // namespace

void MyComponentMovementWatcher::componentVisibilityChanged()
{
    const auto showing = static_cast<t_atom_long>(owner->isShowing());
    tellObject(owner, "boxvisibilitychanged",
               [&](method m, t_object *view) { m(owner->box, view, reinterpret_cast<void *>(showing)); });
}

void MyComponentMovementWatcher::screenRectChanged()
{
    tellObject(owner, "boxscreenrectchanged", [&](method m, t_object *view) { m(owner->box, view); });
}

void BoxComponent::watchMovementIfAsked()
{
    if (zgetfn(box, gensym("boxscreenrectchanged")) || zgetfn(box, gensym("boxvisibilitychanged")))
        movementWatcher = std::make_unique<MyComponentMovementWatcher>(this);
}

void BoxComponent::stopWatchingMovement() { movementWatcher.reset(); }

void BoxComponent::setContainedComponent(juce::Component *c)
{
    if (c == containedComponent)
        return;
    if (juce::Component *previous = containedComponent.getComponent()) {
        removeChildComponent(previous);
        if (ownsContained)
            delete previous;
    }
    containedComponent = c;
    if (c) {
        c->getInterceptsMouseClicks(containedInterceptsClicks, containedInterceptsChildClicks);
        addAndMakeVisible(c);
        if (!patcherComponent->getLocked())
            c->setInterceptsMouseClicks(false, false);
    }
    resized();
    if (movementWatcher)
        movementWatcher->componentMovedOrResized(true, true);
}

void BoxComponent::forgetContainedComponent() {}

void BoxComponent::releaseContainedComponent()
{
    if (containedComponent && !ownsContained)
        removeChildComponent(containedComponent);
    containedComponent = nullptr;
}

void BoxComponent::applyContainedInterception(bool locked)
{
    if (!containedComponent)
        return;
    if (locked)
        containedComponent->setInterceptsMouseClicks(containedInterceptsClicks, containedInterceptsChildClicks);
    else
        containedComponent->setInterceptsMouseClicks(false, false);
}

void BoxComponent::startProgress(double *value)
{
    if (progressBar || !value)
        return;
    progressBar = new juce::ProgressBar(*value);
    progressBar->setPercentageDisplay(false);
    t_jrgba bg{1, 1, 1, 1}, fg{};
    object_attr_getjrgba(box, gensym("bgcolor"), &bg);
    jgraphics_jrgba_contrasting(&fg, &bg, 1.0);
    progressBar->setColour(juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha(0.0f));
    progressBar->setColour(juce::ProgressBar::foregroundColourId,
                           juce::Colour::fromFloatRGBA(float(fg.red), float(fg.green), float(fg.blue), 0.5f));
    addAndMakeVisible(progressBar);
    resized();
}

void BoxComponent::stopProgress()
{
    if (!progressBar)
        return;
    removeChildComponent(progressBar);
    delete progressBar;
    progressBar = nullptr;
}

void BoxComponent::placeHostedChildren()
{
    const int m = getMarginForScreen();
    const juce::Rectangle<int> inside(m, m, std::max(0, getWidth() - 2 * m), std::max(0, getHeight() - 2 * m));
    if (containedComponent)
        containedComponent->setBounds(inside);
    if (progressBar)
        progressBar->setBounds(inside);
}

void BoxComponent::moved() { placeHostedChildren(); }

} // namespace zov::view
