/* The table view's model and its C surface: columns, rows, settings and the client's cell
   messages. Rows are the client's references, kept in display order, in one section; the
   components that show them (dataviewcomponent.cpp) ask only for the rows they paint, and hear
   every change as a named notification. */

#include "toolkit/dataview/dataview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/quickmap.h"
#include "toolkit/dataview/dataviewcomponent.h"
#include "toolkit/dataview/dataviewinternal.h"
#include "toolkit/dataview/indexmap.h"
#include "toolkit/fontresolve.h"

using zov::asMethod;

namespace zov::toolkit {

namespace {

// The host's handle for a view: the object header comes first, so a t_object pointer and a
// DataViewObject pointer share one address, which the casts in jdataview_new and dataViewOf rely
// on. The C++ model lives apart on the heap; impl owns it from jdataview_new until freeDataView.
struct DataViewObject {
    t_object ob;
    DataView *impl;
};

// Filled by registerClasses. dataViewOf compares an object's class with g_viewClass, so until it
// is set no handle is accepted as a view.
t_class *g_viewClass = nullptr;
t_class *g_columnClass = nullptr;
DataViewSeams g_seams;

// The class's free method. Teardown runs from the outside in: components first, as they show what
// the model holds, then columns, then sections, then the model itself.
void freeDataView(DataViewObject *x)
{
    DataView *d = x->impl;
    if (!d)
        return;
    // Every component hears "wantfree" while columns, rows and model still exist. This is a pass
    // of its own, so no component is deleted before all have been told. A component already
    // deleted by its box gives null here and is passed over.
    for (Shown &s : d->shown)
        if (DataViewComponent *c = s.component.getComponent())
            c->handleNotification(x->impl->self, gensym("wantfree"), nullptr);
    // The pointers are fetched afresh, because a component may have gone in answer to "wantfree";
    // a safe pointer then gives null, which avoids a second delete.
    for (Shown &s : d->shown)
        if (DataViewComponent *c = s.component.getComponent())
            delete c;
    // Columns come from object_alloc, so they go back through freeobject, not delete. Those taken
    // out of the view wait in deletedColumns and are released here too.
    for (Column *c : d->columns)
        freeobject(&c->ob);
    for (Column *c : d->deletedColumns)
        freeobject(&c->ob);
    freeSections(*d);
    delete d;
    // From here dataViewOf gives null for this object, so a late call through the C functions
    // finds no view and does nothing.
    x->impl = nullptr;
}

// Called from both jdataview_initclass and jdataview_new, so a view can be made without the first
// having run. The test on g_viewClass stands for both classes, since they are made together.
void registerClasses()
{
    if (g_viewClass)
        return;
    g_viewClass = class_new("jdataview", nullptr, asMethod(&freeDataView), sizeof(DataViewObject), nullptr, 0);
    addDataViewMessages(g_viewClass);
    class_register(gensym("nobox"), g_viewClass);
    g_columnClass = class_new("jcolumn", nullptr, nullptr, sizeof(Column), nullptr, 0);
    class_register(gensym("nobox"), g_columnClass);
}

// One counter serves all views, so an id is not repeated between them. Ids start at 1, which keeps
// them apart from the 0 of jcolumn_getid and the -1 of jdataview_colname2id for "no column".
long g_nextColumnId = 1;

/* One of the messages a column sends its client. */
void setMessage(t_object *column, t_symbol *Column::*which, t_symbol *msg)
{
    // The member pointer picks the field, so every message setter can share this. A null message
    // is stored as it is, which is how a message is turned off: jdataview_setcellvalue, for one,
    // sends nothing while valueMsg is null.
    if (column)
        columnOf(column)->*which = msg;
}

// Symbols are unique for each spelling, so comparing pointers compares names. Only the live
// columns are searched, not deletedColumns, and a name occurs once among them because
// jdataview_addcolumn_internal refuses a second.
Column *findColumn(DataView &d, t_symbol *name)
{
    for (Column *c : d.columns)
        if (c->name == name)
            return c;
    return nullptr;
}

// std::clamp needs its upper bound to be no smaller than its lower, so a maximum below the minimum
// is lifted to the minimum. With limits 20 and 200, a width of 250 becomes 200; with minimum 50
// and maximum 30, every width becomes 50.
long clampWidth(const Column &c, long width) { return std::clamp(width, c.minWidth, std::max(c.minWidth, c.maxWidth)); }

// Goes through the public call, so changes made here reach the components by the same guarded loop
// as notifications sent from outside.
void notify(DataView &d, const char *name, void *data = nullptr) { jdataview_compnotify(d.self, gensym(name), data); }


// Null has two causes that callers treat alike: the view was never listed, or its component has
// since been deleted and the entry not yet dropped.
DataViewComponent *componentFor(DataView &d, t_object *view)
{
    for (Shown &s : d.shown)
        if (s.view == view)
            return s.component.getComponent();
    return nullptr;
}

// A component can be without a table, so callers must test the result even for a view that is
// shown.
juce::ListBox *tableFor(DataView &d, t_object *view)
{
    DataViewComponent *c = componentFor(d, view);
    return c ? c->getTable() : nullptr;
}

// Narrowed to int because JUCE numbers list rows that way. restoreSelections takes a negative
// index to mean the row is no longer there.
int indexOf(DataView &d, t_rowref row) { return static_cast<int>(firstSectionIndex(d, row)); }

// Turns a list's selected indices into row references, which stay meaningful when the order
// changes. They come out in display order, as a sparse set is sorted. Without a table the result
// is empty.
std::vector<t_rowref> selectedRows(DataView &d, t_object *view)
{
    std::vector<t_rowref> out;
    juce::ListBox *list = tableFor(d, view);
    if (!list)
        return out;
    const juce::SparseSet<int> set = list->getSelectedRows();
    // set[i] is the i-th selected index, not row i: with rows 2, 3 and 7 selected the size is 3
    // and set[2] is 7. An index the map has no row for gives null and is left out.
    for (int i = 0; i < set.size(); ++i)
        if (t_rowref r = indexmap_datafromindex(firstSection(d)->rows, set[i]))
            out.push_back(r);
    return out;
}

// Passes rows to a C caller in a sysmem block that becomes the caller's to free. Both results are
// cleared first, and the count is raised only after the copy, so a count above zero goes with a
// filled array. An empty list gives 0 and null.
void handOut(const std::vector<t_rowref> &rows, long *count, t_rowref **out)
{
    if (count)
        *count = 0;
    if (!out)
        return;
    *out = nullptr;
    if (rows.empty())
        return;
    *out = reinterpret_cast<t_rowref *>(sysmem_newptr(rows.size() * sizeof(t_rowref)));
    // A failed allocation leaves the count at 0, so the caller sees an empty list.
    if (!*out)
        return;
    std::copy(rows.begin(), rows.end(), *out);
    if (count)
        *count = static_cast<long>(rows.size());
}

/* Each list's selection, as rows, across a change of order or membership. */
struct KeptSelections {
    // Safe pointers, because client code can run between keeping and restoring and may take a
    // component away; restoreSelections skips one that has gone.
    std::vector<std::pair<juce::Component::SafePointer<DataViewComponent>, std::vector<t_rowref>>> lists;
};

// To be called before rows move. A list remembers its selection by index, so after a sort the same
// indices would mark other rows. If row C is selected at index 2 and the sort moves it to 0, the
// kept reference lets restoreSelections select index 0.
KeptSelections keepSelections(DataView &d)
{
    KeptSelections kept;
    for (Shown &s : d.shown)
        if (DataViewComponent *c = s.component.getComponent())
            kept.lists.emplace_back(c, selectedRows(d, s.view));
    return kept;
}

void restoreSelections(DataView &d, const KeptSelections &kept)
{
    // The components hear of the new rows before any index is set, since the indices below are
    // counted in the new order and against the new number of rows.
    rowsChanged(d);
    for (const auto &[component, rows] : kept.lists) {
        juce::SparseSet<int> set;
        // The range is half open, so {i, i + 1} is the single row i. A row that is no longer in
        // the map adds nothing.
        for (t_rowref r : rows)
            if (int i = indexOf(d, r); i >= 0)
                set.addRange({i, i + 1});
        // Set without a notification: the same rows are selected as before, only at other places,
        // so this must not look like a new choice by the user.
        if (DataViewComponent *c = component.getComponent(); c && c->getTable())
            c->getTable()->setSelectedRows(set, juce::dontSendNotification);
    }
}

// The shared path for jdataview_deleterows and jdataview_deleteselectedrowsforview. On the main
// thread the order is fixed: keep the selections, delete, drop the deleted rows from what was
// kept, restore.
void removeRows(DataView &d, const std::vector<t_rowref> &gone)
{
    if (gone.empty())
        return;
    /* Off the main thread the rows go and the components recount later; their selections are
       theirs to mend then. */
    if (!systhread_ismainthread()) {
        indexmap_delete_multi(firstSection(d)->rows, static_cast<t_atom_long>(gone.size()),
                              const_cast<void **>(gone.data()));
        rowsChanged(d);
        return;
    }
    KeptSelections kept = keepSelections(d);
    indexmap_delete_multi(firstSection(d)->rows, static_cast<t_atom_long>(gone.size()), const_cast<void **>(gone.data()));
    // A hash set keeps the pruning linear. Deleting 1,000 rows out of a selection of 10,000 takes
    // 10,000 lookups instead of up to ten million comparisons. Once pruned, no deleted reference
    // is looked up again.
    const std::unordered_set<t_rowref> goneSet(gone.begin(), gone.end());
    for (auto &[list, rows] : kept.lists)
        rows.erase(std::remove_if(rows.begin(), rows.end(), [&](t_rowref r) { return goneSet.count(r) != 0; }),
                   rows.end());
    restoreSelections(d, kept);
}

/* The value a row sorts by: the client's number when it has one, else its text. */
struct SortKey {
    // Says which of the other two members counts: number when true, text when false. The unused
    // one is left at 0 or empty.
    bool numeric;
    double number;
    std::string text;
};

// Asks the client for a value first and for text only if there was none. found goes in as 0, and a
// client that answers raises it; the atom is read only then. One column can therefore yield
// numeric keys for some rows and text keys for others, which keyLess has to order.
SortKey sortKey(DataView &d, t_symbol *column, t_rowref row)
{
    long found = 0;
    t_atom value{};
    if (d.client)
        object_method(d.client, gensym("getcellvalue"), column, row, &found, &value);
    if (found)
        return {true, atom_getfloat(&value), {}};
    /* The text as far as a 512-byte cell buffer holds it. */
    std::string text = cellText(d, column, row);
    // 511 characters and a terminator make up the 512 bytes. Texts that differ only after the
    // first 511 bytes count as equal and keep their order.
    if (text.size() > 511)
        text.resize(511);
    return {false, 0.0, std::move(text)};
}

/* The one sort record, handed to a client's "sortdata". */
t_jdv_sortrec g_sortRecord{};

/* The sort in progress (main thread only): each row's key, the direction, and how keys
   compare. A numeric column sorts by its values; any other name by the client's value where
   it answers one ("found"), else by text without regard to case, stably. */
bool g_sortAscending = true;
// Set with g_sortAscending by jdataview_sort before the keys are compared; comparedKeys reads
// both, as its arguments carry only the two keys.
bool g_sortByNumber = false;

// A strict "less": equal keys give false both ways, which the tie handling in comparedKeys depends
// on. Any number ranks below any text, so 9 comes before "apple" when ascending and after it when
// descending. "Apple" and "apple" are equal.
bool keyLess(const SortKey &x, const SortKey &y)
{
    if (x.numeric != y.numeric)
        return x.numeric;
    return x.numeric ? x.number < y.number : strcasecmp(x.text.c_str(), y.text.c_str()) < 0;
}

/* "a may stay before b"; the map's merge sort takes b first on 0. By a numeric column's
   values: ascending b > a, descending a >= b; otherwise equal keys keep their order. */
long comparedKeys(const SortKey &a, const SortKey &b)
{
    // The two directions treat ties differently. Ascending with 5 and 5, 5 > 5 gives 0 and b goes
    // first; descending, 5 >= 5 gives 1 and a stays first.
    if (g_sortByNumber)
        return g_sortAscending ? b.number > a.number : a.number >= b.number;
    // Asking whether the other key is strictly less, then negating, gives 1 for a tie, so equal
    // rows keep their order in both directions. Ascending with a "pear" and b "fig": "fig" is
    // less, the result is 0 and b goes first.
    return g_sortAscending ? !keyLess(b, a) : !keyLess(a, b);
}

/* The keys of one section, in its row order before the sort. A row appended by another
   thread after the keys were read has none: it goes after the rows that have one. */
long staysBefore(t_atom_long a, t_atom_long b, void *context)
{
    // a and b are positions in the section as it was when the keys were read, so they index the
    // key list directly.
    const auto &keys = *static_cast<const std::vector<SortKey> *>(context);
    const auto n = static_cast<t_atom_long>(keys.size());
    // With three keys, positions 1 and 3 give 1, so the keyed row stays in front; 3 and 1 give 0,
    // so the keyed row is taken first; 3 and 4 give 1 and keep their order. The direction of the
    // sort plays no part.
    if (a >= n || b >= n)
        return b >= n;
    return comparedKeys(keys[static_cast<std::size_t>(a)], keys[static_cast<std::size_t>(b)]);
}

/* A numeric column's key: its value in one atom, a long 0 unless the client writes it. */
SortKey numberKey(DataView &d, Column &c, t_rowref row)
{
    // Unlike sortKey there is no fall back to text: every key is numeric, so comparedKeys can
    // compare the numbers alone. A row the client leaves unanswered sorts as 0.
    long count = 1;
    t_atom value;
    atom_setlong(&value, 0);
    if (d.client)
        object_method(d.client, gensym("getcellvalue"), c.name, row, &count, &value);
    return {true, atom_getfloat(&value), {}};
}

} // namespace

// The gate from a C handle to the model, used at the start of nearly every call below. The class
// is compared before the cast, so an object of another class gives null instead of being read as a
// view. A view whose model has been released gives null as well.
DataView *dataViewOf(t_object *dv)
{
    if (!dv || !g_viewClass || object_class(dv) != g_viewClass)
        return nullptr;
    return reinterpret_cast<DataViewObject *>(dv)->impl;
}

// A plain cast with no class check, unlike dataViewOf: the argument must be a column or null, and
// null stays null.
Column *columnOf(t_object *c) { return reinterpret_cast<Column *>(c); }

// Fetches a cell's whole text of unknown length by asking again with a larger buffer until the
// answer clearly fits. The client may thus be asked several times for one cell. Without a client
// the text is empty.
std::string cellText(DataView &d, t_symbol *column, t_rowref row)
{
    if (!d.client)
        return {};
    std::vector<char> buffer(512);
    for (;;) {
        // Emptied before each request, so a client that writes nothing yields an empty text.
        buffer[0] = '\0';
        object_method(d.client, gensym("getcelltext"), column, row, buffer.data(), static_cast<long>(buffer.size()));
        // Forces an end inside the buffer, so strlen below cannot run past it.
        buffer.back() = '\0';
        // With 512 bytes a text of up to 506 is accepted, as 506 + 4 is below 511; one of 507 or
        // more is asked for again with 1,024. At 16 MiB the text is taken as it stands, which
        // bounds the loop.
        const std::size_t length = std::strlen(buffer.data());
        /* A text that filled the buffer (less a cut UTF-8 sequence) may have been cut. */
        if (length + 4 < buffer.size() - 1 || buffer.size() >= (1u << 24))
            return std::string(buffer.data(), length);
        buffer.assign(buffer.size() * 2, '\0');
    }
}

// Replaces the whole set of hooks. Members may be null: defaultColours and dataViewNow test theirs
// before calling and have a fallback.
void setDataViewSeams(const DataViewSeams &seams) { g_seams = seams; }
const DataViewSeams &dataViewSeams() { return g_seams; }

namespace {
// Guards the cached colours and their flag together, so a reset cannot fall in the middle of
// reading the scheme.
std::mutex g_defaultsLock;
DefaultColours g_defaults;
bool g_defaultsRead = false;
} // namespace

// Drops the cache; the next defaultColours reads the scheme again. Views that exist keep the
// colours they copied in jdataview_new.
void forgetSchemeColours()
{
    std::lock_guard<std::mutex> held(g_defaultsLock);
    g_defaults = DefaultColours{};
    g_defaultsRead = false;
}

// Reads the scheme once, on first use. As long as no schemeColour hook is set, the built-in values
// are returned and the flag stays false, so a hook installed later is still consulted.
const DefaultColours &defaultColours()
{
    std::lock_guard<std::mutex> held(g_defaultsLock);
    DefaultColours &colours = g_defaults;
    if (!g_defaultsRead && g_seams.schemeColour) {
        /* A colour the scheme lacks keeps its built-in value. */
        const auto take = [](const char *name, t_jrgba &into) {
            // The hook writes to a copy, so a call that reports failure cannot leave a
            // half-changed colour behind.
            t_jrgba c = into;
            if (g_seams.schemeColour(gensym(name), &c))
                into = c;
        };
        take("inspector_background", colours.rowColor1);
        take("refbar_stripe2", colours.rowColor2);
        take("zovwindow_posttext", colours.textColor);
        take("inspector_selectedrow", colours.selectColor);
        g_defaultsRead = true;
    }
    return colours;
}

// Milliseconds in 32 bits, which wrap after about 49.7 days; take intervals by unsigned
// subtraction, which stays right across the wrap.
juce::uint32 dataViewNow() { return g_seams.now ? g_seams.now() : juce::Time::getApproximateMillisecondCounter(); }

juce::ListBox *dataViewList(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    return d ? tableFor(*d, view) : nullptr;
}

DataViewComponent *dataViewComponent(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    return d ? componentFor(*d, view) : nullptr;
}

long dataViewCellsPainted(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->cellsPainted : 0;
}

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" {

void jdataview_initclass(void) { registerClasses(); }

// Makes a view with no client, columns or rows of its own yet. The result is null only when the
// object cannot be allocated.
t_object *jdataview_new(void)
{
    registerClasses();
    auto *x = static_cast<DataViewObject *>(object_alloc(g_viewClass));
    if (!x)
        return nullptr;
    x->impl = new DataView;
    // The way back from model to handle; notify needs it to reach the components.
    x->impl->self = &x->ob;
    // The colours are copied, so each view can change its own and a later change of scheme does
    // not reach this one.
    const DefaultColours &colours = defaultColours();
    x->impl->rowColor1 = colours.rowColor1;
    x->impl->rowColor2 = colours.rowColor2;
    x->impl->selectColor = colours.selectColor;
    // Must come before the handle is given out: jdataview_addrows and others use firstSection
    // without testing it.
    initSections(*x->impl);
    return &x->ob;
}

// The client is only pointed to; freeing the view does not free it. Null is allowed and detaches
// it, as the calls to the client test for one first.
void jdataview_setclient(t_object *dv, t_object *client)
{
    if (DataView *d = dataViewOf(dv))
        d->client = client;
}

t_object *jdataview_getclient(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->client : nullptr;
}

// Adds a column before a named one or at the end. A null, empty or already used name gives null
// and changes nothing.
t_object *jdataview_addcolumn_internal(t_object *dv, t_symbol *name, t_symbol *before, bool visible)
{
    DataView *d = dataViewOf(dv);
    if (!d || !name || !name->s_name[0] || findColumn(*d, name))
        return nullptr;
    auto *c = static_cast<Column *>(object_alloc(g_columnClass));
    if (!c)
        return nullptr;
    // Gives the column its owner, which the jcolumn setters need to notify the view. The id is
    // drawn only after the allocation has succeeded.
    initColumn(*c, d, name, before, g_nextColumnId++);
    // With columns A, B, C and before set to B the order becomes A, new, B, C. A before that is
    // null or names no column leaves the new one last.
    auto at = d->columns.end();
    if (Column *b = before ? findColumn(*d, before) : nullptr)
        at = std::find(d->columns.begin(), d->columns.end(), b);
    d->columns.insert(at, c);
    // Set directly and not through jcolumn_setvisible, so components hear one "columnadded_hidden"
    // and not an added column that is then hidden.
    if (!visible)
        c->visible = false;
    notify(*d, visible ? "columnadded" : "columnadded_hidden", &c->ob);
    return &c->ob;
}

t_object *jdataview_getnamedcolumn(t_object *dv, t_symbol *name)
{
    DataView *d = dataViewOf(dv);
    Column *c = d ? findColumn(*d, name) : nullptr;
    return c ? &c->ob : nullptr;
}

// A null label is refused and an unchanged one ignored, so components hear only of real changes.
void jcolumn_setlabel(t_object *column, t_symbol *label)
{
    if (!column || !label || columnOf(column)->label == label)
        return;
    columnOf(column)->label = label;
    notify(*columnOf(column)->owner, "columnnamechanged", column);
}

void jcolumn_setwidth(t_object *column, long width)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    // The clamped width is what gets compared, so a request past the limit is quiet once the limit
    // is reached: at width 200 with maximum 200, asking for 300 changes and notifies nothing.
    const long clamped = clampWidth(*c, width);
    if (clamped == c->width)
        return;
    c->width = clamped;
    notify(*c->owner, "columnwidthchanged", column);
}

