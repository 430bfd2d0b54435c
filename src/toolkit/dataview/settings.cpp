/* The data view's appearance and behaviour settings beyond those dataview.cpp keeps, its class
   messages, scrolling, the container size rule and the services for its client. */

#include <cmath>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"

using zov::asMethod;
using namespace zov::toolkit;

namespace {

// Takes a reference, so the caller must already have resolved the object to a live DataView. The
// notification carries no data, only its name.
void broadcast(DataView &d, const char *name) { jdataview_compnotify(d.self, gensym(name), nullptr); }

// Lets a getter work on an object that has no data view: dataViewOf then gives null and the caller
// gets `otherwise`, which defaults to the type's zero value (0, false or null).
template <typename T>
T read(t_object *dv, T DataView::*field, T otherwise = T{})
{
    DataView *d = dataViewOf(dv);
    return d ? d->*field : otherwise;
}

// The field is stored before the broadcast, so a component that reads the setting while handling
// the notification sees the new value. Without a notification name the store is all that happens,
// and shown components are not told.
template <typename T>
void write(t_object *dv, T DataView::*field, T value, const char *notification = nullptr)
{
    if (DataView *d = dataViewOf(dv)) {
        d->*field = value;
        if (notification)
            broadcast(*d, notification);
    }
}

void showHidden(t_object *dv)
{
    if (DataView *d = dataViewOf(dv))
        broadcast(*d, "showallcolumns");
}

/* Private (type 9): code may call it, a patcher's message cannot. */
void notifyComponents(t_object *dv, t_symbol *name, void *data)
{
    // The data pointer is passed on untouched, so sender and receiver must agree on its type by
    // the notification's name.
    if (dataViewOf(dv) && name)
        jdataview_compnotify(dv, name, data);
}

// The cast drops any fraction, so a row height of 18.7 is answered as 18.
long heightMessage(t_object *dv) { return static_cast<long>(read(dv, &DataView::rowHeight)); }

juce::ScrollBar *scrollBarOf(DataViewComponent &c, bool horizontal)
{
    return horizontal ? c.getHorizScrollBar() : c.getVertScrollBar();
}

// Answers for the first shown entry whose component still exists and returns 0. If that component
// lacks the bar the search stops with -1 instead of trying the next one. On -1 no output is
// written, and any output pointer may be null.
long scrollValues(t_object *dv, bool horizontal, double *start, double *end, double *visibleStart, double *visibleSize)
{
    DataView *d = dataViewOf(dv);
    if (d)
        for (Shown &s : d->shown)
            if (DataViewComponent *c = s.component.getComponent()) {
                juce::ScrollBar *bar = scrollBarOf(*c, horizontal);
                if (!bar)
                    return -1;
                const juce::Range<double> range = bar->getRangeLimit();
                if (start)
                    *start = range.getStart();
                if (end)
                    *end = range.getEnd();
                if (visibleStart)
                    *visibleStart = bar->getCurrentRangeStart();
                if (visibleSize)
                    *visibleSize = bar->getCurrentRangeSize();
                return 0;
            }
    return -1;
}

// Unlike scrollValues, this moves the bar of every live component. JUCE keeps the new range inside
// each bar's own limits: with limits 0 to 100 and a size of 20, a start of 95 becomes 80.
void setScrollValues(t_object *dv, bool horizontal, double start, double size)
{
    DataView *d = dataViewOf(dv);
    // NaN and infinity are turned away here because a NaN compares false with everything and would
    // slip through range clamping.
    if (!d || !std::isfinite(start) || !std::isfinite(size))
        return;
    for (Shown &s : d->shown)
        if (DataViewComponent *c = s.component.getComponent())
            if (juce::ScrollBar *bar = scrollBarOf(*c, horizontal))
                bar->setCurrentRange(start, size);
}

} // namespace

