/* Documentation for external objects: opening a class's help, reference page or a browser
   search for it, and what its reference information says. No class has reference information
   in this program: the lookups answer null. */
#ifndef ZOV_DOCUMENTATION_H
#define ZOV_DOCUMENTATION_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;

/* Reports that no help file was found, naming the class's help name. */
void classname_openhelp(const char *name);
/* Resolves the class's reference page name. */
void classname_openrefpage(const char *name);
/* Opens the documentation browser on a search for the name. */
void classname_openquery(const char *name);

/* A class's reference information, or null. */
struct dictionary *object_refpage_get_class_info(t_class *c);
void *object_refpage_get_class_info_fromclassname(t_symbol *classname);
/* 1 when the method record says its method is documented with its group, else 0. */
long object_refpage_method_is_groupreference(t_object *x, t_object *method);
/* 1 when the method record hides its method from x's reference page, else 0. */
long object_refpage_method_is_undocumented(t_object *x, t_object *method);

#ifdef __cplusplus
}
#endif

#endif