void jcolumn_setminwidth(t_object *column, long width)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    if (c->minWidth == std::max(0L, width))
        return;
    // A negative minimum counts as 0. The width follows the new limit at once: raising the minimum
    // from 20 to 60 takes a width of 40 to 60. Only "columnminmaxchanged" is sent, so listeners
    // must read the width again as well.
    c->minWidth = std::max(0L, width);
    c->width = clampWidth(*c, c->width);
    notify(*c->owner, "columnminmaxchanged", column);
}

void jcolumn_setmaxwidth(t_object *column, long width)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    if (c->maxWidth == std::max(0L, width))
        return;
    // Lowering the maximum from 200 to 100 takes a width of 150 to 100; raising it again does not
    // bring the 150 back. A maximum below the minimum leaves the width at the minimum, through
    // clampWidth.
    c->maxWidth = std::max(0L, width);
    c->width = clampWidth(*c, c->width);
    notify(*c->owner, "columnminmaxchanged", column);
}

void jcolumn_sethideable(t_object *column, long on)
{
    if (!column || columnOf(column)->hideable == (on != 0))
        return;
    columnOf(column)->hideable = on != 0;
    notify(*columnOf(column)->owner, "hideablechanged", column);
}

// Any nonzero value means visible, so 2 on a visible column is no change. hideable is not
// consulted: this call can hide a column whatever that setting says.
void jcolumn_setvisible(t_object *column, long on)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    if (c->visible == (on != 0))
        return;
    c->visible = on != 0;
    notify(*c->owner, "visibilitychanged", column);
}

