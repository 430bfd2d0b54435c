/* A 1,280 x 1,024 frame of 1,000 box-like figures: a rounded rectangle with a vertical
   gradient, a 1 px outline, four inlet rectangles and a dashed line. Drawn through the drawing
   interface (a context per box over the frame's Graphics, as component paint makes them),
   with the same figures built and drawn on the toolkit's Graphics directly (corner arcs of the
   toolkit, as the interface's rounded rectangle has them), and with cairo (its own arcs). Each
   clears the frame first; the time per box is the counter "box". */
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <juce_graphics/juce_graphics.h>

#include "graphics/jgraphics.h"

namespace {

// 1,000 boxes in 20 columns make 50 rows. In cells of 64 x 20 they fill the frame's whole width
// (20 * 64 = 1,280) and 1,000 of its 1,024 rows, so every box is drawn inside the image.
constexpr int kWidth = 1280, kHeight = 1024, kBoxes = 1000, kColumns = 20;
constexpr double kBoxWidth = 56, kBoxHeight = 16;
constexpr double kDashes[2] = {3, 2};

// Left edge of box i's figure, centred in its 64-wide cell: 4 + 56 + 4. Box 45 is in column 5 and
// row 2, so it lies at x 5 * 64 + 4 = 324 and y 2 * 20 + 2 = 42. Both are whole numbers, so the
// figures keep the same pixel alignment in every cell.
double boxX(int i) { return (i % kColumns) * 64.0 + 4; }
double boxY(int i) { return (i / kColumns) * 20.0 + 2; }

// Called after the timing loop, when iterations() is the full count. The rate would be boxes per
// second; kInvert turns it into seconds per box, so a frame of 20 ms reports 20 microseconds.
void perBox(benchmark::State &state)
{
    state.counters["box"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBoxes,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ours(benchmark::State &state)
{
    juce::Image frame(juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g(frame);
    for (auto _ : state) {
        g.fillAll(juce::Colours::white);
        for (int i = 0; i < kBoxes; ++i) {
            const double w = kBoxWidth, h = kBoxHeight;
            // The translation puts the box's own origin at its cell, so all the coordinates below,
            // the gradient's included, run from 0 to w and 0 to h.
            t_jgraphics *ctx = jgraphics_create_internal(
                g, juce::AffineTransform::translation(static_cast<float>(boxX(i)), static_cast<float>(boxY(i))), w, h);
            t_jpattern *gradient = jgraphics_pattern_create_linear(0, 0, 0, h);
            jgraphics_pattern_add_color_stop_rgba(gradient, 0, 0.9, 0.9, 0.9, 1);
            jgraphics_pattern_add_color_stop_rgba(gradient, 1, 0.6, 0.6, 0.7, 1);
            jgraphics_set_source(ctx, gradient);
            // The half-pixel inset lets the 1 px outline, centred on the path, cover whole pixels:
            // the left side at 0.5 covers 0 to 1. The corner size of 8 is a diameter, the
            // counterpart of the radius 4 in the cairo version.
            jgraphics_rectangle_rounded(ctx, 0.5, 0.5, w - 1, h - 1, 8, 8);
            // Keeps the path, so that the stroke below outlines the same shape without building it
            // again.
            jgraphics_fill_preserve(ctx);
            jgraphics_set_source_rgba(ctx, 0.3, 0.3, 0.3, 1);
            jgraphics_set_line_width(ctx, 1);
            jgraphics_stroke(ctx);
            for (int inlet = 0; inlet < 4; ++inlet)
                jgraphics_rectangle_fill_fast(ctx, 4 + inlet * 14, 0, 7, 2);
            // Set only after the outline is stroked, which must stay solid. The next box gets a
            // fresh context, so the dashes do not carry over.
            jgraphics_set_dash(ctx, const_cast<double *>(kDashes), 2, 0);
            jgraphics_move_to(ctx, 4, h - 4);
            jgraphics_line_to(ctx, w - 4, h - 4);
            jgraphics_stroke(ctx);
            jgraphics_pattern_destroy(gradient);
            jgraphics_destroy(ctx);
        }
        benchmark::DoNotOptimize(frame.getPixelAt(10, 10));
    }
    perBox(state);
}

/* The rounded rectangle as the drawing interface builds it: corner arcs of the toolkit. */
juce::Path roundedBox(float x, float y, float w, float h, float corner)
{
    // addArc takes the box of the whole ellipse, so corner is a diameter and each straight side
    // ends corner / 2 before the edge. Its angles run clockwise from the top: 1.5 pi is the left
    // and 2 pi the top, which makes the first arc the top left corner. Each arc continues the
    // sub-path, giving one closed outline.
    constexpr float pi = juce::MathConstants<float>::pi;
    juce::Path p;
    p.startNewSubPath(x, y + corner / 2);
    p.addArc(x, y, corner, corner, 1.5f * pi, 2 * pi);
    p.lineTo(x + w - corner / 2, y);
    p.addArc(x + w - corner, y, corner, corner, 0, pi / 2);
    p.lineTo(x + w, y + h - corner / 2);
    p.addArc(x + w - corner, y + h - corner, corner, corner, pi / 2, pi);
    p.lineTo(x + corner / 2, y + h);
    p.addArc(x, y + h - corner, corner, corner, pi, 1.5f * pi);
    p.closeSubPath();
    return p;
}

void toolkit(benchmark::State &state)
{
    juce::Image frame(juce::Image::ARGB, kWidth, kHeight, true);
    juce::Graphics g(frame);
    const float dashes[2] = {3, 2};
    for (auto _ : state) {
        g.fillAll(juce::Colours::white);
        for (int i = 0; i < kBoxes; ++i) {
            const float x = static_cast<float>(boxX(i)), y = static_cast<float>(boxY(i));
            const float w = static_cast<float>(kBoxWidth), h = static_cast<float>(kBoxHeight);
            // No transform is set here, so the gradient's ends are given in frame coordinates,
            // from the box's top y to its bottom y + h.
            g.setGradientFill(juce::ColourGradient(juce::Colour::fromFloatRGBA(0.9f, 0.9f, 0.9f, 1), x, y,
                                                   juce::Colour::fromFloatRGBA(0.6f, 0.6f, 0.7f, 1), x, y + h, false));
            const juce::Path box = roundedBox(x + 0.5f, y + 0.5f, w - 1, h - 1, 8.0f);
            g.fillPath(box);
            g.setColour(juce::Colour::fromFloatRGBA(0.3f, 0.3f, 0.3f, 1));
            g.strokePath(box, juce::PathStrokeType(1.0f));
            for (int inlet = 0; inlet < 4; ++inlet)
                g.fillRect(juce::Rectangle<int>(static_cast<int>(x) + 4 + inlet * 14, static_cast<int>(y), 7, 2));
            juce::Path line, dashed;
            line.startNewSubPath(x + 4, y + h - 4);
            line.lineTo(x + w - 4, y + h - 4);
            // The dashed result is itself the outline of the 1 px dashes, 3 on and 2 off, so it is
            // filled rather than stroked.
            juce::PathStrokeType(1.0f).createDashedStroke(dashed, line, dashes, 2);
            g.fillPath(dashed);
        }
        benchmark::DoNotOptimize(frame.getPixelAt(10, 10));
    }
    perBox(state);
}

// Here r is a true radius. Angles start at the positive x axis and grow towards positive y, which
// is downwards, so -pi / 2 to 0 is the top right corner. cairo_arc draws the straight sides
// itself, by joining the current point to the start of each arc.
void roundedRectangle(cairo_t *cr, double x, double y, double w, double h, double r)
{
    const double pi = 3.14159265358979323846;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void cairo(benchmark::State &state)
{
    cairo_surface_t *frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t *cr = cairo_create(frame);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        for (int i = 0; i < kBoxes; ++i) {
            const double w = kBoxWidth, h = kBoxHeight;
            // The matching restore undoes the translation and the dashes. Without it the offsets
            // would add up from box to box, and the next outline would be dashed.
            cairo_save(cr);
            cairo_translate(cr, boxX(i), boxY(i));
            cairo_pattern_t *gradient = cairo_pattern_create_linear(0, 0, 0, h);
            cairo_pattern_add_color_stop_rgba(gradient, 0, 0.9, 0.9, 0.9, 1);
            cairo_pattern_add_color_stop_rgba(gradient, 1, 0.6, 0.6, 0.7, 1);
            cairo_set_source(cr, gradient);
            roundedRectangle(cr, 0.5, 0.5, w - 1, h - 1, 4);
            cairo_fill_preserve(cr);
            cairo_set_source_rgba(cr, 0.3, 0.3, 0.3, 1);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            // The four rectangles gather in one path and are filled together by the single
            // cairo_fill after the loop, in the outline's grey.
            for (int inlet = 0; inlet < 4; ++inlet)
                cairo_rectangle(cr, 4 + inlet * 14, 0, 7, 2);
            cairo_fill(cr);
            cairo_set_dash(cr, kDashes, 2, 0);
            cairo_move_to(cr, 4, h - 4);
            cairo_line_to(cr, w - 4, h - 4);
            cairo_stroke(cr);
            cairo_pattern_destroy(gradient);
            cairo_restore(cr);
        }
        // Cairo requires a flush before the surface's pixels are read directly, as the next line
        // does.
        cairo_surface_flush(frame);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(frame)[0]);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(frame);
    perBox(state);
}

} // namespace

BENCHMARK(ours)->Name("frame/jgraphics")->Unit(benchmark::kMillisecond);
BENCHMARK(toolkit)->Name("frame/juce")->Unit(benchmark::kMillisecond);
BENCHMARK(cairo)->Name("frame/cairo")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
