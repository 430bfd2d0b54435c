/* Labels of interface elements: "zovelements.json" in the "interfaces" folder gives, per
   class, each element identifier its English label; the labels are translated through the
   interface-text table when loaded and answered by class and element. */
#ifndef ZOV_FILES_LOCALIZEDLABELS_H
#define ZOV_FILES_LOCALIZEDLABELS_H

#include "data/dictionary.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Finds "interfaces" (its error when missing), makes the class table and loads
   "zovelements.json" from there. Once the translation table is loaded. */
t_zov_err localize_init(void);
/* -1 when the file is not in the folder; else localize_interface_fromjsonfile's answer. */
t_zov_err localize_interface_fromfile(const char *filename, short path);
/* Reads the file and loads each class dictionary of its "zovelements" array. */
t_zov_err localize_interface_fromjsonfile(const char *filename, short path);
/* Replaces the class's element table by the elements of the dictionary. 0. */
t_zov_err localize_class_fromdictionary(t_dictionary *d);
/* The label's text and 0 when the class, the element and its label are known; otherwise the
   element identifier's own name and -1. */
t_zov_err localize_lookupstring(t_symbol *classname, t_symbol *elementid, const char **text);

#ifdef __cplusplus
}

namespace zov::files {

/* Forgets every class's labels (tests). */
void forgetLocalizedLabels();

} // namespace zov::files
#endif

#endif