long jcolumn_getvisible(t_object *column) { return column && columnOf(column)->visible ? 1 : 0; }
long jcolumn_getwidth(t_object *column) { return column ? columnOf(column)->width : 0; }

// These setters send no notification. The mouse messages, for instance, are looked up in cellMouse
// at the moment of each event, so a new one applies from the next event on.
void jcolumn_setcluemsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::clueMsg, msg); }
void jcolumn_setcustompaint(t_object *column, t_symbol *msg) { setMessage(column, &Column::paintMsg, msg); }
void jcolumn_setcellentermsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::enterMsg, msg); }
void jcolumn_setcellmovedmsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::movedMsg, msg); }
void jcolumn_setcellexitmsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::exitMsg, msg); }

// Appends in the order given and announces the whole batch once, which makes one call with many
// rows cheaper than many calls to jdataview_addrow.
void jdataview_addrows(t_object *dv, long count, t_rowref *rows)
{
    DataView *d = dataViewOf(dv);
    if (!d || count <= 0 || !rows)
        return;
    for (long i = 0; i < count; ++i)
        indexmap_append(firstSection(*d)->rows, rows[i]);
    rowsChanged(*d);
}

// The address of the parameter serves as an array of one; the row reference itself goes into the
// map, so the address need not outlive the call.
void jdataview_addrow(t_object *dv, t_rowref row) { jdataview_addrows(dv, 1, &row); }

