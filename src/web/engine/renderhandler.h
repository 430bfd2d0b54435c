/* What a page's client paints through. The web host announces a shared buffer (a memfd with
   its width, height and stride) and then paints (rectangles of it that changed); a render
   handler takes both on the main thread. The web box's handler keeps a toolkit image of the
   page (imagerenderer.h); the box-less browser's hands the pixels to its owner object.
   PageBuffer maps the host's buffer for either, checked as outside input: sides at most
   kMaxSide, the stride at least four bytes a pixel, the size checked against the memfd (fstat)
   before it is mapped, and every rectangle inside the buffer. */
#ifndef ZOV_WEB_ENGINE_RENDERHANDLER_H
#define ZOV_WEB_ENGINE_RENDERHANDLER_H

#include <cstddef>

#include <juce_graphics/juce_graphics.h>

#include "web/channel/values.h"

namespace zov::web {

class CefRenderHandler {
public:
    virtual ~CefRenderHandler() = default;

    /* The page's size when the handler decides it (the box-less browser's owner does); false
       leaves it to the client. */
    virtual bool GetViewRect(juce::Rectangle<int> &) { return false; }

    /* Takes the descriptor; false (and the old buffer kept) when it does not hold what it says. */
    virtual bool setBuffer(int fd, int width, int height, int stride) = 0;
    /* The rectangles (a list of lists x, y, width, height) that changed; false when no buffer
       is mapped. */
    virtual bool paint(const CefListValue &rectangles) = 0;
    /* 0 arrow, 1 pointing hand, 2 I-beam. */
    virtual void setCursor(int kind) = 0;
    /* Lets go of the buffer. */
    virtual void dropBuffer() = 0;
    /* The page is gone (its host died). */
    virtual void forgetPage() = 0;
};

class PageBuffer {
public:
    static constexpr int kMaxSide = 16384;

    PageBuffer() = default;
    ~PageBuffer() { unmap(); }
    PageBuffer(const PageBuffer &) = delete;
    PageBuffer &operator=(const PageBuffer &) = delete;

    /* Takes the descriptor; false (and the old mapping kept) when it does not hold what it says. */
    bool map(int fd, int width, int height, int stride);
    void unmap();

    const unsigned char *pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }

    /* The rectangles of the list that lie inside the buffer; the others are left out. */
    juce::RectangleList<int> rectanglesIn(const CefListValue &rectangles) const;

private:
    const unsigned char *pixels_ = nullptr;
    std::size_t mapped_ = 0;
    int fd_ = -1;
    int width_ = 0, height_ = 0, stride_ = 0;
};

} // namespace zov::web

#endif
