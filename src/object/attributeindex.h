/* A lock-free index of a class's attribute table, for the look-ups by name that every
   attribute read and write makes. Once a class is registered its table is frozen (read-only)
   and its attributes stay put, so the first look-up builds an immutable open-addressed copy
   of it and later ones are one probe with no lock. The index hangs in the table's spare
   pointer field (so classes that share a table share it); adding an attribute to a frozen
   table drops it, and a table that is still being filled is asked directly. */
#ifndef ZOV_OBJECT_ATTRIBUTEINDEX_H
#define ZOV_OBJECT_ATTRIBUTEINDEX_H

#include "kernel/hashtab.h"
#include "kernel/types.h"

namespace zov::object {

/* The attribute stored under name in a class attribute table, or null. */
t_object *attributeInTable(t_hashtab *table, t_symbol *name);
/* The table changed: the next look-up builds a new index. */
void attributeTableChanged(t_hashtab *table);
/* The table is being freed: its index and any it replaced go with it. */
void forgetAttributeIndex(t_hashtab *table);

} // namespace zov::object

#endif
