/* The object-category registry: categories sorted by name without regard to case, each with
   its class names sorted the same way. "oblist" fills it and "findertest" lists it; the object
   browser will read it. */
#ifndef ZOV_APP_FINDER_H
#define ZOV_APP_FINDER_H

#include "kernel/types.h"
#include "zov/finder.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Adds the class to the category, making the category when it is new; a name may occur twice. */
void finder_symaddclass(t_symbol *category, t_symbol *classname);
/* Posts "cat: <name>" for each category, then " <class>" for each of its classes. */
void finder_test(void);
/* Newly allocated arrays (sysmem_freeptr) of the category names, or of one category's classes;
   null and 0 when there are none. */
void finder_getcategories(long *count, t_symbol ***names);
void finder_getclasses(t_symbol *category, long *count, t_symbol ***names);

#ifdef __cplusplus
}
#endif

#endif
