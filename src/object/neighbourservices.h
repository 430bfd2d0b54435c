/* What the object system needs of the parameter, documentation and external-binding
   subsystems. Those subsystems come later; until then each service does the least that its
   callers rely on, and a subsystem takes over by installing its own through the seam below. */
#ifndef ZOV_OBJECT_NEIGHBOURSERVICES_H
#define ZOV_OBJECT_NEIGHBOURSERVICES_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/neighbourservices.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters */
void object_parameter_alloc(t_object *x);
void parameter_init(void);
void parameter_free(void);

/* Documentation */
void lesson_open(const char *name, short path, long show);
/* The class-information dictionary of a class's reference page ("description_xml",
   "description", "digest", "objargs", "attributes"), owned by the documentation layer; null
   without one. */
struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname);
void object_refpage_init(void);
void object_refpage_free(void);

/* The video extension's twelve dispatch entry points, bound by name from the object the
   extension binds to "vorlen": 1 once all twelve are bound (for the rest of the run), else 0,
   and then the caller takes its own path without the extension. Any thread; posts nothing. */
long obex_vor_init(void);

#ifdef __cplusplus
}

#include <atomic>

namespace zov {

/* How the program calls the four entry points it uses; the other eight are only bound. */
using VorObjectMethod = void *(*)(t_object *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4, void *p5,
                                  void *p6, void *p7, void *p8);
using VorObjectGetMethod = method (*)(t_object *x, t_symbol *s);
using VorFindRegistered = t_object *(*)(t_symbol *name);
using VorObGet = t_object *(*)(t_object *box);

/* Forgets the binding, so that a test can bind again from the start. */
void resetVideoBindingForTests();

} // namespace zov

/* The entry points, null until found. Each is stored before the binding is marked done (a
   release store) and read after obex_vor_init answered 1 (an acquire load), so a caller that
   sees the binding done never sees a null pointer. */
extern "C" {
extern std::atomic<zov::VorObjectMethod> ptr_vor_object_method;
extern std::atomic<zov::VorObjectGetMethod> ptr_vor_object_getmethod;
extern std::atomic<zov::VorFindRegistered> ptr_vor_object_findregistered;
extern std::atomic<zov::VorObGet> ptr_zov_vor_obex_vorob_get;
extern std::atomic<method> ptr_zov_vor_method_is_attr;
extern std::atomic<method> ptr_zov_vor_method_is_undocumented;
extern std::atomic<method> ptr_zov_vor_method_is_groupreference;
extern std::atomic<method> ptr_zov_vor_obex_attrlist_get;
extern std::atomic<method> ptr_vor_mop_ioproc_tosym;
extern std::atomic<method> ptr_zov_vor_classex_get;
extern std::atomic<method> ptr_zov_defer_method;
extern std::atomic<method> ptr_zov_vor_usurp_method;
}

namespace zov {

struct NeighbourServices {
    void (*classParameterInit)(t_class *c);
    void (*objectParameterAlloc)(t_object *x);
    void (*parameterInit)();
    void (*parameterFree)();
    /* answers false when the lesson cannot be opened */
    bool (*lessonOpen)(const char *name, short path, long show);
    void *(*refpageClassInfo)(t_symbol *classname);
    struct dictionary *(*refpageClassInfoEx)(t_symbol *name_space, t_symbol *classname);
    void (*refpageInit)();
    void (*refpageFree)();
};

NeighbourServices defaultNeighbourServices();
/* What is installed now: a subsystem changes its own services and keeps the others'. */
NeighbourServices neighbourServices();
void setNeighbourServices(const NeighbourServices &services);

} // namespace zov
#endif

#endif
