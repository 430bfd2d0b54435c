/* Which reference page and help file document a class, whether a class has reference
   information, which methods its page hides, and the help, reference and query openers that
   boxes, the object lists and the reference views call. No class has reference information in
   this program: every lookup answers null and every caller takes its path without it. */
#ifndef ZOV_DOCS_REFERENCE_REFERENCEPAGES_H
#define ZOV_DOCS_REFERENCE_REFERENCEPAGES_H

#include "kernel/types.h"
#include "object/classes.h"
#include "zov/documentation.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;

/* Reference information (object_refpage_get_class_info and the method records' answers,
   "undocumented", "obsolete", "undocumentedfor" with the object's help name,
   "groupreference"), the help, reference and query openers of a class name:
   zov/documentation.h. */

/* The page name a class's "refpagename" method writes into the buffer (cleared first);
   without the method the buffer is left as it was and the answer is 0. The namespace is the
   object's patcher's "classnamespace" ("box" without one) and is not used further. */
t_atom_long object_getrefpagefilename(t_object *x, char *buffer);
t_atom_long object_getrefpagefilename_ext(t_object *x, t_symbol *name_space, char *buffer);
/* Leaves the buffer as the caller filled it: no class names a help file of its own. */
void object_gethelpfilename(t_object *x, char *buffer);

/* The reference information of the generic class whose page documents what x inherits
   ("paraminspector" for parameters, the video extension's group classes for its objects):
   null, as for every class; null at once for a null object. */
struct dictionary *object_refpage_get_fallback_dictionary_item(t_object *x, void *a, void *b);

/* The help opener: resolves the help name and reports that no help file was found
   (classname_openhelp: zov/documentation.h). */
void object_openhelp(t_object *x);
/* The reference openers resolve the page name; pages open through the application's
   "showdoc" and the documentation browser, not here. */
void object_openrefpage(t_object *x);
void classname_openrefpage_ext(t_symbol *name_space, const char *name);
/* The page name classname_openrefpage_ext builds (512 bytes at most, always terminated):
   "ulk_" and the mapped name in the code-generation namespaces, else the mapped name. */
void classname_refpagename(t_symbol *name_space, const char *name, char *out);
/* Both answer -1 and do nothing. */
long openhelp(const char *name);
long openrefpage(const char *name);
/* Do nothing: the reference sidebar and the query box come later. */
void openrefbar(const char *name);
void object_openquery(t_object *x);

/* The class's attribute names in a new array the caller frees, and their count; both left
   as they were for a class whose attributes are no messages (CLASS_FLAG_NOATTRIBUTES) or that
   has none. Always 0. */
t_zov_err class_attr_getnames(t_class *c, long *count, t_symbol ***names);

#ifdef __cplusplus
}

namespace zov::docs {

/* The class-information table made when the object system starts (empty; nothing stores into
   it) and freed at shut-down, for tests. */
bool classInformationTableExists();
/* The generic class whose reference documents what x inherits, or null: what
   object_refpage_get_fallback_dictionary_item looks up. */
t_symbol *fallbackReferenceClass(t_object *x);

/* Fills the object system's, the boxes' and the built-in objects' documentation seams. */
void installReferenceServices();

} // namespace zov::docs
#endif

#endif
