/*
 * Draws a month as a grid of days and runs the menu of a marked day. Painting and pressing both
 * get a cell's day from calendargrid_getstate, which works out the month's layout and asks the
 * model about days inside it. Painting also stores the arrows' rectangles and whether each is
 * enabled, and a mouse release tests against those, so the arrows respond only after a paint. A
 * press on a marked day gets a menu from the model, shows it through the seams and hands back the
 * choice; the release after it clears the highlight.
 */
#include "toolkit/boxes/calendargrid.h"

#include <cstddef>
#include <cstdio>
#include <new>

#include "box/boxaccessors.h"
#include "box/style.h"
#include "data/dictionaryattributes.h"
#include "graphics/jfont.h"
#include "kernel/symbols.h"
#include "toolkit/boxes/boxmaking.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "toolkit/boxes/calendargridseams.h"
#include "view/patcherview.h"

namespace zov::toolkitboxes {

namespace {

void systemToday(t_datetime *date) { systime_datetime(date); }

// JUCE's showMenu runs a modal loop and returns only when the menu closes, so other events are
// handled meanwhile; calendargrid_mousedown therefore checks afterwards that its box still exists.
int showPopup(juce::PopupMenu &menu, juce::Rectangle<int> below)
{
    return menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(below));
}

CalendarGridSeams g_seams{&systemToday, &showPopup};

} // namespace

void setCalendarGridSeams(const CalendarGridSeams &seams)
{
    if (seams.today)
        g_seams.today = seams.today;
    if (seams.showMenu)
        g_seams.showMenu = seams.showMenu;
}

const CalendarGridSeams &calendarGridSeams()
{
    return g_seams;
}

} // namespace zov::toolkitboxes

using zov::toolkitboxes::calendarGridSeams;

