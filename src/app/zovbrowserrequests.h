/* The file browser page's requests to the application object: open, forget and tag the files
   the page lists, and the page's translation. Each request is one dictionary; the page object
   (bound to "##virerorud_file##", or "##virerorud_docs##" for the documentation page) gets the
   same dictionary back with each file entry marked. */
#ifndef ZOV_APP_ZOVBROWSERREQUESTS_H
#define ZOV_APP_ZOVBROWSERREQUESTS_H

#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary;

void zov_openfiles_from_virerorud(t_object *x, t_symbol *s, long argc, t_atom *argv);
void zov_removefiles_from_virerorud(t_object *x, t_symbol *s, long argc, t_atom *argv);
void zov_tagfiles_from_virerorud(t_object *x, t_symbol *s, long argc, t_atom *argv);
void zov_gettranslation_from_virerorud(t_object *x, struct dictionary *d);

#ifdef __cplusplus
}

namespace zov::app {

/* The dictionary an atom holds, or null: the page sends one "dictionary" object. */
struct dictionary *dictionaryOfAtom(const t_atom *a);

} // namespace zov::app
#endif

#endif