// The client gets no "deleterows" message from this call, in contrast to
// jdataview_deleteselectedrowsforview.
void jdataview_deleterows(t_object *dv, long count, t_rowref *rows)
{
    DataView *d = dataViewOf(dv);
    if (!d || count <= 0 || !rows)
        return;
    removeRows(*d, std::vector<t_rowref>(rows, rows + count));
}

void jdataview_clear(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    jdataview_deletesections(dv, 0);
    jdataview_clearsections(dv);
    // JUCE components belong to the main thread, so elsewhere the rows go but the lists'
    // selections are not touched here.
    if (systhread_ismainthread())
        for (Shown &s : d->shown)
            if (DataViewComponent *c = s.component.getComponent())
                c->deselect();
    rowsChanged(*d);
}


void jdataview_showrow(t_object *dv, t_rowref row)
{
    // The row reference itself travels as the data pointer, not the address of a variable holding
    // it.
    if (DataView *d = dataViewOf(dv))
        notify(*d, "showrow", row);
}

// Sorts by a column, or by any other name the client can give values or text for. A column that is
// not sortable is refused. Either the client's comparison orders the rows or the keys read here
// do; both ways end by putting the selections back on their rows.
void jdataview_sort(t_object *dv, t_symbol *column, long ascending)
{
    DataView *d = dataViewOf(dv);
    if (!d || !column)
        return;
    Column *c = findColumn(*d, column);
    if (c && !c->sortable)
        return;
    // Kept in a global, so the pointer the client gets with "sortdata" is still good while its
    // comparison runs in indexmap_sort, which has no argument for passing context.
    g_sortRecord = {c ? &c->ob : nullptr, static_cast<char>(ascending & 0xff), d->client, dv};
    // Taken before anything can move, as the lists' indices refer to the present order.
    KeptSelections kept = keepSelections(*d);
    if (c && c->customSortMsg) {
        /* The client's own comparison, told first which sort it serves; none: no reorder. */
        if (method compare = d->client ? zgetfn(d->client, c->customSortMsg) : nullptr) {
            object_method(d->client, gensym("sortdata"), column, &g_sortRecord);
            /* The client may have freed the view while it heard of the sort. */
            if (!dataViewAlive(dv))
                return;
            // With overrideSort set, the client has had its "sortdata" message and the rows are
            // not reordered here.
            if (!c->overrideSort)
                for (Section *section : d->sections)
                    indexmap_sort(section->rows, reinterpret_cast<t_indexmap_cmpfn>(reinterpret_cast<void (*)()>(compare)));
        }
    } else if (jdataview_getnumrows(dv) >= 2) {
        /* Each row's key is read once, in the section's order. */
        g_sortAscending = ascending != 0;
        g_sortByNumber = c && c->numeric;
        // Each section is sorted by itself, so a row never moves from one section to another.
        for (Section *section : d->sections) {
            // Reading the keys first costs one round of client calls per row; a comparison that
            // asked the client would need far more, about 10,000 comparisons for 1,000 rows. The
            // list must outlive the sort, which reaches it through the context pointer.
            std::vector<SortKey> keys;
            for (t_rowref r : sectionRows(*section))
                keys.push_back(c && c->numeric ? numberKey(*d, *c, r) : sortKey(*d, column, r));
            indexmapSortByIndex(section->rows, &staysBefore, &keys);
        }
    }
    // Also reached when there was nothing to reorder, such as a single row, so components are told
    // after every sort that was not refused or cut short.
    restoreSelections(*d, kept);
    // Remembers the direction on the column, after a client's own sort as well. A name without a
    // column has nowhere to keep it.
    if (c)
        c->sortForwards = ascending != 0 ? 1 : 0;
}

