/* The table view's model and its C surface: columns, rows, settings and the client's cell
   messages. Rows are the client's references, kept in display order; the lists that show them
   (dataviewlist.cpp) ask only for the rows they paint. */

#include "toolkit/dataview/dataview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "toolkit/dataview/dataviewinternal.h"

using zov::asMethod;

namespace zov::toolkit {

namespace {

struct DataViewObject {
    t_object ob;
    DataView *impl;
};

t_class *g_viewClass = nullptr;
t_class *g_columnClass = nullptr;
DataViewSeams g_seams;

void freeDataView(DataViewObject *x)
{
    DataView *d = x->impl;
    if (!d)
        return;
    for (Shown &s : d->shown)
        if (DataViewList *list = s.list.getComponent())
            delete list;
    for (Column *c : d->columns)
        freeobject(&c->ob);
    delete d;
    x->impl = nullptr;
}

void registerClasses()
{
    if (g_viewClass)
        return;
    g_viewClass = class_new("jdataview", nullptr, asMethod(&freeDataView), sizeof(DataViewObject), nullptr, 0);
    class_register(gensym("nobox"), g_viewClass);
    g_columnClass = class_new("jcolumn", nullptr, nullptr, sizeof(Column), nullptr, 0);
    class_register(gensym("nobox"), g_columnClass);
}

Column *columnOf(t_object *c) { return reinterpret_cast<Column *>(c); }

/* One of the messages a column sends its client. */
void setMessage(t_object *column, t_symbol *Column::*which, t_symbol *msg)
{
    if (column)
        columnOf(column)->*which = msg;
}

Column *findColumn(DataView &d, t_symbol *name)
{
    for (Column *c : d.columns)
        if (c->name == name)
            return c;
    return nullptr;
}

long clampWidth(const Column &c, long width) { return std::clamp(width, c.minWidth, std::max(c.minWidth, c.maxWidth)); }

void forEachList(DataView &d, void (*fn)(DataViewList &, void *), void *arg)
{
    for (Shown &s : d.shown)
        if (DataViewList *list = s.list.getComponent())
            fn(*list, arg);
}

void settingsChanged(DataView &d)
{
    forEachList(d, [](DataViewList &l, void *) { l.applySettings(); }, nullptr);
}

void rowsChanged(DataView &d)
{
    forEachList(d, [](DataViewList &l, void *) { l.rowsChanged(); }, nullptr);
}

DataViewList *listFor(DataView &d, t_object *view)
{
    for (Shown &s : d.shown)
        if (s.view == view)
            return s.list.getComponent();
    return nullptr;
}

int indexOf(const DataView &d, t_rowref row)
{
    auto it = std::find(d.rows.begin(), d.rows.end(), row);
    return it == d.rows.end() ? -1 : static_cast<int>(it - d.rows.begin());
}

std::vector<t_rowref> selectedRows(DataView &d, t_object *view)
{
    std::vector<t_rowref> out;
    DataViewList *list = listFor(d, view);
    if (!list)
        return out;
    const juce::SparseSet<int> set = list->getSelectedRows();
    for (int i = 0; i < set.size(); ++i)
        if (set[i] >= 0 && set[i] < static_cast<int>(d.rows.size()))
            out.push_back(d.rows[static_cast<std::size_t>(set[i])]);
    return out;
}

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
    if (!*out)
        return;
    std::copy(rows.begin(), rows.end(), *out);
    if (count)
        *count = static_cast<long>(rows.size());
}

/* Each list's selection, as rows, across a change of order or membership. */
struct KeptSelections {
    std::vector<std::pair<DataViewList *, std::vector<t_rowref>>> lists;
};

KeptSelections keepSelections(DataView &d)
{
    KeptSelections kept;
    for (Shown &s : d.shown)
        if (DataViewList *list = s.list.getComponent())
            kept.lists.emplace_back(list, selectedRows(d, s.view));
    return kept;
}

void restoreSelections(DataView &d, const KeptSelections &kept)
{
    for (const auto &[list, rows] : kept.lists) {
        juce::SparseSet<int> set;
        for (t_rowref r : rows)
            if (int i = indexOf(d, r); i >= 0)
                set.addRange({i, i + 1});
        list->rowsChanged();
        list->setSelectedRows(set, juce::dontSendNotification);
    }
}

void removeRows(DataView &d, const std::vector<t_rowref> &gone)
{
    if (gone.empty())
        return;
    KeptSelections kept = keepSelections(d);
    d.rows.erase(std::remove_if(d.rows.begin(), d.rows.end(),
                                [&](t_rowref r) { return std::find(gone.begin(), gone.end(), r) != gone.end(); }),
                 d.rows.end());
    for (auto &[list, rows] : kept.lists)
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](t_rowref r) { return std::find(gone.begin(), gone.end(), r) != gone.end(); }),
                   rows.end());
    restoreSelections(d, kept);
}

