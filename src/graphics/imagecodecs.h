/* Reading and writing image files. Image bytes come from files, Base64 text, bundles and
   downloaded packages, so they are decoded here and never by the toolkit's own readers: each
   decoder answers an image or a null image for any bytes, checks the declared size against the
   surface limit before it allocates anything, and keeps every library error inside itself.
   The PNG writer can record a resolution; JPEG is written by the toolkit's writer, which only
   ever sees images made by this program. */
#ifndef ZOV_GRAPHICS_IMAGECODECS_H
#define ZOV_GRAPHICS_IMAGECODECS_H

#include <juce_graphics/juce_graphics.h>

#include <cstddef>

namespace zov::graphics {

/* The largest image a surface holds: 16,384 pixels a side and 2^26 pixels. */
constexpr int kMaxImageSide = 16384;
constexpr long long kMaxImagePixels = 1LL << 26;
bool imageSizeAllowed(long long width, long long height);

/* The image the bytes hold (PNG, JPEG or GIF by their signature), in the formats the toolkit's
   readers give: PNG with alpha or a transparency chunk ARGB, else RGB; JPEG RGB; GIF with a
   transparent colour ARGB, else RGB (its first frame, at the frame's own size). Null for
   anything else, a damaged file or one over the size limit. */
juce::Image decodeImage(const void *data, size_t size);
juce::Image decodePng(const void *data, size_t size);
juce::Image decodeJpeg(const void *data, size_t size);
juce::Image decodeGif(const void *data, size_t size);

/* A PNG writer on libpng that can record the resolution (a pHYs chunk). It reads with
   decodePng, so a toolkit caller that goes through it reads safely too. */
class PNGImageFormat : public juce::ImageFileFormat {
public:
    /* Above 0: the next writes carry dots per inch x 39.3700787 pixels per metre (rounded, at
       most 2^31 - 1); 0 writes no resolution. */
    void setDotsPerInch(int dotsPerInch) { dpi = dotsPerInch; }
    int getDotsPerInch() const { return dpi; }

    juce::String getFormatName() override { return "PNG"; }
    bool usesFileExtension(const juce::File &file) override { return file.hasFileExtension("png"); }
    bool canUnderstand(juce::InputStream &input) override;
    juce::Image decodeImage(juce::InputStream &input) override;
    bool writeImageToStream(const juce::Image &image, juce::OutputStream &out) override;

private:
    int dpi = 0;
};

/* The pixels per metre that dots per inch give (0 for none). */
unsigned pngPixelsPerMetre(int dotsPerInch);

/* The "Missing Image" placeholder, a PNG as Base64 text (placeholder.cpp). */
extern const char *const kPlaceholderBase64;

} // namespace zov::graphics

#endif
