/* A 2,048 x 2,048 RGBA PNG and an RGB JPEG of the same picture (smooth gradients with a
   little noise, as photographs and screenshots have), decoded and encoded through the surface
   interface, through libpng and TurboJPEG called directly (the floor), and, for decoding the
   same valid files, through the toolkit's own readers. A decode makes a new image, so the
   floors decode into a new block each time too ("Reused": into one kept block, which spares
   the fresh pages). The PNG floor encodes the pixels the surface holds: premultiplied and
   back, which compress a little worse than the original. The JPEG encode has two floors:
   TurboJPEG at its defaults, and libjpeg called directly with the settings the toolkit's
   writer uses (float DCT, optimised Huffman tables, quality 85), which is the fair one. */
#include <benchmark/benchmark.h>

#include <png.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/jgraphics.h"
#include "kernel/memory.h"

namespace {

constexpr int kSide = 2048;

/* Straight RGBA bytes of the picture. */
std::vector<unsigned char> picture()
{
    std::vector<unsigned char> rgba(static_cast<size_t>(kSide) * kSide * 4);
    std::mt19937 rng(7);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            unsigned char *p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
            const int noise = static_cast<int>(rng() % 9) - 4;
            p[0] = static_cast<unsigned char>(std::clamp(x / 8 + noise, 0, 255));
            p[1] = static_cast<unsigned char>(std::clamp(y / 8 + noise, 0, 255));
            p[2] = static_cast<unsigned char>(std::clamp((x + y) / 16 + noise, 0, 255));
            p[3] = static_cast<unsigned char>(128 + (x * 127) / kSide);
        }
    return rgba;
}

struct PngOut {
    std::vector<unsigned char> bytes;
};

void appendPng(png_structp png, png_bytep data, size_t count)
{
    auto *out = static_cast<PngOut *>(png_get_io_ptr(png));
    out->bytes.insert(out->bytes.end(), data, data + count);
}

void flushNothing(png_structp) {}

/* libpng's full writer at its defaults, as the surface's writer uses it. */
std::vector<unsigned char> libpngEncode(const std::vector<unsigned char> &rgba)
{
    PngOut out;
    std::vector<png_bytep> rows(kSide);
    for (int y = 0; y < kSide; ++y)
        rows[y] = const_cast<unsigned char *>(&rgba[static_cast<size_t>(y) * kSide * 4]);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendPng, flushNothing);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::move(out.bytes);
}

std::vector<unsigned char> rgbOf(const std::vector<unsigned char> &rgba)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(kSide) * kSide * 3);
    for (size_t i = 0, j = 0; i < rgba.size(); i += 4, j += 3)
        std::memcpy(&rgb[j], &rgba[i], 3);
    return rgb;
}

std::vector<unsigned char> turboEncode(const std::vector<unsigned char> &rgb, int quality)
{
    tjhandle h = tjInitCompress();
    unsigned char *jpeg = nullptr;
    unsigned long size = 0;
    tjCompress2(h, rgb.data(), kSide, kSide * 3, kSide, TJPF_RGB, &jpeg, &size, TJSAMP_420, quality, 0);
    std::vector<unsigned char> bytes(jpeg, jpeg + size);
    tjFree(jpeg);
    tjDestroy(h);
    return bytes;
}

/* libjpeg with the toolkit writer's settings: its defaults (4:2:0), float DCT, optimised
   Huffman tables, at the given quality. */
