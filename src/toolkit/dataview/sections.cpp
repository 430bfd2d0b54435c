/* The data view's sections and the row side that works on them: each section's rows in a row
   index map, rows to places and back, enabling, and the redraw requests that may come from
   any thread (the components hear them on the main thread only). */

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/threads.h"
#include "object/atomaccessors.h"
#include "time/deferred.h"
#include "time/mainqueue.h"
#include "toolkit/dataview/dataview.h"
#include "toolkit/dataview/dataviewinternal.h"
#include "toolkit/dataview/indexmap.h"

using zov::asMethod;

namespace zov::toolkit {

namespace {

/* Views alive: a redraw deferred from another thread reaches only a view that still exists. */
std::mutex g_liveLock;
// Holds the public objects, not the DataView structs. initSections adds an entry, freeSections
// removes it, and both do so under g_liveLock, as does the lookup in dataViewAlive.
std::unordered_set<t_object *> g_live;


// Several callers pass the address of a local t_celldesc as data, so a receiver must read it
// during the call and not keep the pointer.
void notifyAll(DataView &d, const char *name, void *data = nullptr) { jdataview_compnotify(d.self, gensym(name), data); }

// Runs from redrawQueue with the DataView given to qelem_new. Several requests made before the
// queue fires end in one repaint.
void redrawEverything(DataView *d)
{
    if (d)
        notifyAll(*d, "cellschanged");
}

void recount(DataView *d)
{
    if (d)
        notifyAll(*d, "numrowschanged");
}

// The section owns the row map made here. The opaque pointer and the icon are stored as given, and
// freeSection leaves both alone.
Section *newSection(t_symbol *name, void *opaque, struct _jsurface *icon, bool open, bool headerVisible)
{
    auto *s = reinterpret_cast<Section *>(sysmem_newptrclear(sizeof(Section)));
    *s = Section{name, static_cast<char>(open ? 1 : 0), static_cast<char>(headerVisible ? 1 : 0), indexmap_new(),
                 opaque, icon};
    return s;
}

void freeSection(Section *s)
{
    // The map goes first because its pointer lives in the block freed next.
    object_free(s->rows);
    sysmem_freeptr(s);
}

/* The row's section and index: the first section holding it, else index 0 of the first. */
long place(DataView &d, t_rowref row, Section **section)
{
    for (Section *s : d.sections) {
        // The map answers 0 for success, and only then is index meaningful. Each section is asked
        // in list order, so a row present in two sections is placed in the earlier one.
        t_atom_long index = 0;
        if (indexmap_indexfromdata(s->rows, row, &index) == 0) {
            *section = s;
            return static_cast<long>(index);
        }
    }
    *section = d.sections.empty() ? nullptr : d.sections.front();
    return 0;
}

long columnId(DataView &d, t_symbol *column)
{
    if (!column)
        return -1;
    // There is no early exit, so the last column of that name wins. An unknown name keeps -1,
    // which jdataview_dfn turns into a full repaint when the message is 1cellchanged.
    long id = -1;
    for (Column *c : d.columns)
        if (c->name == column)
            id = c->id;
    return id;
}

void deferRedraw(DataView &d, const char *message, long column, long index, Section *section)
{
    // The order column, index, section is what jdataview_dfn unpacks. The section travels as a
    // bare pointer and may be freed before the message arrives, so the receiver looks it up in the
    // list before using it.
    t_atom atoms[3];
    atom_setlong(atoms, column);
    atom_setlong(atoms + 1, index);
    atom_setobj(atoms + 2, section);
    defer(d.self, asMethod(&jdataview_dfn), gensym(message), 3, atoms);
}

} // namespace

bool dataViewAlive(t_object *dv)
{
    // Only the pointer's value is compared and the object is not read, so this can be asked about
    // a view that has already been freed.
    std::lock_guard<std::mutex> held(g_liveLock);
    return g_live.count(dv) != 0;
}

void initSections(DataView &d)
{
    // The starting section is open with its header hidden, so a view that never adds sections
    // shows its rows as a plain flat table.
    d.sections.push_back(newSection(gensym("default"), nullptr, nullptr, true, false));
    d.redrawQueue = qelem_new(&d, asMethod(&redrawEverything));
    d.rowsQueue = qelem_new(&d, asMethod(&recount));
    // The view is registered last, once its first section and both queues exist.
    std::lock_guard<std::mutex> held(g_liveLock);
    g_live.insert(d.self);
}

void freeSections(DataView &d)
{
    {
        // Deregistering comes before anything is freed, so a deferred message that arrives later
        // stops at dataViewAlive. The inner block releases the lock before the longer teardown
        // starts.
        std::lock_guard<std::mutex> held(g_liveLock);
        g_live.erase(d.self);
    }
    freeNavigationCache(d);
    // The queues hold the DataView's address as their argument, so they must be gone before it is.
    // Nulling the pointers afterwards lets rowsChanged skip a queue that no longer exists.
    qelem_free(static_cast<t_qelem *>(d.redrawQueue));
    qelem_free(static_cast<t_qelem *>(d.rowsQueue));
    d.redrawQueue = d.rowsQueue = nullptr;
    for (Section *s : d.sections)
        freeSection(s);
    d.sections.clear();
}

Section *firstSection(DataView &d)
{
    // The list can be empty after jdataview_deletesections with all set. A fresh default section
    // is made then, so callers can use the result without a null check.
    if (d.sections.empty())
        d.sections.push_back(newSection(gensym("default"), nullptr, nullptr, true, false));
    return d.sections.front();
}

Section *sectionOf(DataView *d, void *s)
{
    if (!d || !s)
        return nullptr;
    // The handle is searched for by address and not dereferenced, so a stale or foreign pointer
    // gives null. The section calls taking a handle from outside go through here first.
    auto it = std::find(d->sections.begin(), d->sections.end(), static_cast<Section *>(s));
    return it == d->sections.end() ? nullptr : *it;
}

std::vector<t_rowref> sectionRows(const Section &s)
{
    std::vector<t_rowref> out;
    const t_atom_long n = indexmap_getsize(s.rows);
    // A negative size is raised to 0 before the cast, since as an unsigned number it would ask for
    // an enormous reservation.
    out.reserve(static_cast<std::size_t>(std::max<t_atom_long>(n, 0)));
    // Null entries are left out. With rows A, null, B the result is A, B, so a position in it can
    // differ from the index in the map.
    for (t_atom_long i = 0; i < n; ++i)
        if (t_rowref r = indexmap_datafromindex(s.rows, i))
            out.push_back(r);
    return out;
}

long firstSectionIndex(DataView &d, t_rowref row)
{
    t_atom_long index = -1;
    // Unlike place, this looks in the first section only and reports a missing row as -1 instead
    // of 0.
    return indexmap_indexfromdata(firstSection(d)->rows, row, &index) == 0 ? static_cast<long>(index) : -1;
}

void rowsChanged(DataView &d)
{
    // On the main thread the components hear at once, before this returns. From any other thread
    // the queue carries the news over, and repeated calls before it fires merge into one recount.
    if (systhread_ismainthread())
        notifyAll(d, "numrowschanged");
    else if (d.rowsQueue)
        qelem_set(static_cast<t_qelem *>(d.rowsQueue));
}

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" {

void *jdataview_newsection(t_object *dv, const char *name, void *opaque, struct _jsurface *icon, char open,
                           char headervisible)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return nullptr;
    Section *s = newSection(gensym(name ? name : ""), opaque, icon, open != 0, headervisible != 0);
    d->sections.push_back(s);
    // The view keeps ownership. The returned pointer is a handle that stays valid until the
    // section is deleted or the view is freed.
    return s;
}

