/* The image of one page, kept by the program from the web host's shared buffer: the host
   announces a buffer (a memfd with its width, height and stride) and then paints (rectangles
   of it that changed); each paint is copied into a toolkit image and the listening components
   are told which rectangles changed. Everything here runs on the main thread.
   The buffer comes from outside: sides at most kMaxSide, the stride at least four bytes a
   pixel, the size checked against the memfd (fstat) before it is mapped, and every rectangle
   inside the buffer, else it is not copied. */
#ifndef ZOV_WEB_ENGINE_IMAGERENDERER_H
#define ZOV_WEB_ENGINE_IMAGERENDERER_H

#include <cstddef>
#include <vector>

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "web/channel/values.h"

namespace zov::web {

class CefJuceImageRenderer;

class CefJuceImageRendererListener {
public:
    virtual ~CefJuceImageRendererListener() = default;
    virtual void painted(CefJuceImageRenderer &renderer, const juce::RectangleList<int> &changed) = 0;
    virtual void cursorChanged(CefJuceImageRenderer &renderer, const juce::MouseCursor &cursor) = 0;
};

class CefJuceImageRenderer {
public:
    static constexpr int kMaxSide = 16384;

    CefJuceImageRenderer() = default;
    ~CefJuceImageRenderer();
    CefJuceImageRenderer(const CefJuceImageRenderer &) = delete;
    CefJuceImageRenderer &operator=(const CefJuceImageRenderer &) = delete;

    /* Takes the descriptor; false (and the old buffer kept) when it does not hold what it says. */
    bool setBuffer(int fd, int width, int height, int stride);
    /* Copies the rectangles (a list of lists x, y, width, height) that lie inside the buffer;
       false when no buffer is mapped. */
    bool paint(const CefListValue &rectangles);
    /* 0 arrow, 1 pointing hand, 2 I-beam. */
    void setCursor(int kind);
    /* Lets go of the buffer: the image stays as last painted. */
    void dropBuffer();
    /* The page is gone (its host died): no buffer, no image, the listeners repaint all. */
    void forgetPage();

    const juce::Image &image() const { return image_; }
    bool hasBuffer() const { return pixels_ != nullptr; }

    void addListener(CefJuceImageRendererListener *l) { listeners_.add(l); }
    void removeListener(CefJuceImageRendererListener *l) { listeners_.remove(l); }

private:
    const unsigned char *pixels_ = nullptr;
    std::size_t mapped_ = 0;
    int fd_ = -1;
    int width_ = 0, height_ = 0, stride_ = 0;
    juce::Image image_;
    juce::ListenerList<CefJuceImageRendererListener> listeners_;
};

/* The page's rows copied into the image: the copy a paint makes, apart for the benchmark. */
void copyPageRectangles(const unsigned char *pixels, int stride, juce::Image &image,
                        const juce::RectangleList<int> &rectangles);

} // namespace zov::web

#endif
