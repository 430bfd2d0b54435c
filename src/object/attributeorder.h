/* The order in which a class's attributes were registered. The class keeps its attributes
   in a hash table keyed by symbol address, whose slot order changes from run to run; this
   side table keeps the registration order beside it, so that whatever walks a class's
   attributes (saved files above all) sees the same order in every process. Keyed by the
   attribute table itself, so classes that share one table share one order. */
#ifndef ZOV_OBJECT_ATTRIBUTEORDER_H
#define ZOV_OBJECT_ATTRIBUTEORDER_H

#include <vector>

#include "kernel/hashtab.h"
#include "kernel/types.h"

namespace zov::object {

/* A name stored in the table: appended the first time, kept in its place when replaced. */
void rememberAttribute(const t_hashtab *table, t_symbol *name);
/* The table is being freed: a table made later at its address starts a fresh order. */
void forgetAttributeOrder(const t_hashtab *table);
/* The table's keys in registration order; keys stored without rememberAttribute follow, in
   the table's own order. */
std::vector<t_symbol *> attributeNamesInOrder(t_hashtab *table);
/* What `object_attr_getnames` answers for an object whose class has no hook of its own: the
   class's names in registration order, then the object's own. A hook that only needs to
   prepare something first answers through this. */
t_zov_err listAttributeNames(t_object *o, long *argc, t_symbol ***argv);

} // namespace zov::object

#endif