long jdataview_numsections(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? static_cast<long>(d->sections.size()) : 0;
}

void *jdataview_getnthsection(t_object *dv, long index)
{
    DataView *d = dataViewOf(dv);
    if (!d || index < 0 || index >= static_cast<long>(d->sections.size()))
        return nullptr;
    return d->sections[static_cast<std::size_t>(index)];
}

long jdataview_section_getnumrows(t_object *dv, void *section)
{
    Section *s = sectionOf(dataViewOf(dv), section);
    return s ? static_cast<long>(indexmap_getsize(s->rows)) : 0;
}

long jdataview_section_isopen(t_object *dv, void *section)
{
    Section *s = sectionOf(dataViewOf(dv), section);
    return s && s->open ? 1 : 0;
}

void jdataview_section_setopen(t_object *dv, void *section, long open)
{
    DataView *d = dataViewOf(dv);
    Section *s = sectionOf(d, section);
    // Both sides are reduced to true or false first, so asking for 2 on a section stored as 1
    // counts as no change and causes no recount.
    if (!s || (s->open != 0) == (open != 0))
        return;
    s->open = open != 0 ? 1 : 0;
    rowsChanged(*d);
}

long jdataview_section_headervisible(t_object *dv, void *section)
{
    Section *s = sectionOf(dataViewOf(dv), section);
    return s && s->headerVisible ? 1 : 0;
}

