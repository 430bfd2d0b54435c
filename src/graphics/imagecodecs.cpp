/* Image decoders on libpng's simplified reader, TurboJPEG and giflib, and the PNG writer.
   The toolkit's readers are not used on outside bytes: their libpng error handler returns
   where libpng requires a jump, and their libjpeg one returns where libjpeg requires it never
   to, so a bad checksum, a cut file or a damaged JPEG ends the process. Every library here
   reports errors as values (the simplified reader, TurboJPEG, giflib) or jumps within one
   C-style frame (the PNG writer), and each decoder reads the size first and checks it before
   anything of the image's size is allocated. */

#include "graphics/imagecodecs.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <csetjmp>
#include <cmath>
#include <cstring>
#include <vector>

namespace zov::graphics {

// Taking long long lets 32-bit unsigned sizes arrive unwrapped, and the sides are bounded before
// the product is formed. Zero and negative sizes are refused. Each decoder asks this before it
// creates its image.
bool imageSizeAllowed(long long width, long long height)
{
    return width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

namespace {

// The length test comes first so that memcmp never reads past a buffer shorter than the signature.
bool startsWith(const void *data, size_t size, const char *signature, size_t length)
{
    return size >= length && std::memcmp(data, signature, length) == 0;
}

bool isPng(const void *data, size_t size) { return startsWith(data, size, "\x89PNG\r\n\x1a\n", 8); }
bool isJpeg(const void *data, size_t size) { return startsWith(data, size, "\xff\xd8\xff", 3); }
bool isGif(const void *data, size_t size)
{
    return startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6);
}

/* ---- PNG ---- */

/* The toolkit's ARGB is premultiplied; libpng's 8-bit output is not. */
void premultiplyRows(const juce::Image::BitmapData &bits)
{
    // Rows are reached through getLinePointer, so any padding between them is skipped. A red of
    // 255 at alpha 128 comes out at about half.
    for (int y = 0; y < bits.height; ++y) {
        auto *p = reinterpret_cast<juce::PixelARGB *>(bits.getLinePointer(y));
        for (int x = 0; x < bits.width; ++x)
            p[x].premultiply();
    }
}

/* ---- JPEG ---- */

struct TurboHandle {
    // Null when initialisation fails, which decodeJpeg tests. The destructor frees the handle on
    // each of that function's early returns.
    tjhandle h = tjInitDecompress();
    ~TurboHandle()
    {
        if (h)
            tjDestroy(h);
    }
};

/* Inverted CMYK (as Adobe writes it, and as libjpeg reads it back) to RGB. */
void cmykToRgb(const std::vector<unsigned char> &cmyk, const juce::Image::BitmapData &bits)
{
    // The source is packed at four bytes a pixel with no row padding, matching the pitch of width
    // * 4 that decodeJpeg requests, so one pointer runs through all rows.
    const unsigned char *p = cmyk.data();
    for (int y = 0; y < bits.height; ++y) {
        auto *out = reinterpret_cast<juce::PixelRGB *>(bits.getLinePointer(y));
        for (int x = 0; x < bits.width; ++x, p += 4) {
            // With inverted values 255 means no ink, so each channel is simply scaled by K. For
            // example, C = 200 and K = 128 give red 200 * 128 / 255 = 100.
            const int k = p[3];
            out[x].setARGB(255, static_cast<juce::uint8>(p[0] * k / 255), static_cast<juce::uint8>(p[1] * k / 255),
                           static_cast<juce::uint8>(p[2] * k / 255));
        }
    }
}

/* ---- GIF ---- */

struct GifSource {
    // The bytes are borrowed from decodeGif's caller. The read position never passes size, which
    // keeps the subtraction in readGifBytes from wrapping.
    const unsigned char *data;
    size_t size;
    size_t at = 0;
};

// The callback giflib pulls its input through; UserData is the GifSource handed to DGifOpen. At
// the end it returns a short count: with size 100 and position 90, a request for 20 yields 10, and
// the next yields 0.
int readGifBytes(GifFileType *gif, GifByteType *to, int count)
{
    auto *source = static_cast<GifSource *>(gif->UserData);
    // A negative count must be stopped here, because the cast to size_t below would turn it into a
    // huge one.
    if (count <= 0)
        return 0;
    const size_t n = std::min(static_cast<size_t>(count), source->size - source->at);
    std::memcpy(to, source->data + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

// Closes the decoder on every way out of decodeGif. It is declared there after the GifSource, so
// it is destroyed first and the source outlives it.
struct GifFile {
    GifFileType *gif = nullptr;
    ~GifFile()
    {
        int error = 0;
        if (gif)
            DGifCloseFile(gif, &error);
    }
};

/* The transparent index of a graphic control extension, or -1. */
int transparentIndex(const GifByteType *block)
{
    // block[0] is the length (4): flags, delay (2 bytes), index.
    return block && block[0] >= 4 && (block[1] & 1) ? block[4] : -1;
}

/* The first frame's rows, in file order (interlaced frames in their four passes). */
bool readGifRows(GifFileType *gif, int transparent, juce::Image &image)
{
    // A frame's own colour map takes precedence over the file's global one. With neither, the
    // palette stays all zero and the frame is still read.
    const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
    // A full 256 entries, zero filled, so that any index byte in the pixel data stays in range
    // even when the map has fewer colours.
    juce::PixelARGB palette[256] = {};
    for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
        palette[i].setARGB(0xff, map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue);
    // Done after the map is copied, since the transparent index usually names an ordinary colour
    // that has to be overridden. The index comes from one byte, so it fits the palette.
    if (transparent >= 0)
        palette[transparent].setARGB(0, 0, 0, 0);

    const int width = gif->Image.Width, height = gif->Image.Height;
    const bool argb = image.getFormat() == juce::Image::ARGB;
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
    // Start row and step of each interlace pass. For a height of 10 the file holds rows 0, 8, then
    // 4, then 2, 6, then 1, 3, 5, 7, 9.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    const int passes = gif->Image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int start = passes == 1 ? 0 : starts[pass], step = passes == 1 ? 1 : steps[pass];
        for (int y = start; y < height; y += step) {
            // A cut or damaged frame is dropped whole: decodeGif then returns a null image, unlike
            // the JPEG path, which keeps what a warning left.
            if (DGifGetLine(gif, line.data(), width) == GIF_ERROR)
                return false;
            juce::uint8 *row = bits.getLinePointer(y);
            for (int x = 0; x < width; ++x) {
                const juce::PixelARGB &c = palette[line[static_cast<size_t>(x)]];
                if (argb)
                    reinterpret_cast<juce::PixelARGB *>(row)[x].set(c);
                else
                    reinterpret_cast<juce::PixelRGB *>(row)[x].set(c);
            }
        }
    }
    return true;
}

/* ---- the PNG writer ---- */

struct PngSink {
    std::vector<unsigned char> *bytes;
    bool failed;
};

// Appends libpng's output to the sink's vector, which writeImageToStream owns.
void writePngBytes(png_structp png, png_bytep data, size_t count)
{
    auto *sink = static_cast<PngSink *>(png_get_io_ptr(png));
    // An exception must not travel through libpng's C frames, so a failed allocation is only noted
    // here. png_error jumps once the handler has been left.
    try {
        sink->bytes->insert(sink->bytes->end(), data, data + count);
    } catch (...) {
        sink->failed = true;
    }
    if (sink->failed)
        png_error(png, "out of memory");
}

// The vector needs no flushing, but a function must be given: libpng would otherwise use its
// default, which treats the io pointer as a FILE.
void flushPng(png_structp) {}

/* libpng reports write errors by jumping back here: nothing with a destructor lives in this
   frame, and the rows were made by the caller. */
bool writePngRows(png_bytep *rows, png_uint_32 width, png_uint_32 height, bool alpha, unsigned pixelsPerMetre,
                  PngSink *sink)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Any png_error raised below resumes here with a nonzero value. Both pointers are set before
    // this call and stay unchanged until they are destroyed, so they are still valid after the
    // jump.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, writePngBytes, flushPng);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The resolution has to be set before png_write_info, which writes it out with the header; 0
    // leaves it out.
    if (pixelsPerMetre > 0)
        png_set_pHYs(png, info, pixelsPerMetre, pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return !sink->failed;
}

/* The image as 8-bit RGBA (straight alpha) or RGB rows. */
std::vector<unsigned char> pngPixels(const juce::Image &image, bool alpha)
{
    const int width = image.getWidth(), height = image.getHeight();
    const int channels = alpha ? 4 : 3;
    // The cast comes first so the whole product is computed in size_t rather than int.
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * channels);
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::readOnly);
    unsigned char *out = pixels.data();
    for (int y = 0; y < height; ++y) {
        const juce::uint8 *row = bits.getLinePointer(y);
        // Output is packed without row padding, which is the layout writeImageToStream assumes
        // when it computes its row pointers.
        for (int x = 0; x < width; ++x, out += channels) {
            juce::PixelARGB p;
            if (bits.pixelFormat == juce::Image::ARGB) {
                p = reinterpret_cast<const juce::PixelARGB *>(row)[x];
                p.unpremultiply();
            } else if (bits.pixelFormat == juce::Image::RGB) {
                p.set(reinterpret_cast<const juce::PixelRGB *>(row)[x]);
            } else {
                // Other formats, such as single-channel ones, go through a Colour. Its pixel form
                // is premultiplied, so it needs the same undoing as ARGB.
                p = bits.getPixelColour(x, y).getPixelARGB();
                p.unpremultiply();
            }
            out[0] = p.getRed();
            out[1] = p.getGreen();
            out[2] = p.getBlue();
            if (alpha)
                out[3] = p.getAlpha();
        }
    }
    return pixels;
}

} // namespace

