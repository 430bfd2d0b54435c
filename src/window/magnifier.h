/* The magnifier: one round lens per process, floating above every window, showing the patcher
   under the pointer (or under the lens) at twice its size. What it shows is a second, working
   view of that patcher, drawn offscreen and painted through the lens, so that clicks and drags
   inside the lens edit the patcher; the two views keep their lock, presentation and selections
   in step both ways. A settings button in the lens's lower right corner picks how it follows.
   Main thread only. */
#ifndef ZOV_WINDOW_MAGNIFIER_H
#define ZOV_WINDOW_MAGNIFIER_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Shows the lens, or takes it away when shown; the magnifier is made on first use. */
void magnifier_toggle(void);
/* Frees the magnifier (the toolkit's quit task); nothing when none was made. */
void magnifier_shutdown(void);

#ifdef __cplusplus
}
#endif

namespace zov::view {
class PatcherComponent;
}

namespace zov::window {

class ClippedToPathComponent;

class SettingsButtonComponentListener {
public:
    virtual ~SettingsButtonComponentListener() = default;
    virtual void settingsButtonClicked() = 0;
};

/* The small button with a down triangle in the lens's corner. */
class SettingsButtonComponent : public juce::Component {
public:
    explicit SettingsButtonComponent(SettingsButtonComponentListener &listener) : listener(listener) {}
    void mouseDown(const juce::MouseEvent &) override { listener.settingsButtonClicked(); }
    void paint(juce::Graphics &g) override;

private:
    SettingsButtonComponentListener &listener;
};

class PatcherMagnifierComponent : public juce::Component, public SettingsButtonComponentListener {
public:
    /* How the lens follows. */
    enum Mode { underCursor = 1, underCursorWithOption = 2, underMagnifier = 3 };

    explicit PatcherMagnifierComponent(t_object *magnifierObject);
    ~PatcherMagnifierComponent() override;

    void toggle();
    void positionMagnifier();
    void updateWithCurrentPosition();
    void updateWithScreenPosition(juce::Point<int> point);
    /* The deepest component of the topmost desktop window at the screen point, the lens and
       what it shows left out; null when none lies there. */
    juce::Component *findComponentAt(juce::Point<int> point);
    void centerMagnifierOnPosition(juce::Point<int> point);
    void createPatcherview();
    void freePatcherview();
    /* A notice from one of the two views (attached through the magnifier object). */
    void notice(t_symbol *message, t_object *sender, void *data);
    void synchronizeAttr(t_symbol *name, bool fromTracked);
    void synchronizeAttributes();

    void settingsButtonClicked() override;
    void resized() override;
    void paint(juce::Graphics &g) override;
    /* Inside the outline its window has on the screen (the disc, its stroke and the corner). */
    bool hitTest(int x, int y) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &) override {}

    int getMode() const { return mode; }
    void setMode(int m) { mode = m; }
    const juce::Path &getLensPath() const { return lensPath; }
    const juce::Path &getCornerPath() const { return cornerPath; }
    SettingsButtonComponent *getSettingsButton() const { return settingsButton.get(); }
    ClippedToPathComponent *getClippedComponent() const { return clippedComponent.get(); }
    view::PatcherComponent *getTrackedComponent() const;
    t_object *getTrackedView() const { return trackedView; }
    t_object *getFloatingView() const { return floatingView; }

    /* The four view attributes kept in step. */
    static bool isSynchronized(t_symbol *name);

private:
    /* Drops both views; the floating one is freed now, or, when its patcher may be freeing
       every view (the tracked view's own "free"), on the next message-loop turn if it still
       lives under its registered name. */
    void stopMagnifying(bool freeLater);
    /* Gives the lens's window the outline of what it paints. */
    void shapeWindow();

    t_object *magnifierObject;
    int mode = underCursor;
    std::unique_ptr<SettingsButtonComponent> settingsButton;
    std::unique_ptr<ClippedToPathComponent> clippedComponent;
    float strokeWidth = 5.0f;
    juce::Path cornerPath;
    juce::Path lensPath;
    std::vector<juce::Path> outline; /* the disc, the corner and their strokes */
    int dragStartX = 0, dragStartY = 0;
    juce::Component::SafePointer<juce::Component> trackedComponent;
    t_object *trackedView = nullptr;
    t_object *floatingView = nullptr;
    bool ignoreDrag = false;
};

/* The process's lens component, or null before the first toggle and after shut-down. */
PatcherMagnifierComponent *magnifierComponent();

} // namespace zov::window

#endif