/* The value a row sorts by: the client's number when it has one, else its text. */
struct SortKey {
    bool numeric;
    double number;
    std::string text;
};

SortKey sortKey(DataView &d, t_symbol *column, t_rowref row)
{
    long found = 0;
    t_atom value{};
    if (d.client)
        object_method(d.client, gensym("getcellvalue"), column, row, &found, &value);
    if (found)
        return {true, atom_getfloat(&value), {}};
    return {false, 0.0, cellText(d, column, row)};
}

} // namespace

DataView *dataViewOf(t_object *dv)
{
    if (!dv || !g_viewClass || object_class(dv) != g_viewClass)
        return nullptr;
    return reinterpret_cast<DataViewObject *>(dv)->impl;
}

std::vector<ColumnSpan> columnSpans(const DataView &d, int totalWidth)
{
    std::vector<ColumnSpan> spans;
    int x = 0;
    for (Column *c : d.columns) {
        if (!c->visible)
            continue;
        spans.push_back({c, x, static_cast<int>(c->width)});
        x += static_cast<int>(c->width);
    }
    if (d.autosizeRight && !spans.empty())
        spans.back().width = std::max(0, totalWidth - spans.back().x);
    return spans;
}

std::string cellText(DataView &d, t_symbol *column, t_rowref row)
{
    if (!d.client)
        return {};
    std::vector<char> buffer(512);
    for (;;) {
        buffer[0] = '\0';
        object_method(d.client, gensym("getcelltext"), column, row, buffer.data(), static_cast<long>(buffer.size()));
        buffer.back() = '\0';
        const std::size_t length = std::strlen(buffer.data());
        /* A text that filled the buffer (less a cut UTF-8 sequence) may have been cut. */
        if (length + 4 < buffer.size() - 1 || buffer.size() >= (1u << 24))
            return std::string(buffer.data(), length);
        buffer.assign(buffer.size() * 2, '\0');
    }
}

void setDataViewSeams(const DataViewSeams &seams) { g_seams = seams; }
const DataViewSeams &dataViewSeams() { return g_seams; }

juce::ListBox *dataViewList(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    return d ? listFor(*d, view) : nullptr;
}

long dataViewCellsPainted(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->cellsPainted : 0;
}

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" {

t_object *jdataview_new(void)
{
    registerClasses();
    auto *x = static_cast<DataViewObject *>(object_alloc(g_viewClass));
    if (!x)
        return nullptr;
    x->impl = new DataView;
    x->impl->self = &x->ob;
    return &x->ob;
}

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

t_object *jdataview_addcolumn(t_object *dv, t_symbol *name, t_symbol *before, short)
{
    DataView *d = dataViewOf(dv);
    if (!d || !name || !name->s_name[0] || findColumn(*d, name))
        return nullptr;
    auto *c = static_cast<Column *>(object_alloc(g_columnClass));
    if (!c)
        return nullptr;
    c->owner = d;
    c->name = name;
    c->label = name;
    c->width = 100;
    c->minWidth = 10;
    c->maxWidth = 10000;
    c->hideable = false;
    c->visible = true;
    c->clueMsg = c->paintMsg = c->enterMsg = c->movedMsg = c->exitMsg = nullptr;
    auto at = d->columns.end();
    if (Column *b = before ? findColumn(*d, before) : nullptr)
        at = std::find(d->columns.begin(), d->columns.end(), b);
    d->columns.insert(at, c);
    settingsChanged(*d);
    return &c->ob;
}

t_object *jdataview_getnamedcolumn(t_object *dv, t_symbol *name)
{
    DataView *d = dataViewOf(dv);
    Column *c = d ? findColumn(*d, name) : nullptr;
    return c ? &c->ob : nullptr;
}

void jcolumn_setlabel(t_object *column, t_symbol *label)
{
    if (column && label)
        columnOf(column)->label = label;
}

void jcolumn_setwidth(t_object *column, long width)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    c->width = clampWidth(*c, width);
    settingsChanged(*c->owner);
}

void jcolumn_setminwidth(t_object *column, long width)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    c->minWidth = std::max(0L, width);
    c->width = clampWidth(*c, c->width);
}

void jcolumn_setmaxwidth(t_object *column, long width)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    c->maxWidth = std::max(0L, width);
    c->width = clampWidth(*c, c->width);
}

void jcolumn_sethideable(t_object *column, long on)
{
    if (column)
        columnOf(column)->hideable = on != 0;
}

