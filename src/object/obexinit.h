/* Start-up of the object system: the special message records, the class and registration
   tables, and the registration of the classes of every subsystem in a fixed order, later ones
   being built from earlier ones. */
#ifndef ZOV_OBJECT_OBEXINIT_H
#define ZOV_OBJECT_OBEXINIT_H

#include "kernel/hashtab.h"
#include "kernel/types.h"
#include "zov/obexinit.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0; -1 when the class or the registration namespace table cannot be made. A second call
   does nothing and answers 0. */
t_zov_err obex_init(void);

/* Ends the services that must stop before the program quits: the background tasks, the
   reference-page tables, the parameter service and the projects; answers the projects'
   result. The tables obex_init made live until the program ends. */
t_zov_err obex_shutdown(void);

/* Start-up entry points that have nothing to do in this system. */
void zovprivatefonts_init(void);
void sparkle_checkforupdates(void);

#ifdef __cplusplus
}

namespace zov {

/* The places of the registration steps, in the order obex_init runs them. */
enum class ObexStep {
    MethodObjects = 10,
    AtomArrays = 20,
    Attributes = 30,
    Schedulers = 40,
    Registration = 50,
    ObjectReferences = 60,
    Strings = 70,
    Dictionaries = 80,
    TestClasses = 90,
    Drawing = 100,
    FileObjects = 110,
    ReferencePages = 120,
    QuickMaps = 130,
    XmlTrees = 140,
    Parameters = 150,
    Multigraph = 160,
    DictionaryObjects = 170,
    Projects = 180
};

using ObexRegistrationStep = void (*)();

/* Adds a step that registers a subsystem's classes (or starts its service) at its place.
   Steps of one place run in the order they were added; adding a step twice has no effect.
   A step added after start-up runs at once. Main thread, start-up only. */
void obex_add_registration_step(ObexStep place, ObexRegistrationStep step);

/* The name the console shows for an object's posts: its non-empty "postname" answer, else its
   class name; null for null. Any thread. */
t_symbol *consoleName(t_object *x);

/* The kernel base, the object system and the object maker "#N", started once per process;
   later calls do nothing. Every program and test starts the object system through here. */
void start_object_system();

/* The tables of registered objects made by obex_init: namespace symbol -> (name -> registered
   object), and object pointer -> registration record (3,499 slots). Null before start-up. */
t_hashtab *registration_namespaces();
t_hashtab *registration_pointer_map();

} // namespace zov
#endif

#endif
