/* What the inspector box's files share: its row and category tables. */
#ifndef ZOV_PANELS_INSPECTOR_INSPECTORINTERNAL_H
#define ZOV_PANELS_INSPECTOR_INSPECTORINTERNAL_H

#include <cstdint>
#include <map>
#include <string>

#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "panels/inspector/inspectorbox.h"
#include "zov/dataview.h"

namespace zov::inspector {

/* Attribute name -> row, in byte-wise name order (the order rows are walked and appended). */
using RowTable = std::map<std::string, t_attreditor *>;

struct SectionRecord {
    void *section = nullptr;
    char marked = 0;
    int32_t popupitem = 0;
};
/* Category name -> section, in byte-wise name order (the order sections are made). */
using CategoryTable = std::map<std::string, SectionRecord>;

/* The row a data view's row reference stands for, and the object a row reads from. */
inline t_attreditor *rowOf(t_rowref row) { return reinterpret_cast<t_attreditor *>(row); }
inline t_object *firstOf(t_attreditor *row) { return row ? objectlist_getfirst(row->list) : nullptr; }

/* The row an inspector box has selected (its answer to "getselected"), or null. */
inline t_attreditor *selectedRowOf(t_jinspector *inspector)
{
    if (!inspector)
        return nullptr;
    t_rowref row = reinterpret_cast<t_rowref>(-1);
    object_method(inspector, gensym("getselected"), &row);
    return row == reinterpret_cast<t_rowref>(-1) ? nullptr : rowOf(row);
}

/* A command's answer: the value in its result atom when it has one. */
inline t_zov_err answerCommand(t_atom *rv, t_atom_long value)
{
    if (rv)
        atom_setlong(rv, value);
    return ZOV_ERR_NONE;
}

/* The row tools as commands of a window holding an inspector box in its field `inspector`. */
template <class Holder>
t_zov_err copyRowCommand(Holder *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_copy(x->inspector);
    return answerCommand(rv, 1);
}
template <class Holder>
t_zov_err revertRowCommand(Holder *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_tool_revert(x->inspector, nullptr, selectedRowOf(x->inspector));
    return answerCommand(rv, 1);
}
template <class Holder>
t_zov_err defaultRowCommand(Holder *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_tool_default(x->inspector, nullptr, selectedRowOf(x->inspector));
    return answerCommand(rv, 1);
}

template <class Holder>
t_zov_err namedDefaultRowCommand(Holder *x, t_symbol *, long, t_atom *, t_atom *rv)
{
    jinspector_tool_settonamedvalue(x->inspector, nullptr, selectedRowOf(x->inspector));
    return answerCommand(rv, 1);
}
/* A row is selected, the user may set its attribute, and an object's value differs from the
   object defaults'. */
inline long namedDefaultDeviates(t_jinspector *inspector)
{
    t_attreditor *row = selectedRowOf(inspector);
    t_object *first = firstOf(row);
    return first && object_attr_usercanset(first, row->name) &&
                   objectlist_attr_hasnameddefault_deviating(row->list, row->name)
               ? 1
               : 0;
}

inline RowTable &rowsOf(t_jinspector *x) { return *static_cast<RowTable *>(x->rows); }
inline CategoryTable &categoriesOf(t_jinspector *x) { return *static_cast<CategoryTable *>(x->categories); }

/* Stores the row under its name, freeing an older row of that name. */
void storeRow(t_jinspector *x, t_attreditor *row);
/* Drops the row from the table and the data view and frees it. */
void dropRow(t_jinspector *x, t_attreditor *row);
/* The owner's inspector box, or null when the box has no owner. */
t_jinspector *ownersInspector(t_jinspector *x);

} // namespace zov::inspector

#endif
