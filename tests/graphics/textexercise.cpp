/*
 * Turns a string of bytes into the parameters of a text layout and runs them through the font,
 * layout and drawing calls. exerciseText reads eight header bytes, maps most of them through
 * valueOf and familyOf, and takes the rest as the text; layOutAndDraw does the work and can also
 * be called with chosen parameters. The glyph count read from the new layout sets the bounds for
 * the later checks. Font and layout are created first and destroyed last, after the canvas they
 * were drawn into is gone.
 */
#include "textexercise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "graphics/jgraphics.h"
#include "graphicstest.h"

namespace zovtest {

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kValues[] = {0, -1, 12, 0.5, 300, 1e300, -1e300, kInf, -kInf, std::nan(""), 64, 1e-9, 10000, 3};

// The byte wraps around the 14 values, so each byte is valid: 14 gives 0 again, and 255 gives
// index 3, which is 0.5.
double valueOf(uint8_t b) { return kValues[b % (sizeof kValues / sizeof *kValues)]; }

std::string familyOf(uint8_t b)
{
    switch (b % 6) {
    case 0:
        return "Arial";
    case 1:
        return "";
    case 2:
        return std::string(10 * 1024, 'F');
    case 3:
        return "no such family \xff";
    case 4:
        return "DejaVu Sans";
    default:
        return "Lato";
    }
}

} // namespace

long layOutAndDraw(const std::string &text, const std::string &family, double size, double x, double y,
                   double width, double height, long justification, long flags)
{
    t_jfont *font = jfont_create(family.c_str(), 0, 0, size);
    t_jtextlayout *tl = jtextlayout_create();
    jtextlayout_set(tl, text.c_str(), font, x, y, width, height, justification, flags);
    const long count = static_cast<long>(jtextlayout_getnumchars(tl));
    EXPECT_LE(count, static_cast<long>(text.size()) + 3); // the ellipsis may add dots
    double w = 0, h = 0;
    t_atom_long lines = 0;
    // The start is half the glyph count, so it stays inside a layout that is not empty: one glyph
    // gives start 0.
    jtextlayout_measuretext(tl, count / 2, -1, 1, &w, &h, &lines);
    EXPECT_GE(lines, count > 0 ? 1 : 0);
    EXPECT_LE(lines, count);
    t_rect r{};
    t_atom_long c = 0;
    // With no glyphs the four indices become -1, 0, -1 and 0, and each must be refused with -1.
    for (t_atom_long i : {t_atom_long{-1}, t_atom_long{0}, t_atom_long{count - 1}, t_atom_long{count}}) {
        const bool inside = i >= 0 && i < count;
        EXPECT_EQ(jtextlayout_getcharbox(tl, i, &r), inside ? 0 : -1);
        EXPECT_EQ(jtextlayout_getchar(tl, i, &c), inside ? 0 : -1);
    }
    {
        Canvas canvas(64, 64);
        jtextlayout_draw(tl, canvas.g);
        jgraphics_select_jfont(canvas.g, font);
        jgraphics_move_to(canvas.g, x, y);
        jgraphics_show_text(canvas.g, text.c_str());
        if (text.size() <= 4096) { // outlines of a megabyte of text take long to build
            jgraphics_text_path(canvas.g, text.c_str());
            jgraphics_fill(canvas.g);
        }
    }
    jfont_text_measuretext_wrapped(font, text.c_str(), width, flags & 1, &w, &h, &lines);
    jtextlayout_destroy(tl);
    jfont_destroy(font);
    return count;
}

void exerciseText(const uint8_t *data, size_t size)
{
    if (size < 8)
        return;
    const std::string family = familyOf(data[0]);
    const double fontSize = valueOf(data[1]);
    const double x = valueOf(data[2]), y = valueOf(data[3]);
    // A set high bit gives a plain width from 0 to 127 (0xB2 is 50), so that wrapping at ordinary
    // widths comes up often; otherwise the table decides.
    const double width = data[4] & 0x80 ? (data[4] & 0x7f) : valueOf(data[4]);
    const double height = valueOf(data[5]);
    // A high bit also fills bits 8 to 23, so 0x81 becomes 0xffff81 and justification bits above
    // the first byte are tried too.
    const long justification = data[6] | (data[6] & 0x80 ? 0xffff00 : 0);
    const long flags = data[7] & 3;
    std::string text(reinterpret_cast<const char *>(data + 8), size - 8);
    // The calls take C strings and stop at the first zero byte, so the text is cut there to keep
    // text.size() a true bound for the glyph count. Without a zero byte find gives npos and the
    // whole text stays.
    text = text.substr(0, text.find('\0'));
    layOutAndDraw(text, family, fontSize, x, y, width, height, justification, flags);
}

} // namespace zovtest