void jdataview_getallrows(t_object *dv, long *count, t_rowref **rows)
{
    DataView *d = dataViewOf(dv);
    std::vector<t_rowref> all;
    // Rows come section after section, each in its display order. An invalid view leaves the list
    // empty, so handOut reports 0 and null.
    if (d)
        for (Section *section : d->sections)
            for (t_rowref r : sectionRows(*section))
                all.push_back(r);
    handOut(all, count, rows);
}

void jdataview_getselectedrowsforview(t_object *dv, t_object *view, long *count, t_rowref **rows)
{
    DataView *d = dataViewOf(dv);
    handOut(d ? selectedRows(*d, view) : std::vector<t_rowref>{}, count, rows);
}

void jdataview_deleteselectedrowsforview(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    // Copied before the removal, which takes these rows out of the selection; the client still has
    // to be told which they were.
    std::vector<t_rowref> gone = selectedRows(*d, view);
    if (gone.empty())
        return;
    removeRows(*d, gone);
    // The client hears after the rows have left the view, so it can release what they refer to.
    // The array belongs to this function and is good only during the call.
    if (d->client)
        object_method(d->client, gensym("deleterows"), static_cast<long>(gone.size()), gone.data());
}

void jdataview_selectallforview(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    if (DataViewComponent *c = d ? componentFor(*d, view) : nullptr)
        c->selectAll();
}

long jdataview_selectedrowcountforview(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    DataViewComponent *c = d ? componentFor(*d, view) : nullptr;
    return c ? c->selectedRowCount() : 0;
}

// Builds one line per row from the visible columns, in column order. The block comes from sysmem
// and is the caller's to free; on bad arguments or a failed allocation *text is null.
void jdataview_gettextinrows(t_object *dv, t_rowref *rows, long count, const char *separator, char **text)
{
    if (!text)
        return;
    *text = nullptr;
    DataView *d = dataViewOf(dv);
    if (!d || !rows || count <= 0)
        return;
    std::string out;
    for (long i = 0; i < count; ++i) {
        bool first = true;
        for (Column *c : d->columns) {
            if (!c->visible)
                continue;
            std::string cell = cellText(*d, c->name, rows[i]);
            // Empty cells are skipped along with their separator, so the position in a line does
            // not tell the column: "a", "", "c" with a comma gives "a,c". A null separator runs
            // the cells together.
            if (cell.empty())
                continue;
            if (!first && separator)
                out += separator;
            out += cell;
            first = false;
        }
        // Added even when no cell had text, so there is a line for each row asked for.
        out += '\n';
    }
    *text = sysmem_newptr(out.size() + 1);
    if (*text)
        std::memcpy(*text, out.c_str(), out.size() + 1);
}

void jdataview_savecolumnwidths(t_object *dv, t_dictionary **d)
{
    // d is the result here and x the view. The dictionary made below passes to the caller; for an
    // invalid view it stays null.
    if (!d)
        return;
    *d = nullptr;
    DataView *x = dataViewOf(dv);
    if (!x)
        return;
    *d = dictionary_new();
    saveColumnWidths(*x, *d);
}

void jdataview_restorecolumnwidths(t_object *dv, t_dictionary *d)
{
    DataView *x = dataViewOf(dv);
    if (x && d)
        restoreColumnWidths(*x, d);
}

// Makes the component that shows this model in one patcher view and hands it to the box. A model
// can be shown in several views, with one component each; a second call for a view whose component
// still lives does nothing.
void jdataview_patchervis(t_object *dv, t_object *view, t_object *box)
{
    DataView *d = dataViewOf(dv);
    if (!d || !view || componentFor(*d, view))
        return;
    auto *c = new DataViewComponent(dv);
    // Listed before the component hears anything, so lookups by view, such as dataViewList,
    // already find it during the calls below.
    d->shown.push_back({view, c});
    if (d->useCharHeight)
        c->handleNotification(dv, gensym("usecharheight"), nullptr);
    c->patchervis(view);
    // Setters notify only the components that exist at the time, so a new one is sent the
    // notifications it missed and catches up with the current settings.
    for (const char *setting : {"rowheightchanged", "fontnamechanged", "fontsizechanged", "canselectchanged", "update",
                                "keyfocuschanged", "borderchanged"})
        c->handleNotification(dv, gensym(setting), nullptr);
    // A sort column chosen before there was a component to show it waits here. The exchange clears
    // it, so only the first component made afterwards receives it.
    if (Column *pending = std::exchange(d->pendingSortColumn, nullptr))
        c->handleNotification(dv, gensym("sortcolumn"), &pending->ob);
    /* The box component owns what it holds and deletes it with itself. */
    object_method(view, gensym("setcontainedcomponent"), box, static_cast<juce::Component *>(c));
    // No parent means the box did not take the component, so nobody else would delete it. Its
    // entry is removed first, then the component.
    if (!c->getParentComponent()) {
        d->shown.erase(std::remove_if(d->shown.begin(), d->shown.end(), [view](const Shown &s) { return s.view == view; }),
                       d->shown.end());
        delete c;
    }
}

// The component is told but not deleted, since the box owns it. Entries whose component has
// already gone are swept out in the same pass.
void jdataview_patcherinvis(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    if (DataViewComponent *c = componentFor(*d, view))
        c->patcherinvis(view);
    d->shown.erase(std::remove_if(d->shown.begin(), d->shown.end(),
                                  [view](const Shown &s) { return s.view == view || !s.component.getComponent(); }),
                   d->shown.end());
}