t_symbol *jdataview_section_getname(t_object *dv, void *section)
{
    Section *s = sectionOf(dataViewOf(dv), section);
    return s ? s->name : nullptr;
}

struct _jsurface *jdataview_section_geticon(t_object *dv, void *section)
{
    Section *s = sectionOf(dataViewOf(dv), section);
    return s ? s->icon : nullptr;
}

void jdataview_getsectionopenness(t_object *dv, char **state)
{
    DataView *d = dataViewOf(dv);
    if (!d || !state)
        return;
    *state = sysmem_newptrclear(d->sections.size() + 1);
    // The buffer has one byte per section plus a spare zero, so even an empty list asks for one
    // byte. Closed sections are stored as 0, so the length must come from the section count and
    // not from the first zero. The caller owns the buffer.
    if (!*state)
        return;
    for (std::size_t i = 0; i < d->sections.size(); ++i)
        (*state)[i] = d->sections[i]->open;
}

void jdataview_setsectionopenness(t_object *dv, char *state)
{
    DataView *d = dataViewOf(dv);
    if (!d || !state)
        return;
    // Each change can notify the components, so the loop walks a copy that stays intact if the
    // list is altered meanwhile. A section gone by then is ignored by the setter. The state array
    // must have an entry for every section.
    const std::vector<Section *> sections = d->sections;
    for (std::size_t i = 0; i < sections.size(); ++i)
        jdataview_section_setopen(dv, sections[i], state[i]);
}

void jdataview_deletesections(t_object *dv, long all)
{
    DataView *d = dataViewOf(dv);
    if (!d || d->sections.empty())
        return;
    // Sections after the first are freed here and resize then drops their pointers. The first one
    // survives unless all is set.
    for (std::size_t i = 1; i < d->sections.size(); ++i)
        freeSection(d->sections[i]);
    d->sections.resize(1);
    if (all) {
        freeSection(d->sections.front());
        d->sections.clear();
    }
}

void jdataview_clearsections(t_object *dv)
{
    if (DataView *d = dataViewOf(dv))
        for (Section *s : d->sections)
            indexmap_clear(s->rows);
}

void jdataview_addrowtosection(t_object *dv, void *section, t_rowref row) { jdataview_addrowstosection(dv, section, 1, &row); }

void jdataview_addrowstosection(t_object *dv, void *section, long count, t_rowref *rows)
{
    DataView *d = dataViewOf(dv);
    Section *s = sectionOf(d, section);
    if (!s || count <= 0 || !rows)
        return;
    for (long i = 0; i < count; ++i)
        indexmap_append(s->rows, rows[i]);
    // One notice covers the whole batch, however many rows were appended.
    rowsChanged(*d);
}

void jdataview_deleterow(t_object *dv, t_rowref row) { jdataview_deleterows(dv, 1, &row); }

