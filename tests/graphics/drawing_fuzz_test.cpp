/* Seeded runs of the drawing sequences the fuzz target "drawing" explores, and the deep and
   degenerate cases named for scripts and files. */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "drawingsequence.h"
#include "graphicstest.h"

namespace {

TEST(DrawingFuzz, RandomSequencesReturnAndLeaveTheContextWhole)
{
    // The fixed seed gives the same bytes on each run of the test, so the run number in a failure
    // message leads back to the same input. Lengths go from 64 to 1563 bytes.
    std::mt19937 rng(46);
    for (int run = 0; run < 300; ++run) {
        std::vector<uint8_t> bytes(64 + rng() % 1500);
        for (uint8_t &b : bytes)
            b = static_cast<uint8_t>(rng());
        zovtest::exerciseDrawing(bytes.data(), bytes.size());
        if (HasFailure())
            FAIL() << "run " << run;
    }
}

TEST(DrawingFuzz, TenThousandNestedSavesUnwind)
{
    zovtest::Canvas canvas(16, 16);
    for (int i = 0; i < 10000; ++i) {
        jgraphics_save(canvas.g);
        jgraphics_translate(canvas.g, 0.001, 0);
        jgraphics_clip(canvas.g, 0, 0, 16, 16);
    }
    jgraphics_set_source_rgba(canvas.g, 1, 0, 0, 1);
    jgraphics_rectangle(canvas.g, 0, 0, 4, 4);
    jgraphics_fill(canvas.g);
    // One restore more than there were saves, so the surplus call must do no harm. The 10,000
    // translations of 0.001 add up to 10 units, which puts the 4-unit square at x 10 to 14; once
    // all are undone, x0 must be exactly 0 again.
    for (int i = 0; i < 10001; ++i)
        jgraphics_restore(canvas.g);
    t_jmatrix m;
    jgraphics_get_matrix(canvas.g, &m);
    EXPECT_EQ(m.x0, 0);
    EXPECT_EQ(canvas.alpha(10, 0), 255) << "drawn 10 units over";

    zovtest::Canvas deep(16, 16);
    for (int i = 0; i < 10000; ++i)
        jgraphics_save(deep.g); // destroyed with all of them saved
}

TEST(DrawingFuzz, ZeroScalesAndSingularMatricesFillNothing)
{
    // Its determinant is 1 * 4 - 2 * 2 = 0, so it flattens the plane onto a line and has no
    // inverse.
    const t_jmatrix singular{1, 2, 2, 4, 0, 0};
    for (int which = 0; which < 3; ++which) {
        zovtest::Canvas canvas(16, 16);
        if (which == 0)
            jgraphics_scale(canvas.g, 0, 0);
        else if (which == 1)
            jgraphics_set_matrix(canvas.g, &singular);
        else
            jgraphics_scale(canvas.g, 0, 1);
        jgraphics_rectangle(canvas.g, 0, 0, 10, 10);
        jgraphics_arc(canvas.g, 5, 5, 3, 0, 1);
        jgraphics_fill_preserve(canvas.g);
        EXPECT_TRUE(canvas.blank()) << which << ": the figures have no area";
        // From here nothing is compared: the stroke, the query and the relative line only have to
        // return under a matrix that can't be inverted.
        jgraphics_stroke(canvas.g); // along the line they collapse to
        double x = 0, y = 0;
        jgraphics_get_current_point(canvas.g, &x, &y);
        jgraphics_rel_line_to(canvas.g, 1, 1);
        jgraphics_stroke(canvas.g);
    }
}

} // namespace