void jdataview_compnotify(t_object *dv, t_symbol *name, void *data)
{
    DataView *d = dataViewOf(dv);
    if (!d || !name)
        return;
    /* A component may go while another is told (a client frees its view): each is looked up
       again before it hears. */
    std::vector<juce::Component::SafePointer<DataViewComponent>> components;
    // The loop below runs on this copy, because a handler may change d->shown or free the model;
    // after this point the model is not read again.
    for (Shown &s : d->shown)
        components.emplace_back(s.component);
    for (auto &c : components)
        if (DataViewComponent *component = c.getComponent())
            component->handleNotification(dv, name, data);
}

// Defines one setter. The conversion may use both value and d, which lets a bad value fall back on
// the present setting. The notification is sent even if nothing changed, unlike in the column
// setters; nullptr means none is sent.
#define DATAVIEW_SETTER(name, type, field, conversion, notification)                                                 \
    void name(t_object *dv, type value)                                                                            \
    {                                                                                                              \
        if (DataView *d = dataViewOf(dv)) {                                                                        \
            d->field = conversion;                                                                                 \
            if (notification)                                                                                      \
                notify(*d, notification);                                                                          \
        }                                                                                                          \
    }

// How bad values are met: a font size that is not finite or not above 0 keeps the old one; a row
// height of 0.2 becomes 1 and 10,000 becomes 4,096; a negative header height keeps the old one,
// while 0 is accepted; a null colour pointer keeps the present colour. The notification goes out
// in each case.
DATAVIEW_SETTER(jdataview_setfontname, t_symbol *, fontName, value, "fontnamechanged")
DATAVIEW_SETTER(jdataview_setdragenabled, long, dragEnabled, value != 0, nullptr)
DATAVIEW_SETTER(jdataview_setmultiselect, long, multiSelect, value != 0, "canselectchanged")
DATAVIEW_SETTER(jdataview_setkeyfocusable, long, keyFocusable, value != 0, "keyfocuschanged")
DATAVIEW_SETTER(jdataview_setenabledeletekey, long, deleteKey, value != 0, nullptr)
DATAVIEW_SETTER(jdataview_setcolumnheadercluemsg, t_symbol *, headerClueMsg, value, nullptr)
DATAVIEW_SETTER(jdataview_setautosizerightcolumn, long, autosizeRight, value != 0, "update")
DATAVIEW_SETTER(jdataview_setfontsize, double, fontSize, std::isfinite(value) && value > 0 ? value : d->fontSize,
                "fontsizechanged")
/* Row heights stay within 1...4,096 pixels: a million rows then still fit JUCE's int layout. */
DATAVIEW_SETTER(jdataview_setrowheight, double, rowHeight, std::isfinite(value) ? std::clamp(value, 1.0, 4096.0) : d->rowHeight,
                "rowheightchanged")
DATAVIEW_SETTER(jdataview_setcolumnheaderheight, double, headerHeight,
                std::isfinite(value) && value >= 0 ? std::min(value, 4096.0) : d->headerHeight,
                "columnheaderheightchanged")
DATAVIEW_SETTER(jdataview_setselectcolor, const t_jrgba *, selectColor, value ? *value : d->selectColor,
                "rowcolorchanged")
DATAVIEW_SETTER(jdataview_setrowcolor1, const t_jrgba *, rowColor1, value ? *value : d->rowColor1, "rowcolorchanged")
DATAVIEW_SETTER(jdataview_setrowcolor2, const t_jrgba *, rowColor2, value ? *value : d->rowColor2, "rowcolorchanged")

/* The scroll bars reach the shown tables directly; tables made later read them. */
void jdataview_setvscroll(t_object *dv, long on)
{
    if (DataView *d = dataViewOf(dv)) {
        d->vscroll = on != 0;
        // The horizontal bar needs hscroll on and autosizeRight off, so both settings have a say
        // in what the viewport shows.
        for (Shown &s : d->shown)
            if (DataViewComponent *c = s.component.getComponent(); c && c->getTable())
                c->getTable()->getViewport()->setScrollBarsShown(d->vscroll, d->hscroll && !d->autosizeRight);
    }
}

void jdataview_sethscroll(t_object *dv, long on)
{
    if (DataView *d = dataViewOf(dv)) {
        d->hscroll = on != 0;
        // Passes the vertical setting back unchanged, so that both bars are applied in one place
        // with the same rule.
        jdataview_setvscroll(dv, d->vscroll ? 1 : 0);
    }
}

double jdataview_getrowheight(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->rowHeight : 0.0;
}

// Looks only among this view's live columns: the id of a removed column, or of another view's
// column, gives null.
t_object *jdataview_id2column(t_object *dv, long id)
{
    DataView *d = dataViewOf(dv);
    if (d)
        for (Column *c : d->columns)
            if (c->id == id)
                return &c->ob;
    return nullptr;
}

t_symbol *jdataview_id2colname(t_object *dv, long id)
{
    t_object *c = jdataview_id2column(dv, id);
    return c ? columnOf(c)->name : nullptr;
}

long jdataview_colname2id(t_object *dv, t_symbol *name)
{
    DataView *d = dataViewOf(dv);
    Column *c = d && name ? findColumn(*d, name) : nullptr;
    return c ? c->id : -1;
}

// The getters from here accept a null column and answer null or 0, which a caller cannot tell from
// a field that holds that value.
t_symbol *jcolumn_getname(t_object *column) { return column ? columnOf(column)->name : nullptr; }
t_symbol *jcolumn_getlabel(t_object *column) { return column ? columnOf(column)->label : nullptr; }
long jcolumn_getid(t_object *column) { return column ? columnOf(column)->id : 0; }
long jcolumn_getminwidth(t_object *column) { return column ? columnOf(column)->minWidth : 0; }
long jcolumn_getmaxwidth(t_object *column) { return column ? columnOf(column)->maxWidth : 0; }
long jcolumn_gethideable(t_object *column) { return column && columnOf(column)->hideable ? 1 : 0; }
long jcolumn_getsortable(t_object *column) { return column && columnOf(column)->sortable ? 1 : 0; }
long jcolumn_getdraggable(t_object *column) { return column && columnOf(column)->draggable ? 1 : 0; }
t_symbol *jcolumn_getcustompaint(t_object *column) { return column ? columnOf(column)->paintMsg : nullptr; }
t_symbol *jcolumn_getrowcomponentmsg(t_object *column) { return column ? columnOf(column)->rowComponentMsg : nullptr; }

void jcolumn_setrowcomponentmsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::rowComponentMsg, msg); }