namespace zov::toolkit {

// Only adds to the class it is handed and does not register it. The handlers receive the plain
// object and find the DataView themselves.
void addDataViewMessages(t_class *c)
{
    class_addmethod(c, asMethod(&showHidden), "showhidden", 0);
    class_addmethod(c, asMethod(&notifyComponents), "notifycomponents", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&heightMessage), "getheight", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::toolkit

extern "C" {

// Applies no limit of its own; whatever range rule exists belongs to jdataview_setrowheight.
void jdataview_setheight(t_object *dv, long height) { jdataview_setrowheight(dv, static_cast<double>(height)); }

void jdataview_setbordercolor(t_object *dv, const t_jrgba *color)
{
    DataView *d = dataViewOf(dv);
    if (!d || !color)
        return;
    d->borderColor = *color;
    // The flag tells a colour that was set from one that never was, which the colour value alone
    // could not show.
    d->borderColorSet = true;
    broadcast(*d, "borderchanged");
}

// Returns 1 only once a colour has been set. A null `color` is allowed and just asks that
// question; on 0 the caller's colour is left as it was.
long jdataview_getbordercolor(t_object *dv, t_jrgba *color)
{
    DataView *d = dataViewOf(dv);
    if (!d || !d->borderColorSet)
        return 0;
    if (color)
        *color = d->borderColor;
    return 1;
}

// The thickness is held to 0 through 4096 before it is stored, so -3 becomes 0 and 5000 becomes
// 4096.
void jdataview_setborderthickness(t_object *dv, long thickness)
{
    write(dv, &DataView::borderThickness, std::max(0L, std::min(thickness, 4096L)), "borderchanged");
}
long jdataview_getborderthickness(t_object *dv) { return read(dv, &DataView::borderThickness); }

void jdataview_setcanselectmultiple(t_object *dv, long on) { jdataview_setmultiselect(dv, on); }
// These on/off settings reduce the argument to a bool, so 5 is stored as true and a getter answers
// 1. They pass no notification name, so changing one does not by itself tell the shown components.
void jdataview_setusesystemfont(t_object *dv, long on) { write(dv, &DataView::useSystemFont, on != 0); }
long jdataview_getusesystemfont(t_object *dv) { return read(dv, &DataView::useSystemFont) ? 1 : 0; }
void jdataview_setusecharheightfont(t_object *dv, long on) { write(dv, &DataView::useCharHeight, on != 0); }
void jdataview_setusegradient(t_object *dv, long on) { write(dv, &DataView::useGradient, on != 0); }
long jdataview_getusegradient(t_object *dv) { return read(dv, &DataView::useGradient) ? 1 : 0; }
void jdataview_setcustomselectcolor(t_object *dv, char on) { write(dv, &DataView::customSelectColor, on != 0); }
char jdataview_getcustomselectcolor(t_object *dv) { return read(dv, &DataView::customSelectColor) ? 1 : 0; }
void jdataview_setdrawgrid(t_object *dv, char on) { write(dv, &DataView::drawGrid, on != 0); }
char jdataview_getdrawgrid(t_object *dv) { return read(dv, &DataView::drawGrid) ? 1 : 0; }
void jdataview_setpaintcellseparator(t_object *dv, char on) { write(dv, &DataView::paintCellSeparator, on != 0); }
char jdataview_getpaintcellseparator(t_object *dv) { return read(dv, &DataView::paintCellSeparator) ? 1 : 0; }

// Each inset is raised to at least 0 separately: top -2 with bottom 5 stores 0 and 5.
void jdataview_setrowinset(t_object *dv, long top, long bottom)
{
    if (DataView *d = dataViewOf(dv)) {
        d->rowInsetTop = std::max(0L, top);
        d->rowInsetBottom = std::max(0L, bottom);
    }
}

void jdataview_getrowinset(t_object *dv, long *top, long *bottom)
{
    if (top)
        *top = read(dv, &DataView::rowInsetTop);
    if (bottom)
        *bottom = read(dv, &DataView::rowInsetBottom);
}

long jdataview_getinset(t_object *) { return 0; }

void jdataview_setheadertextcolor(t_object *dv, const t_jrgba *color)
{
    if (color)
        write(dv, &DataView::headerTextColor, *color);
}

void jdataview_getheadertextcolor(t_object *dv, t_jrgba *color)
{
    // The fallback is spelled out because a zeroed colour would have alpha 0; without a data view
    // the caller gets opaque black instead of a transparent colour.
    if (color)
        *color = read(dv, &DataView::headerTextColor, t_jrgba{0, 0, 0, 1});
}

/* No operation sets the header's background: section headers are painted as a light solid
   grey. */
void jdataview_getheaderbgcolor(t_object *, t_jrgba *color)
{
    if (color)
        *color = {0.85, 0.85, 0.85, 1.0};
}
long jdataview_getheadersolidcolor(t_object *) { return 1; }

// This flag and the next are what jdataview_containersize consults; with both off it leaves the
// box's size alone.
void jdataview_setautosizeright(t_object *dv, long on) { write(dv, &DataView::autosizeRightView, on != 0); }
void jdataview_setautosizebottom(t_object *dv, long on) { write(dv, &DataView::autosizeBottom, on != 0); }
void jdataview_setoverridefocus(t_object *dv, long on) { write(dv, &DataView::overrideFocus, on != 0); }
long jdataview_getoverridefocus(t_object *dv) { return read(dv, &DataView::overrideFocus) ? 1 : 0; }
// Only the pointer is stored. Nothing here retains or frees the context, so it must stay valid for
// as long as it is set.
void jdataview_setcontext(t_object *dv, t_object *context) { write(dv, &DataView::context, context); }
t_object *jdataview_getcontext(t_object *dv) { return read(dv, &DataView::context); }

void jdataview_setreturnkeycolumn(t_object *dv, t_object *column)
{
    // A null column clears the setting, and columnOf is asked only about a real object.
    write(dv, &DataView::returnKeyColumn, column ? columnOf(column) : nullptr);
}

t_object *jdataview_getreturnkeycolumn(t_object *dv)
{
    Column *c = read(dv, &DataView::returnKeyColumn);
    // The object is embedded in the Column, so its address is handed out; the null test must come
    // first because there is no member to point at otherwise.
    return c ? &c->ob : nullptr;
}

long jdataview_gethorizscrollvalues(t_object *dv, double *start, double *end, double *visibleStart, double *size)
{
    return scrollValues(dv, true, start, end, visibleStart, size);
}

long jdataview_getvertscrollvalues(t_object *dv, double *start, double *end, double *visibleStart, double *size)
{
    return scrollValues(dv, false, start, end, visibleStart, size);
}

void jdataview_sethorizscrollvalues(t_object *dv, double start, double size) { setScrollValues(dv, true, start, size); }
void jdataview_setvertscrollvalues(t_object *dv, double start, double size) { setScrollValues(dv, false, start, size); }

// Vertical comes before horizontal. The settings are stored before the components are checked, so
// -1 because a live component has no table still leaves them changed. With nothing shown the
// answer is 0.
long jdataview_setscrollvisible(t_object *dv, long vertical, long horizontal)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return -1;
    d->scrollSet = true;
    d->hscroll = horizontal != 0;
    jdataview_setvscroll(dv, vertical);
    for (Shown &s : d->shown)
        if (DataViewComponent *c = s.component.getComponent(); c && !c->getTable())
            return -1;
    return 0;
}

// Fits the box to its container along the edges that autosize. With only the right edge on and a
// container of 400 by 300, width becomes 400, height is untouched and the answer is 1.
long jdataview_containersize(t_object *dv, t_object *box, long *width, long *height, long containerWidth,
                             long containerHeight)
{
    DataView *d = dataViewOf(dv);
    if (!d || (!d->autosizeRightView && !d->autosizeBottom))
        return 0;
    using SizeChange = long (*)(t_object *, long *, long *, long, long, long, long);
    // A box with its own containersizechange method takes over completely, and its return value
    // becomes the answer. The generic method pointer is cast back to SizeChange, so such a method
    // must have exactly that signature.
    if (method m = box ? zgetfn(box, gensym("containersizechange")) : nullptr)
        return reinterpret_cast<SizeChange>(reinterpret_cast<void (*)()>(m))(box, width, height, d->autosizeRightView ? 1 : 0,
                                               d->autosizeBottom ? 1 : 0, containerWidth, containerHeight);
    if (d->autosizeRightView && width)
        *width = containerWidth;
    if (d->autosizeBottom && height)
        *height = containerHeight;
    return 1;
}

void jdataview_forcecellvisible(t_object *dv, t_symbol *column, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    t_celldesc cell{0, -1, nullptr, 0};
    jdataview_celldesc(dv, column, row, &cell);
    for (Shown &s : d->shown)
        if (DataViewComponent *c = s.component.getComponent())
            if (HierarchicalTableListBox *table = c->getTable()) {
                table->scrollToEnsureSectionRowIsOnscreen(cell.section, static_cast<int>(cell.row));
                // JUCE table column ids are never 0, so a column that is not above 0 means there
                // is none to scroll to and only the row is brought into view.
                if (cell.column > 0)
                    table->scrollToEnsureColumnIsOnscreen(static_cast<int>(cell.column));
            }
}

void jdataview_entermodalstate(t_object *dv, long on)
{
    if (t_object *client = read(dv, &DataView::client))
        object_attr_setchar(client, gensym("modal"), on ? 1 : 0);
}

// With a null view the first live component is returned. It leaves as a void pointer made from a
// DataViewComponent, so a caller must cast it back to exactly that type.
void *jdataview_componentforview(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    if (d)
        for (Shown &s : d->shown)
            if (DataViewComponent *c = s.component.getComponent(); c && (!view || s.view == view))
                return c;
    return nullptr;
}

} // extern "C"
