/* Surfaces over pixel memory their caller owns (offscreen renderers draw through the drawing
   interface straight into their own buffers). Nothing is copied: the toolkit image's pixel
   data points into the caller's rows, and the caller's free function runs when the last copy
   of the image goes, which may be after the surface (patterns and callers keep copies). */

#include "graphics/graphicsinternal.h"

#include <climits>
#include <cstring>

namespace {

// The object is reference counted through the toolkit's pixel data pointer. The caller's rows must
// stay at the same address until freefun has run; without a freefun they must outlive every image
// that shares this object.
class ExternalDataImage : public juce::ImagePixelData {
public:
    ExternalDataImage(juce::Image::PixelFormat format, int width, int height, int pixelStride, int lineStride,
                      unsigned char *pixels, method freefun, void *freearg)
        : ImagePixelData(format, width, height), pixelStride(pixelStride), lineStride(lineStride), pixels(pixels),
          freefun(freefun), freearg(freearg)
    {
    }
    ~ExternalDataImage() override
    {
        // This runs on whichever thread drops the last reference, so freefun must not count on a
        // particular one.
        if (freefun)
            freefun(freearg);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Listeners are told before any drawing starts, because the renderer then writes straight
        // to the memory.
        sendDataChangeMessage();
        // The renderer gets an Image that holds a reference to this object, so the pixels stay
        // valid as long as the context lives.
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(*this));
    }

    // The copy owns its memory and has no freefun, so it can outlive the caller's buffer.
    Ptr clone() override
    {
        juce::Image copy(pixelFormat, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData to(copy, juce::Image::BitmapData::writeOnly);
        // Rows are copied one at a time because the two line strides may differ: an RGB row of 5
        // pixels copies 15 bytes even if the caller's rows are 16 apart.
        for (int y = 0; y < height; ++y)
            std::memcpy(to.getLinePointer(y), pixels + static_cast<size_t>(y) * lineStride,
                        static_cast<size_t>(width) * pixelStride);
        return copy.getPixelData();
    }

    // Images made to match this one are ordinary software images with memory of their own.
    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

    void initialiseBitmapData(juce::Image::BitmapData &bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // For ARGB with a stride of 64, the pixel at x 2, y 3 lies at 2 * 4 + 3 * 64 = 200. With
        // 10 rows the size below is then 640 - 200 = 440, the bytes from that pixel to the end of
        // the buffer.
        const size_t offset = static_cast<size_t>(x) * pixelStride + static_cast<size_t>(y) * lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = static_cast<size_t>(height) * lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = pixelStride;
        // Any mode that may write counts as a change, since later writes through the pointer
        // cannot be seen.
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

private:
    const int pixelStride, lineStride;
    unsigned char *const pixels;
    const method freefun;
    void *const freearg;
};

/* The bytes a pixel of the interface format takes; 0 for an unknown format. */
int pixelBytes(int format)
{
    switch (format) {
    case JGRAPHICS_FORMAT_ARGB32:
        return 4;
    case JGRAPHICS_FORMAT_RGB24:
        return 3;
    case JGRAPHICS_FORMAT_A8:
        return 1;
    default:
        return 0;
    }
}

// A row must fit in its stride: 100 ARGB pixels need at least 400, so 399 is refused, as is any
// negative stride. The products are taken in 64 bits, so they cannot overflow before the
// comparison.
bool acceptable(const unsigned char *data, int format, int width, int height, int stride)
{
    const int bytes = pixelBytes(format);
    return data && bytes > 0 && width >= 1 && height >= 1 && static_cast<long long>(width) * bytes <= stride &&
           static_cast<long long>(stride) * height <= INT_MAX;
}

} // namespace

// Nothing is checked here and no free function is set, so the caller must pass valid dimensions
// and keep the pixels alive until the last copy of the image is gone.
juce::Image zov::graphics::imageOverMemory(unsigned char *pixels, int width, int height, int lineStride)
{
    return juce::Image(juce::ImagePixelData::Ptr(
        new ExternalDataImage(juce::Image::ARGB, width, height, 4, lineStride, pixels, nullptr, nullptr)));
}

extern "C" {

t_jsurface *jgraphics_image_surface_create_for_data(unsigned char *data, int format, int width, int height,
                                                    int stride, method freefun, void *freearg)
{
    // On this failure freefun is not called, so the memory remains the caller's to release.
    if (!acceptable(data, format, width, height, stride))
        return nullptr;
    // Unknown formats were refused above, so the last branch is reached only by ARGB32.
    const juce::Image::PixelFormat toolkit = format == JGRAPHICS_FORMAT_RGB24 ? juce::Image::RGB
                                             : format == JGRAPHICS_FORMAT_A8  ? juce::Image::SingleChannel
                                                                              : juce::Image::ARGB;
    auto *pixels = new ExternalDataImage(toolkit, width, height, pixelBytes(format), stride, data, freefun, freearg);
    return zov::graphics::makeSurface(juce::Image(juce::ImagePixelData::Ptr(pixels)));
}

t_jsurface *jgraphics_image_surface_create_for_data_premult(unsigned char *data, int format, int width, int height,
                                                            int stride, method freefun, void *freearg)
{
    // The check comes before the loop because the loop already writes to the buffer.
    if (!acceptable(data, format, width, height, stride))
        return nullptr;
    // The caller's buffer is changed in place, so passing the same pixels twice would darken them
    // twice. The other formats have no alpha to multiply by.
    if (format == JGRAPHICS_FORMAT_ARGB32) {
        for (int y = 0; y < height; ++y) {
            unsigned char *p = data + static_cast<size_t>(y) * stride;
            for (int x = 0; x < width; ++x, p += 4) {
                const unsigned a = p[3];
                // Opaque pixels must be skipped and not just for speed: the formula below would
                // turn 255 into (255 * 255 + 127) >> 8 = 254.
                if (a == 255)
                    continue;
                // The shift divides by 256 in place of 255: a colour of 200 with alpha 128 gives
                // (25600 + 127) >> 8 = 100. Byte 3, the alpha, is left alone.
                for (int c = 0; c < 3; ++c)
                    p[c] = a == 0 ? 0 : static_cast<unsigned char>((p[c] * a + 127) >> 8);
            }
        }
    }
    return jgraphics_image_surface_create_for_data(data, format, width, height, stride, freefun, freearg);
}

} // extern "C"
