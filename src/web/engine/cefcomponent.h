/* The components that show a page in a patcher view: CefComponent, which a view hosts inside
   a web box, holds a CefComponentOffscreen that paints the renderer's image and forwards mouse,
   wheel, key and focus input to the page's browser. Both render modes paint this way (the web
   host has no windowed browser). Files dragged over the component are recorded for the page. */
#ifndef ZOV_WEB_ENGINE_CEFCOMPONENT_H
#define ZOV_WEB_ENGINE_CEFCOMPONENT_H

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "web/channel/protocol.h"
#include "web/engine/browserhost.h"
#include "web/engine/imagerenderer.h"

namespace zov::web {

/* The engine's event flags: shift 2, control 4, option 8, left 16, middle 32, right 64. */
int engineModifiers(const juce::ModifierKeys &mods, bool withButtons = true);

class CefComponentOffscreen : public juce::Component,
                              public juce::FileDragAndDropTarget,
                              private CefJuceImageRendererListener {
public:
    CefComponentOffscreen(std::shared_ptr<WebInputTarget> target, std::shared_ptr<CefJuceImageRenderer> renderer);
    ~CefComponentOffscreen() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &) override {}
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyStateChanged(bool isKeyDown) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType) override;
    void resized() override;

    bool isInterestedInFileDrag(const juce::StringArray &) override { return true; }
    void fileDragEnter(const juce::StringArray &files, int, int) override;
    void filesDropped(const juce::StringArray &, int, int) override {}

    /* The key event a key press makes: X keysym of the key, its text, the modifiers. */
    static CefRefPtr<CefListValue> keyEventFor(int kind, const juce::KeyPress &key);

private:
    void painted(CefJuceImageRenderer &, const juce::RectangleList<int> &changed) override;
    void cursorChanged(CefJuceImageRenderer &, const juce::MouseCursor &cursor) override;
    std::shared_ptr<WebInputTarget> target_;
    std::shared_ptr<CefJuceImageRenderer> renderer_;
    CefBrowserHost host_;
    bool leftDown_ = false, middleDown_ = false, rightDown_ = false;
    juce::Array<juce::KeyPress> pressedKeys_;
};

class CefComponent : public juce::Component {
public:
    CefComponent(std::shared_ptr<WebInputTarget> target, std::shared_ptr<CefJuceImageRenderer> renderer);
    void resized() override { page_.setBounds(getLocalBounds()); }
    CefComponentOffscreen &page() { return page_; }

private:
    CefComponentOffscreen page_;
};

} // namespace zov::web

#endif
