/* Services that classes and objects call in layers built after them: the per-object store,
   attribute-attributes, dictionaries, registration, the classic install layer, external
   loading, the box layer and the services ended at quit. Each member starts with what that layer answers when it has
   nothing to say yet; the layer installs its own at start-up by changing its members of a
   copy and setting it back. A null member keeps the default. */
#ifndef ZOV_OBJECT_OBJECTSEAMS_H
#define ZOV_OBJECT_OBJECTSEAMS_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
namespace zov {

struct ObjectSeams {
    /* Per-object store. lookup clears *value and answers 0 when found, -1 otherwise (always
       -1 without a store); store keeps a value under a key, making the store when the class
       allows one; sticky keeps key -> value in the named table of the store, making the table
       on first use; makeStore gives an object its store at allocation. */
    t_zov_err (*storeLookup)(t_object *x, t_symbol *key, t_object **value);
    t_zov_err (*storeValue)(t_object *x, t_symbol *key, t_object *value);
    t_zov_err (*storeSticky)(t_object *x, t_symbol *table, t_symbol *key, t_object *value);
    void (*makeStore)(t_object *x);

    /* Attribute-attributes. applySticky gives target (an attribute or a method object) every
       attribute-attribute held in a "sticky_attr" or "sticky_method" table; markOverridden
       copies the replaced method object's own attributes onto the new one and adds the
       attribute "overridden" (long 1); attributeStyle answers an attribute's "style"
       attribute-attribute (null without one); prototypeStep puts an attribute's default into
       the class's "prototype" dictionary. */
    void (*applySticky)(t_hashtab *sticky, t_object *target);
    void (*markOverridden)(t_object *newMethod, t_object *oldMethod);
    t_symbol *(*attributeStyle)(t_object *attr);
    void (*prototypeStep)(t_class *c, t_object *attr);

    /* Dictionaries: the constructor dictionary of a creation (null when none can be made;
       *made set when the caller must free it) and a clone of a class's prototype. */
    struct dictionary *(*constructorDictionary)(t_object *patcher, t_class *c, long argc, t_atom *argv,
                                                long flags, long *made);
    struct dictionary *(*clonePrototype)(t_class *c);
    /* Sets an object's attributes from the keys of a dictionary (attr_dictionary_process);
       does nothing until dictionaries exist. */
    void (*applyDictionaryAttributes)(t_object *x, struct dictionary *d);

    /* The function that answers a selector, without error and without fallbacks (zgetfn's
       lookup); null when there is none or the object is not valid. */
    method (*functionOf)(t_object *x, t_symbol *s);

    /* Registration, for typed dispatch's "obj:" selectors: registeredSplit cuts a selector
       into the name space and name of a registered object (nonzero when it splits);
       registeredFind answers the object registered under them, or null. */
    long (*registeredSplit)(t_symbol *s, t_symbol **name_space, t_symbol **name);
    t_object *(*registeredFind)(t_symbol *name_space, t_symbol *name);

    /* Classic install layer: the path id of the class being installed (install_loadingpath),
       and the storing of a box class in "box" (box_class_register). */
    short (*installLoadingPath)();
    void (*registerBoxClass)(t_class *c);

    /* Files layer: loading the external that defines a class (class_load; 0 when loaded), and
       a class name without a registered external-file suffix (the same symbol when it has
       none). */
    t_zov_err (*loadClass)(t_symbol *name);
    t_symbol *(*stripExternalSuffix)(t_symbol *name);

    /* Scheduler: runs fn(x, s) at low priority on the main thread (defer_low). */
    void (*deferLow)(method fn, void *x, t_symbol *s);

    /* Box layer: the object held in an object box ("newobj"), null for anything else. */
    t_object *(*objectInBox)(t_object *box);

    /* Shut-down: ending the background task service (backgroundtask_terminate, tasks/) and
       the projects (project_shutdown, projects/, answering its result). Until those layers
       exist there is nothing to end and the projects answer 0. */
    void (*terminateBackgroundTasks)();
    t_zov_err (*shutdownProjects)();
};

ObjectSeams defaultObjectSeams();
const ObjectSeams &objectSeams();
void setObjectSeams(const ObjectSeams &seams);

} // namespace zov
#endif

#endif
