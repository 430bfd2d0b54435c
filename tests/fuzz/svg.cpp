/* Any bytes as SVG text: read, sized, drawn into 64 by 64 and recoloured with two colours,
   the copy drawn too. Nothing may crash, hang or leak; a size is never negative or NaN. */
#include <juce_events/juce_events.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzzcheck.h"
#include "graphics/jsvg.h"

namespace {

void drawInto64(t_jsvg *svg)
{
    t_jsurface *s = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 64, 64);
    t_jgraphics *g = jgraphics_create(s);
    t_rect r{0, 0, 64, 64};
    jgraphics_draw_jsvg(g, svg, &r, 0, 0.75);
    jsvg_render(svg, g);
    jgraphics_destroy(g);
    jgraphics_surface_destroy(s);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    zovfuzz::abortOnFailedChecks();
    // Vector images are made and deleted under the message-manager lock, this thread's.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    zov::graphics::installSvgImageHooks();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    t_jsvg *svg = jsvg_create_from_xmlstring(text.c_str());
    if (!svg)
        return 0;
    double w = -1, h = -1;
    jsvg_get_size(svg, &w, &h);
    EXPECT_TRUE(std::isfinite(w) && std::isfinite(h));
    drawInto64(svg);
    t_jsvg_remap *remap = jsvg_remap_create(svg);
    const t_jrgba black{0, 0, 0, 1}, red{1, 0, 0, 1}, blue{0, 0, 1, 1}, clear{0, 0, 0, 0};
    jsvg_remap_addcolor(remap, &black, &red);
    jsvg_remap_addcolor(remap, &blue, &clear);
    t_jsvg *copy = nullptr;
    jsvg_remap_perform(remap, &copy);
    drawInto64(copy);
    jsvg_destroy(copy);
    jsvg_remap_destroy(remap);
    jsvg_destroy(svg);
    return 0;
}
