/* What the object system needs of the parameter, documentation and external-binding
   subsystems. Those subsystems come later; until then each service does the least that its
   callers rely on, and a subsystem takes over by installing its own through the seam below. */
#ifndef ZOV_OBJECT_NEIGHBOURSERVICES_H
#define ZOV_OBJECT_NEIGHBOURSERVICES_H

#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Parameters */
void class_parameter_init(t_class *c);
void object_parameter_alloc(t_object *x);
void parameter_init(void);
void parameter_free(void);

/* Documentation */
void lesson_open(const char *name, short path, long show);
void *object_refpage_get_class_info_fromclassname(t_symbol *classname);
/* The class-information dictionary of a class's reference page ("description_xml",
   "description", "digest", "objargs", "attributes"), owned by the documentation layer; null
   without one. */
struct dictionary *object_refpage_get_class_info_fromclassname_ex(t_symbol *name_space, t_symbol *classname);
void object_refpage_init(void);
void object_refpage_free(void);

/* External binding: true once the video extension's dispatch entry points are bound. */
long obex_vor_init(void);

#ifdef __cplusplus
}

namespace zov {

/* The video extension's dispatch, bound by the external-binding subsystem from the object
   bound to "vorlen". */
struct VideoDispatch {
    void *(*call)(t_object *x, t_symbol *s, void *p1, void *p2, void *p3, void *p4, void *p5, void *p6,
                    void *p7, void *p8);
    method (*getMethod)(t_object *x, t_symbol *s);
};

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
    /* answers true and fills the dispatch once every entry point is bound */
    bool (*bindVideoDispatch)(VideoDispatch *dispatch);
};

NeighbourServices defaultNeighbourServices();
void setNeighbourServices(const NeighbourServices &services);

/* The video extension's dispatch, or null while obex_vor_init has not bound it. */
const VideoDispatch *videoDispatch();

} // namespace zov
#endif

#endif