void jcolumn_setvisible(t_object *column, long on)
{
    if (!column)
        return;
    Column *c = columnOf(column);
    c->visible = on != 0;
    settingsChanged(*c->owner);
}

long jcolumn_getvisible(t_object *column) { return column && columnOf(column)->visible ? 1 : 0; }
long jcolumn_getwidth(t_object *column) { return column ? columnOf(column)->width : 0; }

void jcolumn_setcluemsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::clueMsg, msg); }
void jcolumn_setcustompaint(t_object *column, t_symbol *msg) { setMessage(column, &Column::paintMsg, msg); }
void jcolumn_setcellentermsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::enterMsg, msg); }
void jcolumn_setcellmovedmsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::movedMsg, msg); }
void jcolumn_setcellexitmsg(t_object *column, t_symbol *msg) { setMessage(column, &Column::exitMsg, msg); }

void jdataview_addrows(t_object *dv, long count, t_rowref *rows)
{
    DataView *d = dataViewOf(dv);
    if (!d || count <= 0 || !rows)
        return;
    d->rows.insert(d->rows.end(), rows, rows + count);
    rowsChanged(*d);
}

void jdataview_addrow(t_object *dv, t_rowref row) { jdataview_addrows(dv, 1, &row); }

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
    d->rows.clear();
    forEachList(*d, [](DataViewList &l, void *) {
        l.deselectAllRows();
        l.rowsChanged();
    }, nullptr);
}

long jdataview_getnumrows(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? static_cast<long>(d->rows.size()) : 0;
}

void jdataview_showrow(t_object *dv, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    const int i = d ? indexOf(*d, row) : -1;
    if (i < 0)
        return;
    forEachList(*d, [](DataViewList &l, void *arg) { l.scrollToEnsureRowIsOnscreen(*static_cast<int *>(arg)); },
                const_cast<int *>(&i));
}

void jdataview_redrawrow(t_object *dv, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    int i = d ? indexOf(*d, row) : -1;
    if (i >= 0)
        forEachList(*d, [](DataViewList &l, void *arg) { l.repaintRow(*static_cast<int *>(arg)); }, &i);
}

void jdataview_redrawcell(t_object *dv, t_symbol *column, t_rowref row)
{
    DataView *d = dataViewOf(dv);
    const int i = d ? indexOf(*d, row) : -1;
    if (i < 0)
        return;
    for (Shown &s : d->shown)
        if (DataViewList *list = s.list.getComponent())
            list->repaintCell(column, i);
}

void jdataview_sort(t_object *dv, t_symbol *column, long ascending)
{
    DataView *d = dataViewOf(dv);
    if (!d || !column || d->rows.size() < 2)
        return;
    KeptSelections kept = keepSelections(*d);
    std::vector<std::pair<SortKey, t_rowref>> keyed;
    keyed.reserve(d->rows.size());
    for (t_rowref r : d->rows)
        keyed.emplace_back(sortKey(*d, column, r), r);
    std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto &a, const auto &b) {
        const SortKey &x = ascending ? a.first : b.first;
        const SortKey &y = ascending ? b.first : a.first;
        if (x.numeric != y.numeric)
            return x.numeric;
        return x.numeric ? x.number < y.number : x.text < y.text;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        d->rows[i] = keyed[i].second;
    restoreSelections(*d, kept);
}

void jdataview_getallrows(t_object *dv, long *count, t_rowref **rows)
{
    DataView *d = dataViewOf(dv);
    handOut(d ? d->rows : std::vector<t_rowref>{}, count, rows);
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
    std::vector<t_rowref> gone = selectedRows(*d, view);
    if (gone.empty())
        return;
    removeRows(*d, gone);
    if (d->client)
        object_method(d->client, gensym("deleterows"), static_cast<long>(gone.size()), gone.data());
}

void jdataview_selectallforview(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    DataViewList *list = d ? listFor(*d, view) : nullptr;
    if (list && !d->rows.empty())
        list->selectRangeOfRows(0, static_cast<int>(d->rows.size()) - 1, true);
}

long jdataview_selectedrowcountforview(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    DataViewList *list = d ? listFor(*d, view) : nullptr;
    return list ? list->getNumSelectedRows() : 0;
}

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
            if (cell.empty())
                continue;
            if (!first && separator)
                out += separator;
            out += cell;
            first = false;
        }
        out += '\n';
    }
    *text = sysmem_newptr(out.size() + 1);
    if (*text)
        std::memcpy(*text, out.c_str(), out.size() + 1);
}