juce::Image decodePng(const void *data, size_t size)
{
    if (!data || !isPng(data, size))
        return {};
    png_image png;
    // The simplified reader requires a zeroed structure with its version set before reading
    // begins.
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size))
        return {};
    // Only the header has been parsed so far. Giving up between the begin and finish calls means
    // freeing the reader's state by hand.
    if (!imageSizeAllowed(png.width, png.height)) {
        png_image_free(&png);
        return {};
    }
    const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // This selects what the finish call must produce, not what the file holds, so greyscale and
    // palette files are expanded to colour too.
    png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR; // the toolkit's byte order here
    // 16-bit files are cut to 8 bits as they are, not taken as linear light.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    // The image is created uncleared because a successful read overwrites every pixel.
    juce::Image image(alpha ? juce::Image::ARGB : juce::Image::RGB, static_cast<int>(png.width),
                      static_cast<int>(png.height), false, juce::SoftwareImageType());
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
    // For 8-bit components the row stride counts bytes.
    if (!png_image_finish_read(&png, nullptr, bits.data, bits.lineStride, nullptr)) {
        png_image_free(&png);
        return {};
    }
    png_image_free(&png);
    // This has to follow the finish call, which delivers straight alpha; RGB images have nothing
    // to scale.
    if (alpha)
        premultiplyRows(bits);
    return image;
}