// One edit uses the three in turn: beginmsg from jdataview_begincellchange, msg from
// jdataview_setcellvalue, endmsg from jdataview_endcellchange. Passing null turns that message
// off.
void jcolumn_setvaluemsg(t_object *column, t_symbol *msg, t_symbol *beginmsg, t_symbol *endmsg)
{
    setMessage(column, &Column::valueMsg, msg);
    setMessage(column, &Column::beginChangeMsg, beginmsg);
    setMessage(column, &Column::endChangeMsg, endmsg);
}

long jdataview_getheight(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    // Rounded to whole pixels, halves upward: 17.5 gives 18. jdataview_getrowheight returns the
    // exact value.
    return d ? std::lround(d->rowHeight) : 0;
}

double jdataview_getcolumnheaderheight(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->headerHeight : 0.0;
}

long jdataview_getautosizerightcolumn(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d && d->autosizeRight ? 1 : 0;
}

void jdataview_getselectcolor(t_object *dv, t_jrgba *color)
{
    DataView *d = dataViewOf(dv);
    // For an invalid view the caller's colour is left as it was.
    if (d && color)
        *color = d->selectColor;
}

short jdataview_getcanselectmultiple(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d && d->multiSelect ? 1 : 0;
}

long jdataview_getkeyfocusable(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d && d->keyFocusable ? 1 : 0;
}

long jdataview_getenabledeletekey(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d && d->deleteKey ? 1 : 0;
}

long jdataview_getdragenabled(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d && d->dragEnabled ? 1 : 0;
}


t_symbol *jdataview_getfontname(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->fontName : nullptr;
}

double jdataview_getfontsize(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->fontSize : 0.0;
}


// The column jdataview_keynavigate compares typed text with; null turns that search off.
void jdataview_setsearchcolumn(t_object *dv, t_object *column)
{
    if (DataView *d = dataViewOf(dv))
        d->searchColumn = column ? columnOf(column) : nullptr;
}

long jdataview_getcelltext(t_object *dv, t_symbol *column, t_rowref row, char *text, long size)
{
    // Emptied before the checks, so a caller that ignores the -1 still finds a terminated text.
    if (text && size > 0)
        text[0] = '\0';
    DataView *d = dataViewOf(dv);
    if (!d || !d->client || !column || !row || !text || size <= 0)
        return -1;
    object_method(d->client, gensym("getcelltext"), column, row, text, size);
    // Unlike cellText, this gives the client a single try with the caller's buffer; a longer text
    // ends at size - 1. The 0 returned says that the client was asked, not that it had a text.
    text[size - 1] = '\0';
    return 0;
}

long jdataview_getcelltooltip(t_object *dv, t_symbol *column, t_rowref row, t_rect *cell, char *text, long size)
{
    if (text && size > 0)
        text[0] = '\0';
    DataView *d = dataViewOf(dv);
    if (!d || !d->client || !column || !row || !text || size <= 0)
        return -1;
    object_method(d->client, gensym("getcelltooltip"), column, row, cell, text, size);
    text[size - 1] = '\0';
    return 0;
}

// Tells whether the client has a colour method at all, so a caller can find out once and not for
// every cell.
long jdataview_colorbycell(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d && d->client && my_object_getmethod(d->client, gensym("getcellcolor")) ? 1 : 0;
}

// Without a client the colour is not written, so the caller should fill in its default first.
void jdataview_getcellcolor(t_object *dv, t_symbol *column, t_rowref row, long odd, t_jrgba *color)
{
    DataView *d = dataViewOf(dv);
    if (d && d->client)
        object_method(d->client, gensym("getcellcolor"), column, row, odd, color);
}

void jdataview_getrowcolor(t_object *dv, t_rowref row, long odd, t_jrgba *color)
{
    DataView *d = dataViewOf(dv);
    if (!d || !color)
        return;
    // The stripe colour is set before the client is asked, so a client that leaves some rows alone
    // gets the ordinary stripes for them.
    if (row && d->client && zgetfn(d->client, gensym("getrowcolor"))) {
        *color = odd ? d->rowColor2 : d->rowColor1;
        object_method(d->client, gensym("getrowcolor"), row, odd, color);
        return;
    }
    *color = odd ? d->rowColor2 : d->rowColor1;
}

long jdataview_getcelleditable(t_object *dv, t_symbol *column, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    // Cells count as editable unless the client has a method that says otherwise; a null column or
    // row also gives 1.
    method m = d && d->client && column && row ? my_object_getmethod(d->client, gensym("getcelleditable")) : nullptr;
    if (!m)
        return 1;
    // Called through a typed pointer; the client's integer answer comes back in a pointer-sized
    // result and is converted to a long.
    return static_cast<long>(reinterpret_cast<intptr_t>(
        reinterpret_cast<void *(*)(t_object *, t_symbol *, t_rowref)>(m)(d->client, column, row)));
}

long jdataview_getcellcomponent(t_object *dv, t_symbol *column, t_rowref row, long *options, t_symbol **symbol)
{
    if (options)
        *options = 0;
    if (symbol)
        *symbol = gensym("");
    DataView *d = dataViewOf(dv);
    Column *c = d && column && row ? findColumn(*d, column) : nullptr;
    if (!c)
        return 0;
    // Without a per-row message, or without a client to ask, every row of the column has the same
    // kind of component.
    if (!c->rowComponentMsg || !d->client)
        return c->component;
    // Starts at 0, so a client that does not answer gives the same result as an unknown column.
    long kind = 0;
    object_method(d->client, c->rowComponentMsg, column, row, &kind, options, symbol);
    return kind;
}

long jdataview_getcellvalue(t_object *dv, t_symbol *column, t_rowref row, long *count, t_atom *values)
{
    DataView *d = dataViewOf(dv);
    if (!d || !d->client || !column || !row || !count || !values)
        return -1;
    object_method(d->client, gensym("getcellvalue"), column, row, count, values);
    return 0;
}

namespace {

// Writes *d in every case, and a column is returned only when *d is a view; callers that have
// tested the column may use d untested.
Column *columnFor(t_object *dv, t_symbol *column, t_rowref row, DataView **d)
{
    *d = dataViewOf(dv);
    return *d && column && row ? findColumn(**d, column) : nullptr;
}

} // namespace

void jdataview_setcellvalue(t_object *dv, t_symbol *column, t_rowref row, long count, t_atom *values)
{
    DataView *d = nullptr;
    Column *c = columnFor(dv, column, row, &d);
    if (c && d->client && c->valueMsg)
        object_method(d->client, c->valueMsg, column, row, count, values);
}

