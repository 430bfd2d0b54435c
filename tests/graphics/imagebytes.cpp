/*
 * Puts one run of bytes through two surface loaders, first as raw file data and then as Base64
 * text, and checks what each gives. checkSurface tests each result and then destroys it, so no
 * surface outlives the call. Whether the raw bytes decoded decides what the Base64 path must
 * return: a picture, or the 512 x 512 placeholder.
 */
#include "imagebytes.h"

#include <gtest/gtest.h>

#include "data/base64.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"

namespace zovtest {

namespace {

void checkSurface(t_jsurface *s)
{
    if (!s)
        return;
    const int width = jgraphics_image_surface_get_width(s), height = jgraphics_image_surface_get_height(s);
    EXPECT_GE(width, 1);
    EXPECT_GE(height, 1);
    EXPECT_LE(width, 16384);
    EXPECT_LE(height, 16384);
    // Widened before multiplying, so a wrong size cannot overflow int. The area limit is stricter
    // than the sides: 16384 x 16384 is 2^28 pixels, four times what passes.
    EXPECT_LE(static_cast<long long>(width) * height, 1LL << 26);
    t_jrgba c{};
    for (int y : {0, height - 1})
        for (int x : {0, width - 1}) {
            jgraphics_image_surface_get_pixel(s, x, y, &c);
            EXPECT_TRUE(c.alpha >= 0 && c.alpha <= 1);
        }
    jgraphics_surface_destroy(s);
}

} // namespace

void exerciseImageBytes(const uint8_t *data, size_t size)
{
    t_jsurface *direct = jgraphics_image_surface_create_from_filedata(data, size);
    // Noted now, because checkSurface destroys the surface.
    const bool decoded = direct != nullptr;
    checkSurface(direct);

    char *text = nullptr;
    long length = 0;
    // Empty input ends here, after the raw loader has already been tried with it.
    if (size == 0 || b64_encode_nonl(reinterpret_cast<const char *>(data), static_cast<long>(size), &text, &length) != 0)
        return;
    t_jsurface *viaText = jgraphics_image_surface_create_from_base64(text, static_cast<unsigned long>(length - 1));
    sysmem_freeptr(text);
    ASSERT_NE(viaText, nullptr) << "an image, or the placeholder";
    if (!decoded) {
        EXPECT_EQ(jgraphics_image_surface_get_width(viaText), 512);
        EXPECT_EQ(jgraphics_image_surface_get_height(viaText), 512);
    }
    checkSurface(viaText);
}

} // namespace zovtest
