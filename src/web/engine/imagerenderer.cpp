/* The page image kept from the web host's buffer (imagerenderer.h). */
#include "web/engine/imagerenderer.h"

#include <algorithm>
#include <cstring>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zov::web {

CefJuceImageRenderer::~CefJuceImageRenderer() { dropBuffer(); }

void CefJuceImageRenderer::dropBuffer()
{
    if (pixels_)
        ::munmap(const_cast<unsigned char *>(pixels_), mapped_);
    pixels_ = nullptr;
    mapped_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

void CefJuceImageRenderer::forgetPage()
{
    dropBuffer();
    const juce::Rectangle<int> all(0, 0, std::max(1, image_.getWidth()), std::max(1, image_.getHeight()));
    image_ = juce::Image();
    const juce::RectangleList<int> changed(all);
    listeners_.call([&](CefJuceImageRendererListener &l) { l.painted(*this, changed); });
}

bool CefJuceImageRenderer::setBuffer(int fd, int width, int height, int stride)
{
    const bool sane = fd >= 0 && width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
                      stride >= width * 4 && stride % 4 == 0 && stride <= kMaxSide * 4 * 2;
    struct stat st{};
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (!sane || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) < bytes) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    void *p = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    dropBuffer();
    pixels_ = static_cast<const unsigned char *>(p);
    mapped_ = bytes;
    fd_ = fd;
    width_ = width;
    height_ = height;
    stride_ = stride;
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
    if (!pixels_)
        return false;
    const juce::Rectangle<int> bounds(0, 0, width_, height_);
    juce::RectangleList<int> changed;
    for (std::size_t i = 0; i < rectangles.GetSize(); ++i) {
        if (rectangles.GetType(i) != VTYPE_LIST)
            continue;
        auto r = rectangles.GetList(i);
        if (r->GetSize() != 4 || r->GetType(0) != VTYPE_INT || r->GetType(1) != VTYPE_INT ||
            r->GetType(2) != VTYPE_INT || r->GetType(3) != VTYPE_INT)
            continue;
        const int x = r->GetInt(0), y = r->GetInt(1), w = r->GetInt(2), h = r->GetInt(3);
        // Compared apart so that no sum can overflow.
        if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > width_ || y > height_ || w > width_ - x || h > height_ - y)
            continue;
        changed.addWithoutMerging(juce::Rectangle<int>(x, y, w, h));
    }
    if (changed.isEmpty())
        return true;
    copyPageRectangles(pixels_, stride_, image_, changed);
    listeners_.call([&](CefJuceImageRendererListener &l) { l.painted(*this, changed); });
    return true;
}

void CefJuceImageRenderer::setCursor(int kind)
{
    const juce::MouseCursor cursor(kind == 1   ? juce::MouseCursor::PointingHandCursor
                                   : kind == 2 ? juce::MouseCursor::IBeamCursor
                                               : juce::MouseCursor::NormalCursor);
    listeners_.call([&](CefJuceImageRendererListener &l) { l.cursorChanged(*this, cursor); });
}

} // namespace zov::web