juce::Image decodeJpeg(const void *data, size_t size)
{
    // TurboJPEG takes the length as an unsigned long, which is 32 bits on some platforms; a larger
    // size would be cut short by the cast below.
    if (!data || !isJpeg(data, size) || size > 0xffffffffu)
        return {};
    TurboHandle turbo;
    if (!turbo.h)
        return {};
    auto *bytes = static_cast<const unsigned char *>(data);
    const auto length = static_cast<unsigned long>(size);
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(turbo.h, bytes, length, &width, &height, &subsampling, &colourspace) != 0 ||
        !imageSizeAllowed(width, height))
        return {};
    // Progressive files of thousands of scans take minutes: the decoder stops at 500.
    const int flags = TJFLAG_LIMITSCANS;
    // A warning (a cut file, a damaged segment) keeps the image, as the toolkit's reader does.
    const auto decoded = [&](int result) { return result == 0 || tjGetErrorCode(turbo.h) == TJERR_WARNING; };
    juce::Image image(juce::Image::RGB, width, height, false, juce::SoftwareImageType());
    const juce::Image::BitmapData bits(image, juce::Image::BitmapData::writeOnly);
    // TurboJPEG does not convert these colour spaces to RGB, so they are decoded as CMYK into a
    // temporary buffer and converted afterwards.
    if (colourspace == TJCS_CMYK || colourspace == TJCS_YCCK) {
        std::vector<unsigned char> cmyk(static_cast<size_t>(width) * height * 4);
        if (!decoded(tjDecompress2(turbo.h, bytes, length, cmyk.data(), width, width * 4, height, TJPF_CMYK, flags)))
            return {};
        cmykToRgb(cmyk, bits);
        return image;
    }
    // Decoded straight into the image, with its line stride as the pitch so that row padding is
    // respected.
    if (!decoded(tjDecompress2(turbo.h, bytes, length, bits.data, width, bits.lineStride, height, TJPF_BGR, flags)))
        return {};
    return image;
}

