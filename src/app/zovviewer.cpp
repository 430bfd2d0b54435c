/* Rows reach these methods only from the data view, which lets a row go before the viewer
   frees it, so a row handed in is always alive.

   The viewer keeps every row the drain hands it, in posting order, and gives the data view
   the rows it shows (all, or all but posts while show-only-errors is on). A row's object is
   checked with the live-object registry before any use: rows outlive their objects. Cell
   texts are cut in the caller's copy only, at a UTF-8 boundary, so copying and saving read
   whole rows. */

#include "app/zovviewer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "app/consolewindow.h"
#include "app/preferences.h"
#include "graphics/jfont.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/sectionedtable.h"
#include "toolkit/fontresolve.h"
#include "view/patcherview.h"

using zov::asMethod;

namespace zov::app {

namespace {

// Null until zovviewer_initclass has registered the class. zovviewer_new calls that function
// before allocating, and a second call returns at once because this is set.
t_class *g_class = nullptr;

/* The fonts the message cells are drawn in, made again when the console font changes. */
t_jfont *g_regular = nullptr;
// Both fonts are file-wide, so every viewer draws with the same pair. They stay null until the
// first zovviewer_applyfont, and messagePaint draws nothing while either is null.
t_jfont *g_bold = nullptr;

using zov::sym;

// The fallback is stored before the lookup, so the colour has a defined value even if the lookup
// writes nothing.
void readColour(const char *name, t_jrgba *into, t_jrgba fallback)
{
    *into = fallback;
    jcolor_getcolor(sym(name), into, nullptr);
}

void readColours(t_zovviewer *x)
{
    readColour("inspector_background", &x->rowcolor1, {1.0, 1.0, 1.0, 1.0});
    readColour("refbar_stripe2", &x->rowcolor2, {0.95, 0.95, 0.95, 1.0});
    readColour("zovwindow_errorbackground", &x->errorbackground, {1.0, 0.8, 0.8, 1.0});
    readColour("zovwindow_warningtext", &x->warningtext, {0.6, 0.4, 0.0, 1.0});
    readColour("zovwindow_bugtext", &x->bugtext, {0.5, 0.0, 0.5, 1.0});
    readColour("zovwindow_selection_background", &x->selection, {0.75, 0.85, 1.0, 1.0});
    readColour("zovwindow_posttext", &x->posttext, {0.0, 0.0, 0.0, 1.0});
    readColour("zovwindow_postobject", &x->postobject, {0.35, 0.35, 0.35, 1.0});
    readColour("toolbar_enabled_on", &x->hovered, {0.2, 0.45, 0.9, 1.0});
    readColour("zovwindow_errortext", &x->errortext, {0.7, 0.0, 0.0, 1.0});
}

/* Out of the per-object counts; under rowslock. */
void uncount(t_zovviewer *x, const t_postrow *row)
{
    if (!row->p_object)
        return;
    // The map holds an entry only while the object has rows: the count drops by one per row and
    // the entry goes at 0. With three rows the count runs 3, 2, 1, then the entry is erased. A row
    // whose object was already forgotten has a null p_object and returned above.
    auto it = x->objects->find(row->p_object);
    if (it != x->objects->end() && --it->second <= 0)
        x->objects->erase(it);
}

/* Rows already out of the view: out of the counts, then freed. */
void freeRows(t_zovviewer *x, const std::vector<t_postrow *> &rows)
{
    {
        // The counts need the lock, the frees do not. std::mutex is not recursive, so freeing
        // after the lock is released means a free that ends up in zovviewer_objectgone cannot
        // block on it.
        std::lock_guard<std::mutex> guard(*x->rowslock);
        for (t_postrow *r : rows)
            uncount(x, r);
    }
    for (t_postrow *r : rows)
        freeobject(&r->p_ob);
}

void freeViewer(t_zovviewer *x)
{
    // The data view goes first, while its client and the rows it refers to still exist. The lock
    // and the object counts go last because freeRows uses both.
    if (x->dv)
        object_free(x->dv);
    x->dv = nullptr;
    if (x->rows) {
        std::vector<t_postrow *> rows;
        {
            // The list is emptied inside its own scope so that the lock is free again when
            // freeRows takes it. Another thread in zovviewer_objectgone then finds no rows to
            // walk.
            std::lock_guard<std::mutex> guard(*x->rowslock);
            rows.swap(*x->rows);
        }
        freeRows(x, rows);
        delete x->rows;
        x->rows = nullptr;
    }
    delete x->objects;
    x->objects = nullptr;
    delete x->rowslock;
    x->rowslock = nullptr;
}

// Kind 0 is a plain post. The flag is read through the pointer on each call, so a change by the
// console applies to the next rows taken, while rows already in the view need zovviewer_rebuild.
bool shown(const t_zovviewer *x, const t_postrow *row) { return !(*x->showonlyerrors && row->p_kind == 0); }

/* The name shown for a row's object, bounded like any cell. */
void getCellText(t_zovviewer *, t_symbol *column, t_postrow *row, char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    buffer[0] = '\0';
    if (!row)
        return;
    if (column == sym("object"))
        copyCellText(row->p_name ? row->p_name->s_name : "", buffer, size);
    else if (column == sym("message"))
        copyCellText(row->p_text ? row->p_text : "", buffer, size);
}

// Only the "order" column has a value. For other columns, a null row or a null value pointer,
// found stays 0 and the atom is left untouched.
void getCellValue(t_zovviewer *, t_symbol *column, t_postrow *row, long *found, t_atom *value)
{
    if (found)
        *found = 0;
    if (!row || column != sym("order") || !value)
        return;
    atom_setlong(value, row->p_order);
    if (found)
        *found = 1;
}

/* The background a row is painted on when the view paints it (the message cell paints its own). */
void getRowColor(t_zovviewer *x, t_postrow *row, long odd, t_jrgba *background)
{
    if (row && background)
        *background = zovviewer_getrowcolor(x, row, odd != 0, false).background;
}

std::string drawable(const char *text) { return zov::toolkit::validUtf8(text ? text : ""); }

/* One line of text at x in the cell, vertically centred; answers its width. */
double drawLine(t_jgraphics *g, const t_jrgba &background, const std::string &text, t_jfont *font, double x,
                double width, double height, const t_jrgba &colour)
{
    t_jtextlayout *layout = jtextlayout_withbgcolor(g, &background);
    if (!layout)
        return 0.0;
    // The layout box runs from x to the right edge of the cell. When a long name has already used
    // up the cell, its width is held at 0 instead of going negative.
    jtextlayout_set(layout, text.c_str(), font, x, 0.0, std::max(0.0, width - x), height,
                    JGRAPHICS_TEXT_JUSTIFICATION_LEFT | JGRAPHICS_TEXT_JUSTIFICATION_VCENTERED,
                    JGRAPHICS_TEXTLAYOUT_NOWRAP);
    jtextlayout_settextcolor(layout, &colour);
    double w = 0.0, h = 0.0;
    jtextlayout_measuretext(layout, 0, -1, 1, &w, &h, nullptr);
    jtextlayout_draw(layout, g);
    jtextlayout_destroy(layout);
    return w;
}

// Paints the background, then the object's name in bold, then the text directly after it. Both
// strings share one cell, so the measured width of the name sets where the text starts.
void messagePaint(t_zovviewer *x, t_object *view, t_symbol *, t_postrow *row, double width, double height, long selected,
                  long index)
{
    t_jgraphics *g = view ? patcherview_get_jgraphics(view) : nullptr;
    if (!g || !row || !g_regular || !g_bold)
        return;
    const RowColours c = zovviewer_getrowcolor(x, row, (index & 1) != 0, selected != 0);
    jgraphics_set_source_jrgba(g, &c.background);
    jgraphics_rectangle_fill_fast(g, 0, 0, width, height);
    // The left indent follows the font through the row height: a height of 24 gives 12 pixels.
    const double start = x->rowheight / 2.0;
    double nameWidth = 0.0;
    if (row->p_name && row->p_name->s_name[0]) {
        std::string name = row->p_name->s_name;
        name += "  \u2022  ";
        char bounded[1024];
        // The separator is appended before the cut, so a name too long for the 1023 usable bytes
        // loses the separator first and then its own tail.
        copyCellText(name.c_str(), bounded, sizeof bounded);
        nameWidth = drawLine(g, c.background, drawable(bounded), g_bold, start, width, height,
                             row == x->hover ? x->hovered : c.name);
    }
    // Kept for zovviewer_trackmouse, which compares the mouse position with it. It is set at each
    // paint, and a row without a name gets 0, so it cannot become the hovered row.
    row->p_namewidth = static_cast<t_atom_long>(std::ceil(nameWidth));
    drawLine(g, c.background, drawable(row->p_text), g_regular, start + nameWidth, width, height, c.text);
}

/* The whole text when it is wider than the cell less 4 pixels in the console font. */
void cellTooltip(t_zovviewer *, t_symbol *column, t_postrow *row, t_rect *cell, char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    // The buffer is emptied before the other checks, so an early return or a text that fits leaves
    // an empty tooltip.
    buffer[0] = '\0';
    if (!row || !cell || column != sym("message") || !g_regular)
        return;
    double width = 0.0, height = 0.0;
    jfont_text_measure(g_regular, drawable(row->p_text).c_str(), &width, &height);
    if (width > cell->width - 4.0)
        copyCellText(row->p_text, buffer, size);
}

void cellEnter(t_zovviewer *x, t_symbol *, t_postrow *row, double mousex, double)
{
    // Converting a double outside the range of long is undefined, so the position is clamped to
    // plus or minus 1e9, which fits even a 32-bit long. NaN and infinities become 0, which
    // zovviewer_trackmouse treats as off the name.
    zovviewer_trackmouse(x, row, std::isfinite(mousex) ? static_cast<long>(std::clamp(mousex, -1e9, 1e9)) : 0);
}

void cellExit(t_zovviewer *x, t_symbol *, t_postrow *row, double, double)
{
    // Only the row that is hovered now may clear the hover. If the mouse has already entered
    // another row's name, a late exit from the old row changes nothing.
    if (!row || row != x->hover)
        return;
    x->hover = nullptr;
    ++x->hoverredraws;
    jdataview_redrawcell(x->dv, sym("message"), row);
}

void doubleClick(t_zovviewer *, t_symbol *, t_postrow *row)
{
    if (row)
        jzovwindow_showpostrow(row);
}

t_object *dragReceiver(t_zovviewer *x) { return x->dropreceiver; }
t_object *rowObject(t_zovviewer *, t_postrow *row) { return row ? &row->p_ob : nullptr; }
void nothing(t_zovviewer *) {}

/* Rows the view deleted (the delete key, "clr"): out of the list, then freed. */
void deleteRows(t_zovviewer *x, long count, t_postrow **rows)
{
    if (count <= 0 || !rows)
        return;
    // The pointers are copied so they can be sorted. Each row in the list is then looked up by
    // binary search, which keeps deleting many rows from a long list to a single pass.
    std::vector<t_postrow *> gone(rows, rows + count);
    std::sort(gone.begin(), gone.end());
    {
        std::lock_guard<std::mutex> guard(*x->rowslock);
        auto &list = *x->rows;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](t_postrow *r) { return std::binary_search(gone.begin(), gone.end(), r); }),
                   list.end());
    }
    // The hover must be dropped before the rows are freed, or the next mouse move would redraw a
    // freed row.
    if (std::binary_search(gone.begin(), gone.end(), x->hover))
        x->hover = nullptr;
    freeRows(x, gone);
}