long jdataview_getnumrows(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    long n = 0;
    // Rows of closed sections count too, so this can exceed the number of rows the table displays.
    if (d)
        for (Section *s : d->sections)
            n += static_cast<long>(indexmap_getsize(s->rows));
    return n;
}

t_rowref jdataview_id2row(t_object *dv, void *section, long index)
{
    Section *s = sectionOf(dataViewOf(dv), section);
    return s ? indexmap_datafromindex(s->rows, index) : nullptr;
}

long jdataview_row2id(t_object *dv, t_rowref row, void **section)
{
    DataView *d = dataViewOf(dv);
    Section *s = nullptr;
    const long index = d ? place(*d, row, &s) : 0;
    if (section)
        *section = s;
    return index;
}

void jdataview_celldesc(t_object *dv, t_symbol *column, t_rowref row, t_celldesc *desc)
{
    DataView *d = dataViewOf(dv);
    if (!d || !desc)
        return;
    // Only row, column and section are written. The fourth field keeps what the caller put there,
    // which is how the enable calls carry their flag through.
    Section *s = nullptr;
    desc->row = place(*d, row, &s);
    desc->column = columnId(*d, column);
    desc->section = s;
}

void jdataview_enablerow(t_object *dv, t_rowref row, long enable)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    t_celldesc cell{0, -1, nullptr, enable};
    jdataview_celldesc(dv, nullptr, row, &cell);
    cell.column = -1;
    // The new state is sent first and the change notice second, both with column -1 to mean the
    // whole row.
    notifyAll(*d, "rowenabled", &cell);
    notifyAll(*d, "rowchanged", &cell);
}

void jdataview_enablecell(t_object *dv, t_symbol *column, t_rowref row, long enable)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    t_celldesc cell{0, -1, nullptr, enable};
    jdataview_celldesc(dv, column, row, &cell);
    notifyAll(*d, "cellenabled", &cell);
    notifyAll(*d, "1cellchanged", &cell);
}

void jdataview_redrawcell(t_object *dv, t_symbol *column, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    // Without a full cell address everything is repainted through the queue, which merges repeated
    // requests.
    if (!column || !column->s_name[0] || !row) {
        qelem_set(static_cast<t_qelem *>(d->redrawQueue));
        return;
    }
    Section *s = nullptr;
    const long index = place(*d, row, &s);
    // Rows of a closed section are not displayed, so there is nothing to repaint.
    if (!s || !s->open)
        return;
    deferRedraw(*d, "1cellchanged", columnId(*d, column), index, s);
}

void jdataview_redrawrow(t_object *dv, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    if (!row) {
        qelem_set(static_cast<t_qelem *>(d->redrawQueue));
        return;
    }
    Section *s = nullptr;
    const long index = place(*d, row, &s);
    // Column -1 marks the whole row.
    deferRedraw(*d, "rowchanged", -1, index, s);
}

/* A section gone since the request was made repaints everything rather than name a freed one. */
void jdataview_dfn(t_object *dv, t_symbol *message, short argc, t_atom *argv)
{
    // The liveness test has to stay first, because dv may have been freed while the message
    // waited.
    if (!dataViewAlive(dv) || !message || argc < 2 || !argv)
        return;
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    const long column = static_cast<long>(atom_getlong(argv));
    const long index = static_cast<long>(atom_getlong(argv + 1));
    Section *s = argc > 2 ? sectionOf(d, atom_getobj(argv + 2)) : nullptr;
    // Examples: rowchanged with index 4 and column -1 repaints just that row, while 1cellchanged
    // with index 4 and column -1 repaints everything, since the cell's column is unknown.
    const bool everything = !s || (message == gensym("rowchanged") && index == -1) ||
                            (message == gensym("1cellchanged") && (column == -1 || index == -1));
    if (everything) {
        notifyAll(*d, "cellschanged");
        return;
    }
    t_celldesc cell{index, column, s, 0};
    notifyAll(*d, message->s_name, &cell);
}

} // extern "C"
