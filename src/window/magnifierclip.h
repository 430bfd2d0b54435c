/* A component that shows another component through a path, as if that content were a window
   of its own: the content lives in a holder on the desktop whose peer is ours and has no
   native window, the holder is painted through the path, and the pointer
   events that fall inside the path are handed to that peer so the toolkit dispatches them to
   the content. Main thread only. */
#ifndef ZOV_WINDOW_MAGNIFIERCLIP_H
#define ZOV_WINDOW_MAGNIFIERCLIP_H

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace zov::window {

class ClippedToPathComponent;

/* The desktop component holding the content. It is put on the desktop only so that the
   toolkit treats the content as a window's: its peer is a ClippedToPathPeer. */
class PeerHolderComp : public juce::Component {
public:
    explicit PeerHolderComp(ClippedToPathComponent &owner) : owner(owner) {}
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;
    juce::ComponentPeer *createNewPeer(int styleFlags, void *nativeWindowToAttachTo) override;

private:
    ClippedToPathComponent &owner;
};

/* The holder's peer: every window operation is answered through the owner, which is the part
   of a real window the content is shown in. */
class ClippedToPathPeer : public juce::ComponentPeer {
public:
    ClippedToPathPeer(juce::Component &holder, ClippedToPathComponent &owner, int styleFlags);

    void *getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String &) override {}
    void setBounds(const juce::Rectangle<int> &, bool) override {}
    juce::Rectangle<int> getBounds() const override;
    juce::Point<float> localToGlobal(juce::Point<float> relativePosition) override;
    juce::Point<float> globalToLocal(juce::Point<float> screenPosition) override;
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image &) override {}
    bool contains(juce::Point<int> localPos, bool trueIfInAChildWindow) const override;
    OptionalBorderSize getFrameSizeIfPresent() const override { return OptionalBorderSize{juce::BorderSize<int>()}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return true; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer *) override {}
    bool isFocused() const override;
    void grabFocus() override;
    void textInputRequired(juce::Point<int> position, juce::TextInputTarget &target) override;
    void repaint(const juce::Rectangle<int> &area) override;
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {"Software Renderer"}; }
    /* Always transparent: having no window, it covers none. The toolkit's X layer takes every
       peer that is not transparent for one of its own when it asks what lies above a window. */
    void setWindowIsTransparentToHitTest(bool) override { juce::ComponentPeer::setWindowIsTransparentToHitTest(true); }

private:
    ClippedToPathComponent &owner;
};

class ClippedToPathComponent : public juce::Component {
public:
    ClippedToPathComponent();
    ~ClippedToPathComponent() override;

    /* The shown component (not owned); null shows nothing. A content deleted elsewhere simply
       leaves the holder. */
    void setContentComponent(juce::Component *c);
    juce::Component *getContentComponent() const { return content.getComponent(); }
    void setClippingPath(const juce::Path &path);
    const juce::Path &getClippingPath() const { return clipPath; }
    bool isComponentContentComponentOrHolderComponent(juce::Component *c) const;
    PeerHolderComp *getHolder() const { return holder.get(); }
    ClippedToPathPeer *getPrivatePeer() const { return peer; }
    void passOnMouseEventToPeer(const juce::MouseEvent &e);

    bool hitTest(int x, int y) override;
    void resized() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override { passOnMouseEventToPeer(e); }
    void mouseUp(const juce::MouseEvent &e) override { passOnMouseEventToPeer(e); }
    void mouseDrag(const juce::MouseEvent &e) override { passOnMouseEventToPeer(e); }
    void mouseMove(const juce::MouseEvent &e) override { passOnMouseEventToPeer(e); }
    void mouseEnter(const juce::MouseEvent &e) override { passOnMouseEventToPeer(e); }
    /* Passed on as a move far outside the path, so that the content hears its exit too. */
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &wheel) override;

    /* The pointer source the content's events come from. It is the toolkit's pen source, not
       the mouse's: the mouse source is the one delivering the event being passed on, and
       feeding it again from inside its own dispatch would move its component under the
       pointer back and forth between the lens and the content at every event. */
    static constexpr juce::MouseInputSource::InputSourceType kSourceType = juce::MouseInputSource::InputSourceType::pen;

private:
    std::unique_ptr<PeerHolderComp> holder;
    juce::Component::SafePointer<juce::Component> content;
    juce::Path clipPath;
    juce::Path clipStroke; /* its grey edge, made once per path */
    ClippedToPathPeer *peer = nullptr;
};

} // namespace zov::window

#endif