// Hands rows to the view in blocks of at most 128 and scrolls to the last row of each block. For
// 300 rows the blocks are 128, 128 and 44, and the rows shown are at 127, 255 and 299. An empty
// batch makes no calls.
void addRows(t_zovviewer *x, std::vector<t_postrow *> &batch)
{
    for (std::size_t at = 0; at < batch.size(); at += 128) {
        const long n = static_cast<long>(std::min<std::size_t>(128, batch.size() - at));
        jdataview_addrows(x->dv, n, reinterpret_cast<t_rowref *>(batch.data() + at));
        jdataview_showrow(x->dv, batch[at + static_cast<std::size_t>(n) - 1]);
    }
}

void addMessage(t_class *c, method m, const char *name) { class_addmethod(c, m, name, ATOM_NOTCALLABLE, 0); }

// Builds the view and its three columns. The message names given to the columns here must match
// methods registered in zovviewer_initclass, since the view reaches the viewer through those
// names.
t_object *makeDataView(t_zovviewer *x)
{
    t_object *dv = jdataview_new();
    jdataview_setclient(dv, &x->ob);
    jdataview_setselectcolor(dv, &x->selection);
    jdataview_setdragenabled(dv, 0);
    jdataview_setmultiselect(dv, 1);
    jdataview_setenabledeletekey(dv, 1);
    jdataview_setcolumnheaderheight(dv, 0);
    jdataview_setcolumnheadercluemsg(dv, sym("columnclue"));
    jdataview_setvscroll(dv, 1);
    jdataview_sethscroll(dv, 0);
    jdataview_setrowcolor1(dv, &x->rowcolor1);
    jdataview_setrowcolor2(dv, &x->rowcolor2);
    jdataview_setautosizerightcolumn(dv, 1);
    /* The console's font is its own setting, not the system's. */
    jdataview_setusesystemfont(dv, 0);
    t_object *object = jdataview_addcolumn(dv, sym("object"), nullptr, 1);
    jcolumn_setlabel(object, sym("Object"));
    jcolumn_setminwidth(object, 35);
    jcolumn_setmaxwidth(object, 500);
    jcolumn_setwidth(object, 50);
    jcolumn_sethideable(object, 1);
    // Hidden at first because messagePaint already draws the object's name in the message cell.
    jcolumn_setvisible(object, 0);
    jcolumn_setcluemsg(object, sym("cellclue"));
    t_object *message = jdataview_addcolumn(dv, sym("message"), nullptr, 1);
    jcolumn_setlabel(message, sym("Message"));
    jcolumn_setminwidth(message, 35);
    jcolumn_setmaxwidth(message, 2000);
    jcolumn_setwidth(message, 250);
    jcolumn_setcluemsg(message, sym("cellclue"));
    jcolumn_setcustompaint(message, sym("message_paint"));
    jcolumn_setcellentermsg(message, sym("message_cellenter"));
    jcolumn_setcellmovedmsg(message, sym("message_cellenter"));
    jcolumn_setcellexitmsg(message, sym("message_cellexit"));
    /* The posting order, which "sortbytime" sorts by: never shown, no text of its own. */
    t_object *order = jdataview_addcolumn_hidden(dv, sym("order"), nullptr, 1);
    // Compared as numbers, so 10 sorts after 9 and not before 2. The numbers come from
    // getCellValue.
    jcolumn_setnumeric(order, 1);
    /* The object column stays before the messages it names. */
    for (t_object *column : {object, message})
        jcolumn_setdraggable(column, 0);
    return dv;
}

} // namespace

