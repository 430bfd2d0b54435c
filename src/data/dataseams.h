/* What dictionaries need of layers built after them: the application's diagnostic values,
   the box layer's styles, object defaults and fill attributes, and the patcher's answer on
   legacy documents. Each member starts with what that layer answers when it has nothing to
   say yet; the layer installs its own by changing its members of a copy and setting it
   back. A null member keeps the default. */
#ifndef ZOV_DATA_DATASEAMS_H
#define ZOV_DATA_DATASEAMS_H

#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
struct dictionary;

namespace zov::data {

struct DataSeams {
    /* Application: publishes the count of existing dictionaries as the diagnostic value
       "dictionary_instances" (zovdebug_setformat); nothing while diagnostics are off. */
    void (*publishInstanceCount)(long count);

    /* Box layer: applies a box dictionary's "style" entry to an object that has a style
       attribute (object_attr_style_process). */
    void (*applyStyle)(t_object *x, struct dictionary *d);
    /* Box layer: registers an attribute named by its "defaultname" with the object defaults
       (defaults_register), and makes the object-defaults instance (defaults_getinstance). */
    void (*registerDefault)(t_class *c, t_symbol *attrname, t_symbol *defaultname);
    void (*makeDefaultsInstance)();
    /* Box layer: the object-defaults value of an object's attribute (defaults_attr_getvalueof):
       0 with the atoms, which the caller frees when *mustfree is set; -1 when there is none. */
    long (*defaultValueOf)(t_object *x, t_symbol *attrname, long *argc, t_atom **argv, char *mustfree);
    /* Box layer: 1 when the attribute's value equals its object-defaults value
       (defaults_comparevalue); 0 otherwise, and while no object defaults exist. */
    long (*equalsDefault)(t_object *x, t_symbol *attrname);
    /* Box layer: non-zero when the attribute is a fill attribute (object_attr_getfill). */
    long (*isFillAttribute)(t_object *x, t_symbol *attrname);

    /* Patcher: 0 when the dictionary being loaded comes from a document made before the
       modern interface (jpatcher_dictionary_modernui). */
    long (*dictionaryIsModern)(struct dictionary *d);
};

DataSeams defaultDataSeams();
const DataSeams &dataSeams();
void setDataSeams(const DataSeams &seams);

} // namespace zov::data
#endif

#endif