std::vector<unsigned char> libjpegEncode(const std::vector<unsigned char> &rgb, int quality)
{
    jpeg_compress_struct c{};
    jpeg_error_mgr errors{};
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char *out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    c.dct_method = JDCT_FLOAT;
    c.optimize_coding = TRUE;
    jpeg_set_quality(&c, quality, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<unsigned char *>(&rgb[static_cast<size_t>(c.next_scanline) * kSide * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<unsigned char> bytes(out, out + size);
    jpeg_destroy_compress(&c);
    std::free(out);
    return bytes;
}

struct Files {
    std::vector<unsigned char> rgba = picture();
    std::vector<unsigned char> rgb = rgbOf(rgba);
    std::vector<unsigned char> png = libpngEncode(rgba);
    std::vector<unsigned char> jpeg = turboEncode(rgb, 85);
};

const Files &files()
{
    static const Files f;
    return f;
}

void surfaceDecode(benchmark::State &state, const std::vector<unsigned char> &bytes)
{
    for (auto _ : state) {
        t_jsurface *s = jgraphics_image_surface_create_from_filedata(bytes.data(), bytes.size());
        benchmark::DoNotOptimize(s);
        jgraphics_surface_destroy(s);
    }
}

void toolkitDecode(benchmark::State &state, const std::vector<unsigned char> &bytes, juce::ImageFileFormat &&format)
{
    for (auto _ : state) {
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        juce::Image image = format.decodeImage(in);
        benchmark::DoNotOptimize(image.getWidth());
    }
}

void PngDecodeSurface(benchmark::State &state) { surfaceDecode(state, files().png); }
void PngDecodeToolkit(benchmark::State &state) { toolkitDecode(state, files().png, juce::PNGImageFormat()); }
/* A new block per decode, as a decoder that hands out images makes one; uninitialised. */
unsigned char *newPixels(bool reuse, std::unique_ptr<unsigned char[]> &kept, size_t size)
{
    if (!reuse || !kept)
        kept.reset(new unsigned char[size]);
    return kept.get();
}

void libpngDecode(benchmark::State &state, bool reuse)
{
    const std::vector<unsigned char> &bytes = files().png;
    std::unique_ptr<unsigned char[]> pixels;
    for (auto _ : state) {
        png_image png;
        std::memset(&png, 0, sizeof png);
        png.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&png, bytes.data(), bytes.size());
        png.format = PNG_FORMAT_BGRA;
        unsigned char *to = newPixels(reuse, pixels, static_cast<size_t>(kSide) * kSide * 4);
        if (!png_image_finish_read(&png, nullptr, to, 0, nullptr)) {
            state.SkipWithError(png.message);
            break;
        }
        benchmark::DoNotOptimize(to);
    }
}
void PngDecodeLibpng(benchmark::State &state) { libpngDecode(state, false); }
void PngDecodeLibpngReused(benchmark::State &state) { libpngDecode(state, true); }

void JpegDecodeSurface(benchmark::State &state) { surfaceDecode(state, files().jpeg); }
void JpegDecodeToolkit(benchmark::State &state) { toolkitDecode(state, files().jpeg, juce::JPEGImageFormat()); }
void turboDecode(benchmark::State &state, bool reuse)
{
    const std::vector<unsigned char> &bytes = files().jpeg;
    std::unique_ptr<unsigned char[]> pixels;
    tjhandle h = tjInitDecompress();
    for (auto _ : state) {
        unsigned char *to = newPixels(reuse, pixels, static_cast<size_t>(kSide) * kSide * 3);
        tjDecompress2(h, bytes.data(), bytes.size(), to, kSide, kSide * 3, kSide, TJPF_BGR, 0);
        benchmark::DoNotOptimize(to);
    }
    tjDestroy(h);
}
void JpegDecodeTurbo(benchmark::State &state) { turboDecode(state, false); }
void JpegDecodeTurboReused(benchmark::State &state) { turboDecode(state, true); }

/* A surface holding the picture, premultiplied as surfaces keep it. */
t_jsurface *pictureSurface()
{
    std::vector<unsigned char> bgra(files().rgba.size());
    for (size_t i = 0; i < bgra.size(); i += 4) {
        bgra[i] = files().rgba[i + 2];
        bgra[i + 1] = files().rgba[i + 1];
        bgra[i + 2] = files().rgba[i];
        bgra[i + 3] = files().rgba[i + 3];
    }
    t_jsurface *wrapped = jgraphics_image_surface_create_for_data_premult(bgra.data(), 0, kSide, kSide, kSide * 4,
                                                                          nullptr, nullptr);
    t_jsurface *s = jgraphics_image_surface_create_from_juce_image(jgraphics_image_from_surface(wrapped)->createCopy());
    jgraphics_surface_destroy(wrapped);
    return s;
}

void surfaceEncode(benchmark::State &state, long format)
{
    t_jsurface *s = pictureSurface();
    for (auto _ : state) {
        void *data = nullptr;
        long size = 0;
        jgraphics_write_image_surface_to_filedata(s, format, &data, &size);
        benchmark::DoNotOptimize(size);
        sysmem_freeptr(data);
    }
    jgraphics_surface_destroy(s);
}

void PngEncodeSurface(benchmark::State &state) { surfaceEncode(state, 0); }
/* The picture as the surface holds it, read back as straight RGBA. */
std::vector<unsigned char> heldPixels()
{
    std::vector<unsigned char> rgba = files().rgba;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        juce::PixelARGB p(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]);
        p.premultiply();
        p.unpremultiply();
        rgba[i] = p.getRed();
        rgba[i + 1] = p.getGreen();
        rgba[i + 2] = p.getBlue();
    }
    return rgba;
}

void PngEncodeLibpng(benchmark::State &state)
{
    const std::vector<unsigned char> held = heldPixels();
    for (auto _ : state)
        benchmark::DoNotOptimize(libpngEncode(held).size());
}
void JpegEncodeSurface(benchmark::State &state) { surfaceEncode(state, 1); }
void JpegEncodeTurbo(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(turboEncode(files().rgb, 85).size());
}

void JpegEncodeLibjpegWriterSettings(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(libjpegEncode(files().rgb, 85).size());
}

} // namespace

BENCHMARK(PngDecodeSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeLibpngReused)->Unit(benchmark::kMillisecond);
BENCHMARK(PngDecodeToolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeTurboReused)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecodeToolkit)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(PngEncodeLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeSurface)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeTurbo)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncodeLibjpegWriterSettings)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