// The text must not be null. With a size of at least 1 the result is always terminated, and the
// buffer may be left holding an empty string.
void copyCellText(const char *text, char *buffer, long size)
{
    if (!buffer || size <= 0)
        return;
    std::size_t length = std::strlen(text);
    const auto room = static_cast<std::size_t>(size - 1);
    if (length > room) {
        length = room;
        // text[length] is the first byte dropped. While it is a continuation byte the cut lies
        // inside a character, so it moves back. For "a€" (one byte plus three) and size 4, length
        // goes 3, 2, 1 and stops at the lead byte, leaving "a".
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

void zovviewer_initclass()
{
    if (g_class)
        return;
    if (t_symbol *font = preferences_getsystemfontname())
        zov::toolkit::setSystemFontName(juce::String::fromUTF8(font->s_name));
    t_class *c = class_new("zovviewer", nullptr, asMethod(&freeViewer), sizeof(t_zovviewer), nullptr, 0);
    addMessage(c, asMethod(&getCellText), "getcelltext");
    addMessage(c, asMethod(&getCellValue), "getcellvalue");
    addMessage(c, asMethod(&getRowColor), "getrowcolor");
    addMessage(c, asMethod(&cellTooltip), "getcelltooltip");
    addMessage(c, asMethod(&nothing), "getcellmenu");
    addMessage(c, asMethod(&nothing), "selected");
    addMessage(c, asMethod(&rowObject), "getrowobject");
    addMessage(c, asMethod(&doubleClick), "doubleclick");
    addMessage(c, asMethod(&messagePaint), "message_paint");
    addMessage(c, asMethod(&cellEnter), "message_cellenter");
    addMessage(c, asMethod(&cellEnter), "message_cellmoved");
    addMessage(c, asMethod(&cellExit), "message_cellexit");
    addMessage(c, asMethod(&dragReceiver), "dragreceiver");
    addMessage(c, asMethod(&deleteRows), "deleterows");
    class_register(sym("nobox"), c);
    g_class = c;
}

t_zovviewer *zovviewer_new(const char *showonlyerrors, t_object *dropreceiver)
{
    zovviewer_initclass();
    auto *x = static_cast<t_zovviewer *>(object_alloc(g_class));
    if (!x)
        return nullptr;
    x->rows = new std::vector<t_postrow *>;
    x->rowslock = new std::mutex;
    x->objects = new std::unordered_map<t_object *, long>;
    x->hover = nullptr;
    x->showonlyerrors = showonlyerrors;
    x->dropreceiver = dropreceiver;
    x->hoverredraws = 0;
    x->rowheight = 24.0;
    // The colours are filled in before makeDataView passes their addresses to the view. The font
    // comes after it, because zovviewer_applyfont sets font and row height on x->dv and replaces
    // the starting row height.
    readColours(x);
    x->dv = makeDataView(x);
    zovviewer_applyfont(x, jzovwindow_fontname(), jzovwindow_fontsize());
    return x;
}

// The stripe or selection colour is chosen first, then the row's kind sets the text colours and
// may replace the background. A null row is coloured like a plain post.
RowColours zovviewer_getrowcolor(t_zovviewer *x, const t_postrow *row, bool odd, bool selected)
{
    RowColours c{};
    if (selected) {
        c.background = x->selection;
        if (odd)
            jgraphics_jrgba_darker(&c.background, &x->selection, 0.12);
    } else {
        c.background = odd ? x->rowcolor2 : x->rowcolor1;
    }
    switch (row ? row->p_kind : 0) {
    case 1:
        // An unselected error shows by its background and keeps the normal text colour. A selected
        // one must keep the selection background, so the error colour moves to the text.
        if (selected) {
            c.text = x->errortext;
        } else {
            c.background = x->errorbackground;
            if (odd)
                jgraphics_jrgba_darker(&c.background, &x->errorbackground, 0.12);
            c.text = x->posttext;
        }
        c.name = c.text;
        break;
    case 2:
        c.text = c.name = x->warningtext;
        break;
    case 3:
        c.text = c.name = x->bugtext;
        break;
    default:
        c.text = x->posttext;
        c.name = x->postobject;
        break;
    }
    return c;
}

// Adds all rows to the list, including those the filter hides, so that zovviewer_rebuild can bring
// them back later. Only the shown ones go on to the view.
void zovviewer_takerows(t_zovviewer *x, t_postrow **rows, long count)
{
    std::vector<t_postrow *> batch;
    batch.reserve(static_cast<std::size_t>(std::max(0L, count)));
    {
        std::lock_guard<std::mutex> guard(*x->rowslock);
        for (long i = 0; i < count; ++i) {
            t_postrow *row = rows[i];
            // The order is the list's length before the row is added: with 5 rows held, the next
            // three get 5, 6 and 7.
            row->p_order = static_cast<t_atom_long>(x->rows->size());
            x->rows->push_back(row);
            if (row->p_object)
                ++(*x->objects)[row->p_object];
            if (shown(x, row))
                batch.push_back(row);
        }
    }
    // Called after the lock is released, because the view may call back into this viewer and
    // deleteRows takes the same lock.
    addRows(x, batch);
}

void zovviewer_rebuild(t_zovviewer *x)
{
    jdataview_clear(x->dv);
    std::vector<t_postrow *> batch;
    // Read without the lock: the list itself changes only in main-thread methods.
    // zovviewer_objectgone, which may run on another thread, writes only p_object, and shown does
    // not read that.
    for (t_postrow *row : *x->rows)
        if (shown(x, row))
            batch.push_back(row);
    addRows(x, batch);
}

void zovviewer_clearall(t_zovviewer *x)
{
    // The view lets go of its rows before they are freed below. The list is swapped out under the
    // lock, which is released again before freeRows takes it.
    jdataview_clear(x->dv);
    std::vector<t_postrow *> gone;
    {
        std::lock_guard<std::mutex> guard(*x->rowslock);
        gone.swap(*x->rows);
    }
    x->hover = nullptr;
    freeRows(x, gone);
}

t_object *zovviewer_rowobject(t_zovviewer *x, const t_postrow *row)
{
    if (!row)
        return nullptr;
    // The lock keeps zovviewer_objectgone from clearing p_object between the test and the return.
    // The answer holds only for that moment, as the object can be freed once the lock is released.
    std::lock_guard<std::mutex> guard(*x->rowslock);
    return row->p_object && live_object_contains(row->p_object) ? row->p_object : nullptr;
}

void zovviewer_objectgone(t_zovviewer *x, t_object *object)
{
    std::lock_guard<std::mutex> guard(*x->rowslock);
    auto it = x->objects->find(object);
    if (it == x->objects->end())
        return;
    // The whole entry goes at once, whatever its count. The rows then have a null p_object, so
    // uncount skips them when they are freed later.
    x->objects->erase(it);
    for (t_postrow *r : *x->rows)
        if (r->p_object == object)
            r->p_object = nullptr;
}

void zovviewer_trackmouse(t_zovviewer *x, t_postrow *row, long mousex)
{
    // With a name width of 40, positions 3 to 39 count as on the name, while 2 and 40 do not. A
    // null row clears the hover.
    t_postrow *now = row && mousex > 2 && mousex < row->p_namewidth ? row : nullptr;
    if (now == x->hover)
        return;
    t_postrow *before = x->hover;
    // Set before the redraws, because messagePaint compares its row with x->hover to pick the
    // name's colour. Moving from one name straight to another redraws both cells; moving within
    // one name returned above.
    x->hover = now;
    for (t_postrow *r : {before, now})
        if (r) {
            ++x->hoverredraws;
            jdataview_redrawcell(x->dv, sym("message"), r);
        }
}

void zovviewer_applyfont(t_zovviewer *x, t_symbol *name, double size)
{
    if (g_regular)
        jfont_destroy(g_regular);
    if (g_bold)
        jfont_destroy(g_bold);
    g_regular = jfont_create(name->s_name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_NORMAL, size);
    g_bold = jfont_create(name->s_name, JGRAPHICS_FONT_SLANT_NORMAL, JGRAPHICS_FONT_WEIGHT_BOLD, size);
    t_jgraphics_font_extents extents{};
    if (g_regular)
        jfont_extents(g_regular, &extents);
    const double line = extents.height > 0 ? extents.height : size;
    // The fraction is dropped: a line height of 17 gives 25.5, so rows are 25 pixels high. Without
    // usable font extents the point size stands in for the line height, so size 12 gives 18.
    x->rowheight = std::trunc(line * 1.5);
    jdataview_setfontname(x->dv, name);
    jdataview_setfontsize(x->dv, size);
    jdataview_setrowheight(x->dv, x->rowheight);
}

} // namespace zov::app
