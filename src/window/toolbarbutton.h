/* A patcher toolbar's buttons and their captions: `PatcherToolbarItemComponent` (one item
   definition of the interface file: a command's button with its check state, a menu's pop-up
   button, or a control's host), `ToolbarCaptionComponent` (the small floating label shown next
   to a hovered button) and the container that owns at most one caption. The nobox class
   "caption" offers the same caption to other code. Main thread only. */
#ifndef ZOV_WINDOW_TOOLBARBUTTON_H
#define ZOV_WINDOW_TOOLBARBUTTON_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>

#include "kernel/types.h"
#include "window/toolbarcalls.h"

namespace zov::window {

class PatcherToolbarComponent;
class ToolbarCaptionComponent;

/* The clock of the caption hand-over (the pointer leaving one button and entering the next),
   in milliseconds; tests set their own. */
using ToolbarClock = int64_t (*)();
void setToolbarClock(ToolbarClock clock); /* null: the toolkit's millisecond counter */
int64_t toolbarNow();
/* Where the pointer is, in screen coordinates, for the captions and slides; tests set their own. */
using ToolbarPointerSource = juce::Point<int> (*)();
void setToolbarPointerSource(ToolbarPointerSource source); /* null: the toolkit's mouse position */
juce::Point<int> toolbarPointer();
/* Whether the view shows an item of that name: its "toolbarcommandvisible" answer (name,
   defaults 0 for allowed at all, 1 for shown now); without that method, allowed, and shown
   unless the patcher's exclusions name it. True without a view. */
bool toolbarCommandVisible(t_object *view, t_symbol *name, long shownNow);

/* Owns at most one caption. */
class ToolbarCaptionContainer {
public:
    virtual ~ToolbarCaptionContainer();
    virtual void hideCaption();
    ToolbarCaptionComponent *getShownCaption() const { return caption_.get(); }
    void holdCaption(std::unique_ptr<ToolbarCaptionComponent> caption);

private:
    std::unique_ptr<ToolbarCaptionComponent> caption_;
};

class ToolbarCaptionComponent : public juce::Component, public juce::Timer {
public:
    static constexpr int kHeight = 26;
    static constexpr int kShowDelayMs = 500;
    static constexpr int kPollMs = 250;

    /* Placed next to the anchor (screen coordinates) by the toolbar's position, then moved
       inside the limit; not shown yet. */
    ToolbarCaptionComponent(ToolbarCaptionContainer *container, const juce::String &text, juce::Rectangle<int> anchor,
                            int position, juce::Rectangle<int> limit, juce::Colour textColour,
                            juce::Colour background, bool overTabs);
    ~ToolbarCaptionComponent() override;

    /* At once (then polled every 250 ms) or after 500 ms. */
    void show(bool immediately);
    void setText(const juce::String &text);
    const juce::String &getText() const { return text_; }
    juce::Rectangle<int> getAnchor() const { return anchor_; }
    void paint(juce::Graphics &g) override;
    void timerCallback() override;

private:
    int widthFor(const juce::String &text) const;

    ToolbarCaptionContainer *container_;
    juce::String text_;
    juce::Font font_;
    juce::Rectangle<int> anchor_;
    int position_;
    juce::Colour textColour_, background_;
    bool overTabs_;
};

class PatcherToolbarItemComponent : public juce::ToolbarItemComponent,
                                    public juce::Timer,
                                    public ToolbarCaptionContainer {
public:
    static constexpr int kPressAndHoldMs = 600;
    static constexpr int kQuickCaptionMs = 250;

    PatcherToolbarItemComponent(PatcherToolbarComponent &toolbar, int id, void *definition);
    ~PatcherToolbarItemComponent() override;

    void *getDefinition() const { return definition_; }
    const ToolbarItemFace &getFace() const { return face_; }
    t_symbol *getDefinitionName() const { return face_.name; }

    void clicked() override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void visibilityChanged() override;
    void enablementChanged() override;
    void resized() override;
    juce::String getTooltip() override;
    bool getToolbarItemSizes(int depth, bool vertical, int &preferred, int &minimum, int &maximum) override;
    void paintButtonArea(juce::Graphics &g, int width, int height, bool isMouseOver, bool isMouseDown) override;
    void contentAreaChanged(const juce::Rectangle<int> &) override {}
    void timerCallback() override;

    /* The item's menu as a pop-up above the button (below it on the top toolbar), the menu's
       default command shown on while it shows; the entry chosen is run for the view's window. */
    void popupMenu(t_object *view);
    bool isMenuShowing() const { return menuShowing_; }
    bool isPressAndHoldPending() const { return pressAndHoldPending_; }
    /* What a drag of the button carries: the process's drag object, holding the item's
       definition, as its text. */
    juce::String getDragSourceDescription() const;
    /* The drag's picture: the button painted at 24 by 24 on the drag colour, a little
       transparent. */
    juce::Image createDragImage();

    void setState(long state);
    juce::String getCaption() const;
    bool hasCaption() const { return getCaption().isNotEmpty(); }
    void showCaption();
    void updateCaption(t_object *view);
    juce::Colour getTransformColor(bool on) const;
    juce::Rectangle<float> getContentCenterArea(int width, int height) const;
    bool hasIcon() const { return icon_ != nullptr; }
    /* The colour the icon was last drawn in (for the tests of the state colours). */
    juce::Colour lastStateColour() const { return lastStateColour_; }
    bool lastDrawnWithGlow() const { return lastGlow_; }
    bool lastDrawnDownIcon() const { return lastDown_; }
    t_object *getActivePatcherview() const;
    juce::Component *getHostedComponent() const { return hosted_.get(); }
    t_object *getControlObject() const { return controlObject_; }

    static std::unique_ptr<juce::Drawable> createDrawableForIcon(t_symbol *name);
    /* Draws the drawable in the content square with the glow of "toolbar_enabled_on" behind it
       (a hosted control draws through this too: it fills the item). */
    void applyGlow(juce::Graphics &g, juce::Drawable &drawable, int width, int height);

private:
    void perform();

    PatcherToolbarComponent &toolbar_;
    void *definition_;
    ToolbarItemFace face_;
    std::unique_ptr<juce::Drawable> icon_, downIcon_;
    bool hidesCaptionOnClick_ = false;
    bool pressAndHoldPending_ = false, pressAndHoldFired_ = false, menuShowing_ = false;
    float iconSize_ = 16.0f;
    std::unique_ptr<juce::GlowEffect> glow_;
    std::unique_ptr<juce::Component> hosted_; /* made by the control object */
    t_object *controlObject_ = nullptr;       /* owned */
    juce::Colour lastStateColour_;
    bool lastGlow_ = false, lastDown_ = false;
};

/* The nobox class "caption": "show" (view, rect of doubles, text, text jrgba or null, background
   jrgba or null, position, over tabs) and "hide". */
void registerCaptionClass();

} // namespace zov::window

#endif
