/* What the inspector box's files share: its row and category tables. */
#ifndef ZOV_PANELS_INSPECTOR_INSPECTORINTERNAL_H
#define ZOV_PANELS_INSPECTOR_INSPECTORINTERNAL_H

#include <cstdint>
#include <map>
#include <string>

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
