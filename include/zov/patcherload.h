/* Loading patcher files: a file name becomes a loaded document or object. */
#ifndef ZOV_PATCHERLOAD_H
#define ZOV_PATCHERLOAD_H

#include "zov/dictionary.h"
#include "zov/hashtab.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The ten symbols "#0" ... "#9" of a top-level load. */
extern t_atom crosshatch[10];

/* Abstraction arguments: always 10 atoms, the next "#0" number first, then the first nine
   given atoms, then long 0 atoms. outv holds 10 atoms. */
void argpad(short argc, t_atom *argv, short *outc, t_atom *outv);
/* The result is untyped because a load can give either a document or an object, so the caller has
   to know which kind it asked for before casting. */
void *fileload(const char *name, short path);
void *stringload(const char *name);
/* The argument count is a short here and in the loaders below, so a larger count must be checked
   before the call: 40000 does not fit and typically arrives as -25536. */
void *nameload(const char *name, short argc, t_atom *argv, long show);
void *nameload_unique(const char *name, short argc, t_atom *argv, long show, long unique);
void *nameload_unique_internal(const char *name, short path, uint32_t type, short argc, t_atom *argv, long show,
                               long unique);

/* Objects from files. */
void *intload(const char *name, short path, t_symbol *s, short argc, t_atom *argv, short opentext);
void loader_setpath(uint32_t type, short path);
/* Takes no argument, so the suspension is not tied to one patcher. Code that suspends must reach
   loadbang_resume on its error exits too. */
void loadbang_suspend(void);
void loadbang_resume(void);

void *fileload_type(const char *name, short path, uint32_t type);
/* Unlike the argument count, flags is passed by address, so the variable must exist for the call
   and may hold another value afterwards. */
void *fileload_extended(const char *name, short path, uint32_t type, short argc, t_atom *argv, long *flags);
t_object *jpatcher_load(const char *name, short path, short argc, t_atom *argv);
t_object *jpatcher_load_namespace(const char *name, short path, short argc, t_atom *argv, t_symbol *classnamespace);
/* The text comes with its own length, while name and path are still passed beside it. */
t_object *jpatcher_load_frombuffer(const char *name, short path, const char *text, t_ptr_int length, short argc,
                                   t_atom *argv);
t_object *jpatcher_load_frombuffer_namespace(const char *name, short path, const char *text, t_ptr_int length,
                                             short argc, t_atom *argv, t_symbol *classnamespace);
t_object *jpatcher_load_fromdictionary(const char *name, short path, t_dictionary *d, short argc, t_atom *argv);
t_object *jpatcher_load_fromdictionary_namespace(const char *name, short path, t_dictionary *d, short argc,
                                                 t_atom *argv, t_symbol *classnamespace);
/* Takes no name, path or arguments, unlike the loaders above, so a caller that needs them must
   handle them separately. */
t_object *lowload_jpatcher_frombuffer(const char *text, t_ptr_int length);
t_object *lowload_jpatcher_frombuffer_withobexprototype(const char *text, t_ptr_int length, t_hashtab *prototype);

#ifdef __cplusplus
}
#endif

#endif
