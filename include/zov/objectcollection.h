/* Object collections: per class namespace and box class, named lists of object-box texts. */
#ifndef ZOV_OBJECTCOLLECTION_H
#define ZOV_OBJECTCOLLECTION_H

#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

void objectcollection_addtext(t_symbol *nameSpace, t_symbol *className, t_symbol *listName, t_symbol *text);
void objectcollection_addobject(t_symbol *nameSpace, t_symbol *listName, t_object *obj);

#ifdef __cplusplus
}
#endif

#endif