namespace {

t_class *g_calendargrid = nullptr;
constexpr double kTitleWidth = 105.0;

void today(t_datetime *date)
{
    *date = {};
    calendarGridSeams().today(date);
}

bool leap(t_atom_long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

t_atom_long monthLength(t_atom_long y, t_atom_long m)
{
    static const t_atom_long lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : lengths[(m - 1) % 12];
}

/* Sakamoto's weekday of a Gregorian date, 0 Sunday; years before 1 are taken modulo 400. */
t_atom_long weekday(t_atom_long y, t_atom_long m, t_atom_long d)
{
    static const t_atom_long shift[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // The calendar repeats every 400 years (146,097 days, exactly 20,871 weeks), so the weekday
    // survives the reduction. For 1 January 2009 y becomes 9, then 8, because January counts with
    // the year before: 8 + 2 - 0 + 0 + 0 + 1 = 11, and 11 % 7 = 4, a Thursday.
    y %= 400;
    if (y <= 0)
        y += 400;
    if (m < 3)
        y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + shift[m - 1] + d) % 7;
}

void previousMonth(t_atom_long &y, t_atom_long &m)
{
    if (--m < 1) {
        m = 12;
        --y;
    }
}

void nextMonth(t_atom_long &y, t_atom_long &m)
{
    if (++m > 12) {
        m = 1;
        ++y;
    }
}

struct Geometry {
    double w, h, cw, rh;
};

Geometry geometryIn(t_calendargrid *x, t_object *view)
{
    t_rect r{};
    jbox_get_rect_for_view(&x->c_box.b_ob, view, &r);
    return {r.width, r.height, r.width / 7, r.height / 7};
}

t_jrgba colour(t_calendargrid *x, const char *name)
{
    t_jrgba c{};
    object_attr_getjrgba(x, gensym(name), &c);
    return c;
}

void redraw(t_calendargrid *x) { jbox_redraw(&x->c_box); }

// Places the arrows on either side of the centred title and stores them for the release. With a
// width of 200, left is 47.5, so the arrows begin at x 25.5 and 166.5.
void drawArrows(t_calendargrid *x, t_jgraphics *g, const Geometry &geo, double th)
{
    const double left = (geo.w - kTitleWidth) / 2, top = (geo.rh - th) / 2;
    x->c_prevbutton = {left - 22, top + 3, 6, th - 6};
    x->c_nextbutton = {left + 119, top + 3, 6, th - 6};
    // In February 2009 the left arrow still works, in January 2009 it does not; the right one
    // stops at the limit month. The release ignores an arrow whose flag is off.
    x->c_prevenabled = x->c_year > 2008 && !(x->c_year == 2009 && x->c_month == 1);
    x->c_nextenabled = x->c_year < x->c_limityear || (x->c_year == x->c_limityear && x->c_month < x->c_limitmonth);
    const t_rect &p = x->c_prevbutton;
    jgraphics_move_to(g, p.x, p.y + p.height / 2);
    jgraphics_line_to(g, p.x + 6, p.y);
    jgraphics_line_to(g, p.x + 6, p.y + p.height);
    jgraphics_close_path(g);
    const double prevGrey = x->c_prevenabled ? 1.0 : 0.5;
    jgraphics_set_source_rgb(g, prevGrey, prevGrey, prevGrey);
    jgraphics_fill(g);
    const t_rect &n = x->c_nextbutton;
    jgraphics_move_to(g, n.x, n.y);
    jgraphics_line_to(g, n.x + 6, n.y + n.height / 2);
    jgraphics_line_to(g, n.x, n.y + n.height);
    jgraphics_close_path(g);
    const double nextGrey = x->c_nextenabled ? 1.0 : 0.5;
    jgraphics_set_source_rgb(g, nextGrey, nextGrey, nextGrey);
    jgraphics_fill(g);
}

const char *const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

/* The title row's gradient, its month and year, and its arrows. */
void drawTitle(t_calendargrid *x, t_jgraphics *g, const Geometry &geo, const char *font)
{
    const t_jrgba bg = colour(x, "bgcolor"), fg = colour(x, "color");
    t_jrgba top{}, bottom{};
    jgraphics_jrgba_brighter(&top, &bg, 0.1);
    jgraphics_jrgba_darker(&bottom, &fg, 0.1);
    t_jpattern *gradient = jgraphics_pattern_create_linear(0, 0, 0, geo.rh);
    jgraphics_pattern_add_color_stop_rgba(gradient, 0, top.red, top.green, top.blue, top.alpha);
    jgraphics_pattern_add_color_stop_rgba(gradient, 1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
    jgraphics_set_source(g, gradient);
    jgraphics_rectangle(g, 0, 0, geo.w, geo.rh);
    jgraphics_fill(g);
    jgraphics_pattern_destroy(gradient);

    t_jfont *large = jfont_create(font, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 14);
    char title[64];
    std::snprintf(title, sizeof title, "%s %lld", gensym_tr(kMonths[(x->c_month - 1) % 12])->s_name,
                  static_cast<long long>(x->c_year));
    t_jtextlayout *layout = jtextlayout_create();
    jtextlayout_set(layout, title, large, 0, 0, geo.w, geo.rh, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, 1);
    const t_jrgba white{1, 1, 1, 1};
    jtextlayout_settextcolor(layout, &white);
    jtextlayout_draw(layout, g);
    double tw = 0, th = 0;
    t_atom_long lines = 0;
    jtextlayout_measuretext(layout, 0, -1, 1, &tw, &th, &lines);
    jtextlayout_destroy(layout);
    jfont_destroy(large);
    drawArrows(x, g, geo, th);
}

void drawCell(t_calendargrid *x, t_jgraphics *g, t_atom_long cell, const Geometry &geo, t_jfont *plain, t_jfont *bold,
              t_jrgba &fill)
{
    // The day rows start below the title row, hence the added geo.rh: cell 10 is column 3 of the
    // second day row, at x 3 * cw and y 2 * rh.
    const double s = geo.cw, cx = static_cast<double>(cell % 7) * geo.cw,
                 cy = static_cast<double>(cell / 7) * geo.rh + geo.rh;
    t_atom_long day = 0, state = 0, isToday = 0, inMonth = 0;
    calendargrid_getstate(x, cell, &day, &state, &isToday, &inMonth);
    const t_jrgba text = inMonth ? t_jrgba{1, 1, 1, 1} : t_jrgba{0.5, 0.5, 0.5, 1};
    /* Other states keep the fill of the cells before, as marked days always did. */
    if (cell == x->c_pressed)
        jcolor_getcolor(gensym("inspector_selectedrow"), &fill, nullptr);
    else if (state == 2)
        fill = colour(x, "elementcolor");
    else if (state == 1)
        fill = colour(x, "color");
    char number[24];
    std::snprintf(number, sizeof number, "%lld", static_cast<long long>(day));
    t_jtextlayout *layout = jtextlayout_create();
    jtextlayout_set(layout, number, state ? bold : plain, cx, cy, s, s, JGRAPHICS_TEXT_JUSTIFICATION_CENTERED, 1);
    jtextlayout_settextcolor(layout, &text);
    // Only a day with a state gets a filled square and a small triangle pointing down. The number
    // is drawn after them, or the fill would cover it.
    if (state) {
        jgraphics_set_source_jrgba(g, &fill);
        jgraphics_rectangle(g, cx + 0.5, cy + 0.5, s - 1, s - 1);
        jgraphics_fill(g);
        jgraphics_move_to(g, cx + 0.4 * s, cy + 0.75 * s);
        jgraphics_line_to(g, cx + 0.6 * s, cy + 0.75 * s);
        jgraphics_line_to(g, cx + 0.5 * s, cy + 0.85 * s);
        jgraphics_close_path(g);
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_fill(g);
    }
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    if (isToday) {
        jgraphics_set_source_rgba(g, 1, 1, 1, 1);
        jgraphics_set_line_width(g, 2);
        jgraphics_rectangle(g, cx + 1, cy + 1, s - 2, s - 2);
        jgraphics_stroke(g);
    }
}

void calendargrid_paint(t_calendargrid *x, t_object *view)
{
    t_jgraphics *g = patcherview_get_jgraphics(view);
    if (!g)
        return;
    const Geometry geo = geometryIn(x, view);
    t_jrgba fill = colour(x, "bgcolor");
    jgraphics_set_source_jrgba(g, &fill);
    jgraphics_rectangle_fill_fast(g, 0, 0, geo.w, geo.h);

    for (int k = 0; k < 7; ++k) {
        jgraphics_move_to(g, k * geo.cw, geo.rh);
        jgraphics_line_to(g, k * geo.cw, geo.h);
        jgraphics_move_to(g, 0, k * geo.rh);
        jgraphics_line_to(g, geo.w, k * geo.rh);
    }
    jgraphics_set_source_rgb(g, 1, 1, 1);
    jgraphics_set_line_width(g, 1);
    jgraphics_stroke(g);

    t_symbol *fontname = jbox_get_fontname(&x->c_box.b_ob);
    const char *font = fontname && fontname->s_name[0] ? fontname->s_name : "Arial";
    drawTitle(x, g, geo, font);
    t_jfont *plain = jfont_create(font, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, 12);
    t_jfont *bold = jfont_create(font, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, 12);
    for (t_atom_long cell = 0; cell < 42; ++cell)
        drawCell(x, g, cell, geo, plain, bold, fill);
    jfont_destroy(bold);
    jfont_destroy(plain);
}

// Handles days only; a press on the title row ends here without effect, as the arrows wait for the
// release.
void calendargrid_mousedown(t_calendargrid *x, t_object *view, t_pt pt, long)
{
    t_rect r{};
    jbox_get_rect_for_view(&x->c_box.b_ob, view, &r);
    const Geometry geo{r.width, r.height, r.width / 7, r.height / 7};
    // The cast below cuts towards zero, so without the sign test a point just left of the box
    // would land in column 0. The size test keeps the divisions from dividing by zero.
    if (geo.cw <= 0 || geo.rh <= 0 || pt.x < 0 || pt.y < 0)
        return;
    const auto row = static_cast<t_atom_long>(pt.y / geo.rh), col = static_cast<t_atom_long>(pt.x / geo.cw);
    // Row 0 is the title, and a point on the right or bottom edge gives 7, outside the grid. With
    // cells of 30 by 30 the point (95, 70) is in row 2, column 3, which is cell 10.
    if (row < 1 || row > 6 || col > 6)
        return;
    const t_atom_long cell = (row - 1) * 7 + col;
    t_atom_long day = 0, state = 0, isToday = 0, inMonth = 0;
    calendargrid_getstate(x, cell, &day, &state, &isToday, &inMonth);
    if (!state || !inMonth || !x->c_model)
        return;
    // The model can free the box while it answers, and so can anything that runs while the menu is
    // open; this weak pointer shows it without touching x.
    std::weak_ptr<char> alive = x->c_alive;
    t_calendardate date{static_cast<int32_t>(x->c_year), static_cast<int32_t>(x->c_month), static_cast<int32_t>(day)};
    void *slot = nullptr;
    object_method(x->c_model, gensym("calendarmenu"), &date, &slot);
    // The grid owns the menu from here. It is wrapped before the test that follows, so it is
    // deleted even when the box has been freed.
    std::unique_ptr<juce::PopupMenu> menu(static_cast<juce::PopupMenu *>(slot));
    if (alive.expired() || !menu)
        return;
    long sx = 0, sy = 0;
    patcherview_canvas_to_screen(view, r.x, r.y, &sx, &sy);
    const juce::Rectangle<int> below(static_cast<int>(sx + col * geo.cw), static_cast<int>(sy + row * geo.rh),
                                     static_cast<int>(geo.cw), static_cast<int>(geo.rh));
    // Set and redrawn before the menu opens, so that the cell shows as selected while the call
    // below waits.
    x->c_pressed = cell;
    redraw(x);
    const int chosen = calendarGridSeams().showMenu(*menu, below);
    if (alive.expired())
        return;
    // A dismissed menu is not reported. The id travels as a pointer-sized integer, and x is tested
    // again after the call because it is written to below.
    if (chosen != 0 && x->c_model) {
        object_method(x->c_model, gensym("menuresult"), reinterpret_cast<void *>(static_cast<t_atom_long>(chosen)));
        if (alive.expired())
            return;
    }
    // No redraw here: c_menushown makes the coming release redraw the grid without the highlight.
    x->c_pressed = -1;
    x->c_menushown = 1;
}

// Widens the rectangle by 4 on every side, which turns an arrow 6 wide into a target 14 wide.
bool within(t_pt pt, const t_rect &r)
{
    return jgraphics_ptinrect(pt, t_rect{r.x - 4, r.y - 4, r.width + 8, r.height + 8}) != 0;
}

// Uses the flags and rectangles of the last paint. The arrows' left edges are 141 apart, so one
// point cannot hit both; after a step back the second test still runs and clears a pending
// c_menushown.
void calendargrid_mouseup(t_calendargrid *x, t_object *, t_pt pt, long)
{
    if (x->c_prevenabled && within(pt, x->c_prevbutton)) {
        previousMonth(x->c_year, x->c_month);
        redraw(x);
    }
    if (x->c_nextenabled && within(pt, x->c_nextbutton)) {
        nextMonth(x->c_year, x->c_month);
        redraw(x);
    } else if (x->c_menushown) {
        x->c_menushown = 0;
        redraw(x);
    }
}

t_zov_err calendargrid_notify(t_calendargrid *, t_symbol *, t_symbol *, void *, void *) { return ZOV_ERR_NONE; }

void *calendargrid_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = nullptr;
    auto *x = reinterpret_cast<t_calendargrid *>(zov::toolkitboxes::newWidgetBox(g_calendargrid, argc, argv, &d));
    if (!x)
        return nullptr;
    // object_alloc runs no C++ constructor, so the shared pointer is built in place;
    // calendargrid_free destroys it by hand.
    new (&x->c_alive) std::shared_ptr<char>(std::make_shared<char>(1));
    t_datetime now{};
    today(&now);
    // The month of creation is both the one shown and the last that can be reached; the limit
    // stays put however long the box lives.
    x->c_year = x->c_limityear = now.year;
    x->c_month = x->c_limitmonth = now.month;
    x->c_firstweekday = static_cast<char>(sysdateformat_getfirstweekday());
    x->c_pressed = -1;
    x->c_menushown = 0;
    attr_dictionary_process(x, d);
    jbox_ready(&x->c_box);
    return x;
}

// c_alive is the only owner of its count, so destroying it expires the weak pointer that a waiting
// calendargrid_mousedown holds.
void calendargrid_free(t_calendargrid *x)
{
    x->c_alive.~shared_ptr();
    jbox_free(&x->c_box);
}

void addColour(t_class *c, const char *name, std::size_t offset, const char *label)
{
    class_addattr(c, attr_offset_array_new(name, gensym("float64"), 4, 0, nullptr,
                                           zov::asMethod(&jgraphics_attr_setrgba), 0, static_cast<long>(offset)));
    class_attr_addattr_parse(c, name, "paint", gensym("long"), 0, "1");
    class_attr_addattr_parse(c, name, "style", gensym("symbol"), 0, "rgba");
    class_attr_addattr_format(c, name, "label", gensym("symbol"), 0, "s", gensym_tr(label));
    class_attr_setstyle(c, name);
}

} // namespace

// A month outside 1 to 12 is read as January, which keeps the index into weekday's table in range.
// The month before January is December of the year before. Each output may be null.
void calendargrid_firstdayofmonth(t_atom_long year, t_atom_long month, t_atom_long *firstweekday,
                                  t_atom_long *previouslength, t_atom_long *length)
{
    if (month < 1 || month > 12)
        month = 1;
    t_atom_long py = year, pm = month;
    previousMonth(py, pm);
    if (firstweekday)
        *firstweekday = weekday(year, month, 1);
    if (previouslength)
        *previouslength = monthLength(py, pm);
    if (length)
        *length = monthLength(year, month);
}

// f is the number of cells taken by the month before. January 2009 begins on a Thursday, so f is
// 4, or 3 when weeks begin on Monday. Then cell 0 is 31 - 3 + 0 + 1 = 29 December, cell 3 is 1
// January, and cell 34 is 34 - 3 - 31 + 1 = 1 February.
void calendargrid_getstate(t_calendargrid *x, t_atom_long cell, t_atom_long *day, t_atom_long *state,
                           t_atom_long *istoday, t_atom_long *inmonth)
{
    t_atom_long f = 0, before = 0, length = 0;
    calendargrid_firstdayofmonth(x->c_year, x->c_month, &f, &before, &length);
    if (x->c_firstweekday == 2)
        f = f == 0 ? 6 : f - 1;
    t_atom_long y = x->c_year, m = x->c_month, d = 0;
    bool in = false;
    if (cell < f) {
        d = before - f + cell + 1;
        previousMonth(y, m);
    } else if (cell - f < length) {
        d = cell - f + 1;
        in = true;
    } else {
        d = cell - f - length + 1;
        nextMonth(y, m);
    }
    // y and m have moved with the cell, so today is also recognised in the cells of a neighbouring
    // month.
    t_datetime now{};
    today(&now);
    t_atom_long s = 0;
    // The model writes its answer through the last argument; s stays 0 when there is no model.
    if (in && x->c_model)
        object_method(x->c_model, gensym("getdaystate"), reinterpret_cast<void *>(x->c_year),
                      reinterpret_cast<void *>(x->c_month), reinterpret_cast<void *>(d), &s);
    if (day)
        *day = d;
    if (state)
        *state = s;
    if (istoday)
        *istoday = now.year == y && now.month == m && now.day == d;
    if (inmonth)
        *inmonth = in;
}

// The class pointer doubles as the sign that the class is registered, so a later call does
// nothing. calendargrid_new allocates from it.
void calendargrid_initclass(void)
{
    if (g_calendargrid)
        return;
    t_class *c = zov::toolkitboxes::newWidgetClass("calendargrid", zov::asMethod(&calendargrid_new),
                                                   zov::asMethod(&calendargrid_free), sizeof(t_calendargrid),
                                                   JBOX_FONTATTR);
    if (!c)
        return;
    class_addmethod(c, zov::asMethod(&calendargrid_paint), "paint", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&calendargrid_mousedown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&calendargrid_mouseup), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&calendargrid_notify), "notify", ATOM_NOTCALLABLE, 0);
    addColour(c, "color", offsetof(t_calendargrid, c_color), "Event 1 Color");
    addColour(c, "elementcolor", offsetof(t_calendargrid, c_elementcolor), "Event 2 Color");
    addColour(c, "bgcolor", offsetof(t_calendargrid, c_bgcolor), "Background Color");
    class_addattr(c, attr_offset_new("model", gensym("object"), 0, nullptr, nullptr,
                                     static_cast<long>(offsetof(t_calendargrid, c_model))));
    class_attr_addattr_parse(c, "patching_rect", "default", gensym("atom"), 0, "0. 0. 200. 200.");
    class_register(gensym("box"), c);
    g_calendargrid = c;
}
