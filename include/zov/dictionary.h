/* The dictionary: symbol keys mapped to typed values, remembering the order in which keys were
   first added. */
#ifndef ZOV_DICTIONARY_H
#define ZOV_DICTIONARY_H

#include "zov/classes.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps typed values under symbol keys, from single atoms to nested dictionaries. Both structs
   stay undefined here, so callers work through pointers and these functions alone. Values go in
   through the append calls and come back through pointer arguments of the get calls, while the
   return value carries the error code, so test that code before reading the result. Whole
   dictionaries can also be walked, cloned, merged or turned into objects in a patcher. */
typedef struct dictionary_entry t_dictionary_entry;
typedef struct dictionary t_dictionary;

/* Entry flags: with either bit, an object value is not owned by the dictionary (neither
   freed with the entry nor cloned with the dictionary). */
enum {
    /* The values are separate bits and can be combined: 0x1 with 0x2 gives 0x3. A test for
       ownership therefore has to mask both bits instead of comparing with one value. */
    DICTIONARY_ENTRY_REFERENCE = 0x1,
    DICTIONARY_ENTRY_NOT_OWNED = 0x2
};

/* Creation, mode and lifetime */
t_dictionary *dictionary_new(void);
t_zov_err dictionary_clear(t_dictionary *d);
t_dictionary *dictionary_prototypefromclass(t_class *c);
t_zov_err dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value);
t_zov_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value);
t_zov_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value);
t_zov_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value);
t_zov_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value);
/* The plain dictionary_appendobject has no flags argument, so a caller that keeps ownership of the
   object has to use this call with one of the entry flags. */
t_zov_err dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value, t_atom_long flags);
t_zov_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value);
t_zov_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, long argc, t_atom *argv);
t_zov_err dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, long argc, t_atom *argv, t_atom_long flags);
t_zov_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value);
/* The value is passed as a t_object pointer, so a t_dictionary pointer needs a cast;
   dictionary_getdictionary hands it back as a t_object pointer too. */
t_zov_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_object *value);
t_zov_err dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, void *value);
t_zov_err dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);

/* Reading */
t_zov_err dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value);
t_zov_err dictionary_getlong(t_dictionary *d, t_symbol *key, t_atom_long *value);
t_zov_err dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value);
t_zov_err dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value);
t_zov_err dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value);
t_zov_err dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_object **value);
t_zov_err dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_object **value);
t_zov_err dictionary_getatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv);
t_zov_err dictionary_copyatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv);
t_zov_err dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value);
t_zov_err dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_atom_long *value, t_atom_long def);
t_zov_err dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def);
t_zov_err dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def);
t_zov_err dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value, const char *def);
t_zov_err dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, t_atom *def);
/* The fallback def comes without a count of its own, unlike the argc and argv pair that receives
   the result. */
t_zov_err dictionary_getdefatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv, t_atom *def);
t_zov_err dictionary_copydefatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv, t_atom *def);
long dictionary_entryisstring(t_dictionary *d, t_symbol *key);
long dictionary_entryisatomarray(t_dictionary *d, t_symbol *key);
long dictionary_entryisdictionary(t_dictionary *d, t_symbol *key);
long dictionary_hasentry(t_dictionary *d, t_symbol *key);
t_atom_long dictionary_getentrycount(t_dictionary *d);
t_zov_err dictionary_getkeys(t_dictionary *d, long *numkeys, t_symbol ***keys);
t_zov_err dictionary_getkeys_ordered(t_dictionary *d, long *numkeys, t_symbol ***keys);
/* Takes the count together with the array, so keep numkeys as the key call wrote it until the keys
   are freed. */
void dictionary_freekeys(t_dictionary *d, long numkeys, t_symbol **keys);
/* No size is passed for errstr, so the function cannot know how much room the caller's buffer has. */
t_zov_err dictionary_get_ex(t_dictionary *d, t_symbol *path, long *argc, t_atom **argv, char *errstr);
t_zov_err dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);

/* Removing, walking and copying */
t_zov_err dictionary_deleteentry(t_dictionary *d, t_symbol *key);
t_zov_err dictionary_chuckentry(t_dictionary *d, t_symbol *key);
void dictionary_funall(t_dictionary *d, method fun, void *arg);
/* Code that holds an entry reads it through this call and the two below, as the struct is opaque.
   The value calls return nothing, so they cannot report a failure. */
t_symbol *dictionary_entry_getkey(t_dictionary_entry *x);
void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value);
void dictionary_entry_getvalues(t_dictionary_entry *x, long *argc, t_atom **argv);
t_dictionary *dictionary_clone(t_dictionary *d);
t_zov_err dictionary_clone_to_existing(const t_dictionary *d, t_dictionary *dc);
/* The destination comes first here and the source second, the reverse of
   dictionary_clone_to_existing, dictionary_copyentries and dictionary_merge_to_existing. Swapped
   arguments still compile, since both are plain t_dictionary pointers. */
t_zov_err dictionary_copyunique(t_dictionary *d, t_dictionary *copyfrom);
t_zov_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys);
t_zov_err dictionary_dump(t_dictionary *d, long recurse, long debugout);
/* The attribute lets the compiler check the arguments from the second on against fmt. In
   newobject_sprintf the numbers are 2 and 3 because patcher comes before the format. */
t_dictionary *dictionary_sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d);
t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Reading */
t_zov_err dictionary_getatoms_ext(t_dictionary *d, t_symbol *key, long stringstosymbols, long *argc,
                                  t_atom **argv);
t_zov_err dictionary_merge_to_existing(const t_dictionary *d, t_dictionary *dc);
t_object *newobject_fromboxtext(t_object *patcher, const char *text);

#ifdef __cplusplus
}
#endif

#endif