juce::Image decodeGif(const void *data, size_t size)
{
    if (!data || !isGif(data, size))
        return {};
    GifSource source{static_cast<const unsigned char *>(data), size};
    GifFile file;
    int error = 0;
    file.gif = DGifOpen(&source, readGifBytes, &error);
    if (!file.gif)
        return {};
    GifFileType *gif = file.gif;
    int transparent = -1;
    // Walks the records up to the first image and returns from there; later frames are not read.
    // Extensions met on the way may supply its transparent index.
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return {};
        // The file ended without holding any image.
        if (record == TERMINATE_RECORD_TYPE)
            return {};
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return {};
            // The last control extension before the frame decides: one without the transparency
            // flag sets the index back to -1.
            if (code == GRAPHICS_EXT_FUNC_CODE)
                transparent = transparentIndex(block);
            // The remaining sub-blocks must be read to the end, or the next record type would be
            // taken from the middle of the extension.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return {};
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE)
            continue;
        // The size checked and used is the frame's own, not the logical screen's, and the frame's
        // offset within the screen is not applied.
        if (DGifGetImageDesc(gif) == GIF_ERROR || !imageSizeAllowed(gif->Image.Width, gif->Image.Height))
            return {};
        juce::Image image(transparent >= 0 ? juce::Image::ARGB : juce::Image::RGB, gif->Image.Width, gif->Image.Height,
                          transparent >= 0, juce::SoftwareImageType());
        return readGifRows(gif, transparent, image) ? image : juce::Image();
    }
}

// The format is chosen by leading bytes alone. The decoders repeat the signature test because they
// can also be called directly.
juce::Image decodeImage(const void *data, size_t size)
{
    if (!data)
        return {};
    if (isPng(data, size))
        return decodePng(data, size);
    if (isJpeg(data, size))
        return decodeJpeg(data, size);
    if (isGif(data, size))
        return decodeGif(data, size);
    return {};
}

// Converts at 39.3700787 inches to the metre: 72 dpi gives 2834.65, rounded to 2835. The product
// is a double and is capped at 2^31 - 1, the largest value PNG allows, before the cast. A result
// of 0 makes the writer omit the resolution.
unsigned pngPixelsPerMetre(int dotsPerInch)
{
    if (dotsPerInch <= 0)
        return 0;
    const double perMetre = std::round(dotsPerInch * 39.3700787);
    return perMetre >= 2147483647.0 ? 2147483647u : static_cast<unsigned>(perMetre);
}

// This consumes eight bytes and does not rewind. decodeImage reads from wherever the stream
// stands, so a caller testing first must restore the position.
bool PNGImageFormat::canUnderstand(juce::InputStream &input)
{
    char head[8] = {};
    return input.read(head, 8) == 8 && isPng(head, 8);
}

juce::Image PNGImageFormat::decodeImage(juce::InputStream &input)
{
    juce::MemoryBlock bytes;
    input.readIntoMemoryBlock(bytes);
    return decodePng(bytes.getData(), bytes.getSize());
}

// The whole file is encoded in memory before anything is sent, so an encoding failure leaves the
// stream untouched. The pixel and row vectors live in this frame because a jump inside
// writePngRows would skip their destructors there.
bool PNGImageFormat::writeImageToStream(const juce::Image &image, juce::OutputStream &out)
{
    if (!image.isValid())
        return false;
    const bool alpha = image.hasAlphaChannel();
    std::vector<unsigned char> pixels = pngPixels(image, alpha);
    const size_t rowBytes = static_cast<size_t>(image.getWidth()) * (alpha ? 4 : 3);
    std::vector<png_bytep> rows(static_cast<size_t>(image.getHeight()));
    for (size_t y = 0; y < rows.size(); ++y)
        rows[y] = pixels.data() + y * rowBytes;
    std::vector<unsigned char> encoded;
    PngSink sink{&encoded, false};
    if (!writePngRows(rows.data(), static_cast<png_uint_32>(image.getWidth()), static_cast<png_uint_32>(image.getHeight()),
                      alpha, pngPixelsPerMetre(dpi), &sink))
        return false;
    return out.write(encoded.data(), encoded.size());
}

} // namespace zov::graphics
