/* The image of one page, kept by the program from the web host's shared buffer: each paint is
   copied into a toolkit image and the listening components are told which rectangles changed.
   Everything here runs on the main thread; the buffer is checked as renderhandler.h says. */
#ifndef ZOV_WEB_ENGINE_IMAGERENDERER_H
#define ZOV_WEB_ENGINE_IMAGERENDERER_H

#include <cstddef>
#include <vector>

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "web/channel/values.h"
#include "web/engine/renderhandler.h"

namespace zov::web {

class CefJuceImageRenderer;

class CefJuceImageRendererListener {
public:
    virtual ~CefJuceImageRendererListener() = default;
    virtual void painted(CefJuceImageRenderer &renderer, const juce::RectangleList<int> &changed) = 0;
    virtual void cursorChanged(CefJuceImageRenderer &renderer, const juce::MouseCursor &cursor) = 0;
};

class CefJuceImageRenderer : public CefRenderHandler {
public:
    static constexpr int kMaxSide = PageBuffer::kMaxSide;

    CefJuceImageRenderer() = default;
    CefJuceImageRenderer(const CefJuceImageRenderer &) = delete;
    CefJuceImageRenderer &operator=(const CefJuceImageRenderer &) = delete;

    bool setBuffer(int fd, int width, int height, int stride) override;
    /* Copies the rectangles that lie inside the buffer into the image. */
    bool paint(const CefListValue &rectangles) override;
    void setCursor(int kind) override;
    /* The image stays as last painted. */
    void dropBuffer() override { buffer_.unmap(); }
    /* No buffer, no image: the listeners repaint all. */
    void forgetPage() override;

    const juce::Image &image() const { return image_; }
    bool hasBuffer() const { return buffer_.pixels() != nullptr; }

    void addListener(CefJuceImageRendererListener *l) { listeners_.add(l); }
    void removeListener(CefJuceImageRendererListener *l) { listeners_.remove(l); }

private:
    PageBuffer buffer_;
    juce::Image image_;
    juce::ListenerList<CefJuceImageRendererListener> listeners_;
};

/* The toolkit's cursor for a host cursor kind (0 arrow, 1 pointing hand, 2 I-beam). */
juce::MouseCursor pageCursor(int kind);

/* The page's rows copied into the image: the copy a paint makes, apart for the benchmark. */
void copyPageRectangles(const unsigned char *pixels, int stride, juce::Image &image,
                        const juce::RectangleList<int> &rectangles);

} // namespace zov::web

#endif
