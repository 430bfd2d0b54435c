/* Any bytes as an image file read into a native image, which is then resampled and copied
   with sizes, offsets, flags and a filter taken from the input's last eight bytes (so an image
   file is a seed as it is: decoders stop at their end marker). The checks: the resampler
   answers 0 for any two images it is given, copies answer 0 and stay inside both images (the
   address sanitizer watches), and a copy within one image equals the same copy from a
   separate copy of it. */
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "files/filesstartup.h"
#include "filestest.h"
#include "fuzzcheck.h"
#include "zov/sketch.h"

namespace {

struct Free {
    void operator()(t_sketch_native_image *x) const { sketch_native_image_free(x); }
};
using Image = std::unique_ptr<t_sketch_native_image, Free>;

std::string g_folder;
short g_path = 0;

const t_bitwrap_filter kFilters[7] = {&bitwrap_filter_filter,   &bitwrap_box_filter,      &bitwrap_triangle_filter,
                                      &bitwrap_bell_filter,     &bitwrap_bspline_filter,  &bitwrap_mitchell_filter,
                                      &bitwrap_lanczos3_filter};

bool sameRows(const t_sketch_native_image *a, const t_sketch_native_image *b)
{
    for (int y = 0; y < a->height; ++y)
        if (std::memcmp(a->data + static_cast<size_t>(y) * a->rowstride, b->data + static_cast<size_t>(y) * b->rowstride,
                        static_cast<size_t>(a->width) * 4) != 0)
            return false;
    return true;
}

Image copyOf(const t_sketch_native_image *x)
{
    Image c(sketch_native_image_new(x->width, x->height));
    if (c)
        std::memcpy(c->data, x->data, static_cast<size_t>(x->rowstride) * x->height);
    return c;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    zovtest::prepareTestWorld();
    zov::start_files();
    g_folder = zovtest::real("/Users/someone/nativeimage");
    zovtest::makeFolders(g_folder);
    g_path = zovtest::folderId(g_folder);
    bitwrap_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 8)
        return 0;
    {
        std::ofstream out(g_folder + "/input.img", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    Image image(sketch_native_image_from_file("input.img", g_path));
    if (!image || static_cast<long long>(image->width) * image->height > 1 << 20)
        return 0;
    const uint8_t *p = data + size - 8;
    const long dw = 1 + p[0] % 96, dh = 1 + p[1] % 96, flags = p[2] & 15;
    const auto dx = static_cast<int8_t>(p[3]), dy = static_cast<int8_t>(p[4]);
    const auto sx = static_cast<int8_t>(p[5]), sy = static_cast<int8_t>(p[6]);
    const t_bitwrap_filter filter = kFilters[p[7] % 7];
    const float alpha = static_cast<float>(p[7]) / 200.0f;

    Image dst(sketch_native_image_new(dw, dh));
    t_bitwrap from{}, to{};
    sketch_native_image_to_bitwrap(image.get(), &from);
    sketch_native_image_to_bitwrap(dst.get(), &to);
    EXPECT_EQ(bitwrap_interp(&from, &to, filter, 0), 0);
    EXPECT_EQ(sketch_native_image_copypixels(dst.get(), image.get(), flags, dx, dy, dw / 2, dh / 2, sx, sy, 0, 0, alpha), 0);

    Image separate = copyOf(image.get());
    EXPECT_EQ(sketch_native_image_copypixels(image.get(), image.get(), flags, dx, dy, 0, 0, sx, sy, dw, dh, alpha), 0);
    Image expected = copyOf(separate.get());
    EXPECT_EQ(sketch_native_image_copypixels(expected.get(), separate.get(), flags, dx, dy, 0, 0, sx, sy, dw, dh, alpha), 0);
    EXPECT_TRUE(sameRows(image.get(), expected.get())) << "a copy within one image reads its source first";
    return 0;
}