void jdataview_savecolumnwidths(t_object *dv, t_dictionary **d)
{
    if (!d)
        return;
    *d = nullptr;
    DataView *x = dataViewOf(dv);
    if (!x)
        return;
    *d = dictionary_new();
    for (Column *c : x->columns) {
        t_dictionary *entry = dictionary_new();
        dictionary_appendlong(entry, gensym("width"), c->width);
        dictionary_appendlong(entry, gensym("visible"), c->visible ? 1 : 0);
        dictionary_appenddictionary(*d, c->name, &entry->ob);
    }
}

void jdataview_restorecolumnwidths(t_object *dv, t_dictionary *d)
{
    DataView *x = dataViewOf(dv);
    if (!x || !d)
        return;
    for (Column *c : x->columns) {
        t_dictionary *entry = nullptr;
        if (dictionary_getdictionary(d, c->name, reinterpret_cast<t_object **>(&entry)) != ZOV_ERR_NONE || !entry ||
            object_classname(&entry->ob) != gensym("dictionary"))
            continue;
        t_atom value{};
        if (dictionary_getatom(entry, gensym("width"), &value) == ZOV_ERR_NONE &&
            (atom_gettype(&value) == ATOM_LONG || atom_gettype(&value) == ATOM_FLOAT)) {
            const double w = atom_getfloat(&value);
            if (std::isfinite(w))
                c->width = clampWidth(*c, static_cast<long>(std::clamp(w, -1e9, 1e9)));
        }
        if (c->hideable && dictionary_getatom(entry, gensym("visible"), &value) == ZOV_ERR_NONE &&
            atom_gettype(&value) == ATOM_LONG)
            c->visible = atom_getlong(&value) != 0;
    }
    settingsChanged(*x);
}

void jdataview_patchervis(t_object *dv, t_object *view, t_object *box)
{
    DataView *d = dataViewOf(dv);
    if (!d || !view || listFor(*d, view))
        return;
    auto *list = new DataViewList(*d, view);
    d->shown.push_back({view, list});
    /* The box component owns what it holds and deletes it with itself. */
    object_method(view, gensym("setcontainedcomponent"), box, static_cast<juce::Component *>(list));
    if (!list->getParentComponent()) {
        d->shown.pop_back();
        delete list;
    }
}

void jdataview_patcherinvis(t_object *dv, t_object *view)
{
    DataView *d = dataViewOf(dv);
    if (!d)
        return;
    d->shown.erase(std::remove_if(d->shown.begin(), d->shown.end(),
                                  [view](const Shown &s) { return s.view == view || !s.list.getComponent(); }),
                   d->shown.end());
}

#define DATAVIEW_SETTER(name, type, field, conversion)                                                               \
    void name(t_object *dv, type value)                                                                            \
    {                                                                                                              \
        if (DataView *d = dataViewOf(dv)) {                                                                        \
            d->field = conversion;                                                                                 \
            settingsChanged(*d);                                                                                   \
        }                                                                                                          \
    }

DATAVIEW_SETTER(jdataview_setfontname, t_symbol *, fontName, value)
DATAVIEW_SETTER(jdataview_setdragenabled, long, dragEnabled, value != 0)
DATAVIEW_SETTER(jdataview_setmultiselect, long, multiSelect, value != 0)
DATAVIEW_SETTER(jdataview_setkeyfocusable, long, keyFocusable, value != 0)
DATAVIEW_SETTER(jdataview_setenabledeletekey, long, deleteKey, value != 0)
DATAVIEW_SETTER(jdataview_setcolumnheadercluemsg, t_symbol *, headerClueMsg, value)
DATAVIEW_SETTER(jdataview_setvscroll, long, vscroll, value != 0)
DATAVIEW_SETTER(jdataview_sethscroll, long, hscroll, value != 0)
DATAVIEW_SETTER(jdataview_setautosizeright, long, autosizeRight, value != 0)
DATAVIEW_SETTER(jdataview_setfontsize, double, fontSize, std::isfinite(value) && value > 0 ? value : d->fontSize)
DATAVIEW_SETTER(jdataview_setrowheight, double, rowHeight,
                std::isfinite(value) && value >= 1 ? std::min(value, 4096.0) : d->rowHeight)
DATAVIEW_SETTER(jdataview_setcolumnheaderheight, double, headerHeight,
                std::isfinite(value) && value >= 0 ? value : d->headerHeight)
DATAVIEW_SETTER(jdataview_setselectcolor, const t_jrgba *, selectColor, value ? *value : d->selectColor)
DATAVIEW_SETTER(jdataview_setrowcolor1, const t_jrgba *, rowColor1, value ? *value : d->rowColor1)
DATAVIEW_SETTER(jdataview_setrowcolor2, const t_jrgba *, rowColor2, value ? *value : d->rowColor2)

double jdataview_getrowheight(t_object *dv)
{
    DataView *d = dataViewOf(dv);
    return d ? d->rowHeight : 0.0;
}

} // extern "C"