void jdataview_begincellchange(t_object *dv, t_symbol *column, t_rowref row)
{
    DataView *d = nullptr;
    Column *c = columnFor(dv, column, row, &d);
    if (!c)
        return;
    // The flag marks an edit in progress and is set before the client hears of it, with or without
    // a begin message on the column.
    d->inCellChange = true;
    if (d->client && c->beginChangeMsg)
        object_method(d->client, c->beginChangeMsg, column, row);
}

void jdataview_endcellchange(t_object *dv, t_symbol *column, t_rowref row)
{
    DataView *d = nullptr;
    Column *c = columnFor(dv, column, row, &d);
    if (!c)
        return;
    // Cleared first, so the change already counts as over when the client gets the end message.
    d->inCellChange = false;
    if (d->client && c->endChangeMsg)
        object_method(d->client, c->endChangeMsg, column, row);
}

t_object *jdataview_getrowobject(t_object *dv, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    return d && d->client ? static_cast<t_object *>(object_method(d->client, gensym("getrowobject"), row)) : nullptr;
}

t_object *jdataview_getdragreceiver(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    // Only a client that has this method is asked; for others there is no receiver.
    if (!d || !d->client || !zgetfn(d->client, gensym("dragreceiver")))
        return nullptr;
    return static_cast<t_object *>(object_method(d->client, gensym("dragreceiver")));
}

namespace {

/* A client method called directly, for the messages that pass doubles: the caller casts it
   to the message's own type. */
method directMethod(DataView *d, t_symbol *selector, t_object **client)
{
    // Accepts a null view, so jdataview_clientpaintcell can pass the result of dataViewOf straight
    // in.
    if (!d || !d->client || !selector)
        return nullptr;
    // Method and target are looked up as a pair. The target need not be d->client, so callers must
    // pass the object returned in *client as the first argument.
    method m = object_method_direct_getmethod(d->client, selector);
    *client = static_cast<t_object *>(object_method_direct_getobject(d->client, selector));
    return m && *client ? m : nullptr;
}

using CellMouse = void (*)(t_object *, t_symbol *, t_rowref, double, double);

// Serves enter, move and exit alike: which selects the column's message. A column without that
// message, or a client without the method, makes the event pass silently.
void cellMouse(t_object *dv, t_symbol *Column::*which, t_symbol *column, t_rowref row, double x,
               double y)
{
    DataView *d = dataViewOf(dv);
    Column *c = d && column ? findColumn(*d, column) : nullptr;
    if (!c || !row)
        return;
    t_object *client = nullptr;
    if (method m = directMethod(d, c->*which, &client))
        reinterpret_cast<CellMouse>(reinterpret_cast<void (*)()>(m))(client, column, row, x, y);
}

} // namespace

void jdataview_clientpaintcell(t_object *dv, t_symbol *selector, t_object *patcherview, t_symbol *column,
                               t_rowref row, double width, double height, long selected, long index)
{
    t_object *client = nullptr;
    using Paint = void (*)(t_object *, t_object *, t_symbol *, t_rowref, double, double, long, long);
    // The cast has to match the client's parameter list exactly, as the compiler cannot check it;
    // width and height travel as doubles. The column goes to the client as given, without a lookup
    // in the view.
    if (method m = directMethod(dataViewOf(dv), selector, &client))
        reinterpret_cast<Paint>(reinterpret_cast<void (*)()>(m))(client, patcherview, column, row, width, height, selected, index);
}

namespace {

// These messages are optional, so the client is tested for the method first. needsColumn also
// decides the argument list: column and row, or the row alone.
void tellClient(t_object *dv, const char *message, t_symbol *column, t_rowref row, bool needsColumn)
{
    DataView *d = dataViewOf(dv);
    if (!d || !d->client || !row || (needsColumn && !column) || !zgetfn(d->client, gensym(message)))
        return;
    if (needsColumn)
        object_method(d->client, gensym(message), column, row);
    else
        object_method(d->client, gensym(message), row);
}

} // namespace

void jdataview_selected(t_object *dv, t_symbol *column, t_rowref row) { tellClient(dv, "selected", column, row, true); }
void jdataview_selectedrow(t_object *dv, t_rowref row) { tellClient(dv, "selectedrow", nullptr, row, false); }
void jdataview_doubleclick(t_object *dv, t_symbol *column, t_rowref row) { tellClient(dv, "doubleclick", column, row, true); }

void jdataview_contextualclick(t_object *dv, t_symbol *column, t_rowref row)
{
    tellClient(dv, "contextualclick", column, row, true);
}

void jdataview_cellenter(t_object *dv, t_symbol *column, t_rowref row, double x, double y)
{
    cellMouse(dv, &Column::enterMsg, column, row, x, y);
}

void jdataview_cellexit(t_object *dv, t_symbol *column, t_rowref row, double x, double y)
{
    cellMouse(dv, &Column::exitMsg, column, row, x, y);
}

void jdataview_cellmove(t_object *dv, t_symbol *column, t_rowref row, double x, double y)
{
    cellMouse(dv, &Column::movedMsg, column, row, x, y);
}

// Moves to the best match for typed text. With "ca" typed and the rows "Apple", "Cabin" and "Car",
// the shared starts are 0, 2 and 2 letters long, and "Cabin" is chosen because a later row must
// match more to replace it. Case is ignored by raising both sides to capitals.
void jdataview_keynavigate(t_object *dv, const char *text)
{
    DataView *d = dataViewOf(dv);
    if (!d || !d->searchColumn || !text || !text[0])
        return;
    /* The row whose text shares the longest start with the typed text, the first of them. */
    const juce::String typed = juce::String::fromUTF8(validUtf8(text).c_str()).toUpperCase();
    int best = -1;
    int matched = -1;
    // A copy, since reading the cell texts runs client code while the loop goes on.
    const std::vector<t_rowref> rows = sectionRows(*firstSection(*d));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const juce::String cell =
            juce::String::fromUTF8(validUtf8(cellText(*d, d->searchColumn->name, rows[i])).c_str()).toUpperCase();
        int n = 0;
        while (n < typed.length() && n < cell.length() && cell[n] == typed[n])
            ++n;
        if (n > matched) {
            matched = n;
            best = static_cast<int>(i);
        }
    }
    // matched starts at -1, so the first row is taken as best even with nothing in common; the
    // test for 0 keeps such a row from being selected.
    if (best < 0 || matched == 0)
        return;
    // Lives on the stack, which is enough because notify returns only after the components have
    // handled it; they must not keep the address.
    t_celldesc cell{best, d->searchColumn->id, firstSection(*d), 0};
    // The row is brought into view, then its cell selected, and only then does the client hear
    // "selected".
    notify(*d, "showrow", rows[static_cast<std::size_t>(best)]);
    notify(*d, "selectcell", &cell);
    jdataview_selected(dv, d->searchColumn->name, rows[static_cast<std::size_t>(best)]);
}

} // extern "C"
