/* The page image kept from the web host's buffer (imagerenderer.h). */
#include "web/engine/imagerenderer.h"

#include <algorithm>
#include <cstring>

namespace zov::web {

// A private image of the page is kept up to date from a mapped pixel buffer, and listeners are
// told which areas to redraw. A buffer must be set before painting works; each paint then copies
// only the changed rectangles into the image. Forgetting the page drops both buffer and image and
// reports the whole former area as changed.
void CefJuceImageRenderer::forgetPage()
{
    dropBuffer();
    // The size is taken before the image goes. Without an image it is 0 by 0, and the minimum of 1
    // keeps the reported area from being empty.
    const juce::Rectangle<int> all(0, 0, std::max(1, image_.getWidth()), std::max(1, image_.getHeight()));
    // Cleared before the listeners run, as they test the image's validity to learn that the page
    // is gone.
    image_ = juce::Image();
    const juce::RectangleList<int> changed(all);
    listeners_.call([&](CefJuceImageRendererListener &l) { l.painted(*this, changed); });
}

bool CefJuceImageRenderer::setBuffer(int fd, int width, int height, int stride)
{
    // On failure the image keeps its last content.
    if (!buffer_.map(fd, width, height, stride))
        return false;
    // On a size change the old picture is kept at the top left until the page paints again: going
    // from 800 to 1000 wide leaves the right 200 columns transparent.
    if (!image_.isValid() || image_.getWidth() != width || image_.getHeight() != height) {
        juce::Image resized(juce::Image::ARGB, width, height, true);
        if (image_.isValid()) {
            juce::Graphics g(resized);
            g.drawImageAt(image_, 0, 0);
        }
        image_ = resized;
    }
    return true;
}

// Both sides use 4 bytes per pixel, but their rows may differ in length, so each is addressed by
// its own stride. With a stride of 4096, x 10 and y 2 start at 2 * 4096 + 40 = 8232. Nothing is
// clipped here: the rectangles must lie within both image and buffer.
void copyPageRectangles(const unsigned char *pixels, int stride, juce::Image &image,
                        const juce::RectangleList<int> &rectangles)
{
    juce::Image::BitmapData out(image, juce::Image::BitmapData::writeOnly);
    for (const auto &r : rectangles) {
        const std::size_t rowBytes = static_cast<std::size_t>(r.getWidth()) * 4;
        for (int y = r.getY(); y < r.getBottom(); ++y)
            std::memcpy(out.getLinePointer(y) + static_cast<std::size_t>(r.getX()) * 4,
                        pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) +
                            static_cast<std::size_t>(r.getX()) * 4,
                        rowBytes);
    }
}

bool CefJuceImageRenderer::paint(const CefListValue &rectangles)
{
    if (!buffer_.pixels())
        return false;
    const juce::RectangleList<int> changed = buffer_.rectanglesIn(rectangles);
    // No changed area is still a success, but the listeners are not called.
    if (changed.isEmpty())
        return true;
    // The copy comes before the call, so listeners see the new pixels.
    copyPageRectangles(buffer_.pixels(), buffer_.stride(), image_, changed);
    listeners_.call([&](CefJuceImageRendererListener &l) { l.painted(*this, changed); });
    return true;
}

juce::MouseCursor pageCursor(int kind)
{
    return juce::MouseCursor(kind == 1   ? juce::MouseCursor::PointingHandCursor
                             : kind == 2 ? juce::MouseCursor::IBeamCursor
                                         : juce::MouseCursor::NormalCursor);
}

void CefJuceImageRenderer::setCursor(int kind)
{
    const juce::MouseCursor cursor = pageCursor(kind);
    // The cursor is not stored, so a listener added later learns of it only at the next change.
    listeners_.call([&](CefJuceImageRendererListener &l) { l.cursorChanged(*this, cursor); });
}

} // namespace zov::web
