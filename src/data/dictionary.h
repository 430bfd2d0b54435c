/* The dictionary: symbol keys mapped to typed values, remembering the order in which keys
   were first added. A hash table finds entries; a linked list of the same entries keeps the
   order and owns them. Every key is in both containers or in neither. */
#ifndef ZOV_DATA_DICTIONARY_H
#define ZOV_DATA_DICTIONARY_H

#include <stdarg.h>

#include "kernel/atomarray.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/messagebuffer.h"
#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Entry flags: with either bit, an object value is not owned by the dictionary (neither
   freed with the entry nor cloned with the dictionary). */
enum {
    DICTIONARY_ENTRY_REFERENCE = 0x1,
    DICTIONARY_ENTRY_NOT_OWNED = 0x2
};

typedef struct dictionary_entry {
    t_object ob;
    t_symbol *key;
    t_atom value;
    t_atom_long flags;
    t_llelem *node; /* private: the entry's place in the order list */
} t_dictionary_entry;

typedef struct dictionary {
    t_object ob;
    t_hashtab *d_hashtab;   /* key -> entry; refers to the entries */
    t_linklist *d_linklist; /* the entries in insertion order; owns them */
} t_dictionary;

/* Classes */
void dictionary_initclass(void);

/* Creation, mode and lifetime */
t_dictionary *dictionary_new(void);
t_dictionary *dictionary_new_hashsize(long hashsize);
void dictionary_free(t_dictionary *d);
t_zov_err dictionary_clear(t_dictionary *d);
t_zov_err dictionary_readonly(t_dictionary *d, long readonly);
t_dictionary *dictionary_prototypefromclass(t_class *c);

/* Storing */
t_zov_err dictionary_appendatom_flags(t_dictionary *d, t_symbol *key, const t_atom *value, t_atom_long flags);
t_zov_err dictionary_appendatom(t_dictionary *d, t_symbol *key, const t_atom *value);
t_zov_err dictionary_appendlong(t_dictionary *d, t_symbol *key, t_atom_long value);
t_zov_err dictionary_appendfloat(t_dictionary *d, t_symbol *key, double value);
t_zov_err dictionary_appendsym(t_dictionary *d, t_symbol *key, t_symbol *value);
t_zov_err dictionary_appendobject(t_dictionary *d, t_symbol *key, t_object *value);
t_zov_err dictionary_appendobject_flags(t_dictionary *d, t_symbol *key, t_object *value, t_atom_long flags);
t_zov_err dictionary_appendstring(t_dictionary *d, t_symbol *key, const char *value);
t_zov_err dictionary_appendatoms(t_dictionary *d, t_symbol *key, long argc, t_atom *argv);
t_zov_err dictionary_appendatoms_flags(t_dictionary *d, t_symbol *key, long argc, t_atom *argv, t_atom_long flags);
t_zov_err dictionary_appendatomarray(t_dictionary *d, t_symbol *key, t_object *value);
t_zov_err dictionary_appenddictionary(t_dictionary *d, t_symbol *key, t_object *value);
t_zov_err dictionary_appendbinbuf(t_dictionary *d, t_symbol *key, void *value);
t_zov_err dictionary_appendattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);
t_zov_err dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attrname, long frozen,
                                            t_object *obj);

/* Reading */
t_zov_err dictionary_getatom(t_dictionary *d, t_symbol *key, t_atom *value);
t_zov_err dictionary_getlong(t_dictionary *d, t_symbol *key, t_atom_long *value);
t_zov_err dictionary_getfloat(t_dictionary *d, t_symbol *key, double *value);
t_zov_err dictionary_getsym(t_dictionary *d, t_symbol *key, t_symbol **value);
t_zov_err dictionary_getobject(t_dictionary *d, t_symbol *key, t_object **value);
t_zov_err dictionary_getatomarray(t_dictionary *d, t_symbol *key, t_object **value);
t_zov_err dictionary_getdictionary(t_dictionary *d, t_symbol *key, t_object **value);
t_zov_err dictionary_getatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv);
t_zov_err dictionary_getatoms_ext(t_dictionary *d, t_symbol *key, long stringstosymbols, long *argc,
                                  t_atom **argv);
t_zov_err dictionary_copyatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv);
t_zov_err dictionary_getstring(t_dictionary *d, t_symbol *key, const char **value);
t_zov_err dictionary_getdeflong(t_dictionary *d, t_symbol *key, t_atom_long *value, t_atom_long def);
t_zov_err dictionary_getdeffloat(t_dictionary *d, t_symbol *key, double *value, double def);
t_zov_err dictionary_getdefsym(t_dictionary *d, t_symbol *key, t_symbol **value, t_symbol *def);
t_zov_err dictionary_getdefstring(t_dictionary *d, t_symbol *key, const char **value, const char *def);
t_zov_err dictionary_getdefatom(t_dictionary *d, t_symbol *key, t_atom *value, t_atom *def);
t_zov_err dictionary_getdefatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv, t_atom *def);
t_zov_err dictionary_copydefatoms(t_dictionary *d, t_symbol *key, long *argc, t_atom **argv, t_atom *def);
long dictionary_entryisstring(t_dictionary *d, t_symbol *key);
long dictionary_entryisatomarray(t_dictionary *d, t_symbol *key);
long dictionary_entryisdictionary(t_dictionary *d, t_symbol *key);
long dictionary_hasentry(t_dictionary *d, t_symbol *key);
t_atom_long dictionary_getentrycount(t_dictionary *d);
t_zov_err dictionary_getkeys(t_dictionary *d, long *numkeys, t_symbol ***keys);
t_zov_err dictionary_getkeys_ordered(t_dictionary *d, long *numkeys, t_symbol ***keys);
void dictionary_freekeys(t_dictionary *d, long numkeys, t_symbol **keys);
t_symbol *dictionary_getorderedkey(t_dictionary *d, t_atom_long index);
t_zov_err dictionary_get_ex(t_dictionary *d, t_symbol *path, long *argc, t_atom **argv, char *errstr);
t_zov_err dictionary_getattribute(t_dictionary *d, t_symbol *key, t_symbol *attrname, t_object *obj);

/* Removing, walking and copying */
t_zov_err dictionary_deleteentry(t_dictionary *d, t_symbol *key);
t_zov_err dictionary_chuckentry(t_dictionary *d, t_symbol *key);
void dictionary_funall(t_dictionary *d, method fun, void *arg);
t_symbol *dictionary_entry_getkey(t_dictionary_entry *x);
void dictionary_entry_getvalue(t_dictionary_entry *x, t_atom *value);
void dictionary_entry_getvalues(t_dictionary_entry *x, long *argc, t_atom **argv);
void dictionary_entry_getvalues_ext(t_dictionary_entry *x, long stringstosymbols, long *argc, t_atom **argv);
t_dictionary *dictionary_clone(t_dictionary *d);
t_zov_err dictionary_clone_to_existing(const t_dictionary *d, t_dictionary *dc);
t_zov_err dictionary_copy_to_existing(const t_dictionary *d, t_dictionary *dc);
t_zov_err dictionary_merge_to_existing(const t_dictionary *d, t_dictionary *dc);
t_zov_err dictionary_copyunique(t_dictionary *d, t_dictionary *copyfrom);
t_zov_err dictionary_copyentries(t_dictionary *src, t_dictionary *dst, t_symbol **keys);
t_zov_err dictionary_copyunique_defaults(t_dictionary *d, t_class *c);
t_zov_err dictionary_dump(t_dictionary *d, long recurse, long debugout);

/* Text and boxes */
t_dictionary *dictionary_fromtext(const char *text);
t_dictionary *dictionary_sprintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
t_dictionary *dictionary_fromboxtext(const char *boxtext);
t_object *newobject_fromdictionary(t_object *patcher, t_dictionary *d);
t_object *newobject_fromboxtext(t_object *patcher, const char *text);
t_object *newobject_sprintf(t_object *patcher, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
t_zov_err dictionary_applyattributes(t_dictionary *d, t_object *obj, t_symbol *attrname);
long dictionary_replaceargs(t_dictionary *d, t_symbol *key, long argc, t_atom *argv, char prefix,
                            long makeplaceholder, long *outc, t_atom **outv);

/* Internal steps that other layers call by name. */
t_dictionary_entry *dictionary_entry_new(t_symbol *key, const t_atom *value);
void dictionary_entry_free(t_dictionary_entry *x);

#ifdef __cplusplus
}

namespace zov::data {

/* The process-wide count of existing dictionaries. */
long dictionaryInstances();

/* Asks the memory for the records that reading many keys of a small read-only dictionary
   (a box's, as read from a file) will touch, all at once rather than one chain of misses per
   key. Only a hint: other dictionaries are left alone, nothing is written. */
void prefetchDictionary(t_dictionary *d);

/* The keys of d in order, copied into keys under one hold of its list: their count, or -1
   when d holds more than max (or has no list), for the caller to ask key by key. Cheaper
   than a walk through dictionary_funall, which lets go of the list around every call. */
long readKeys(t_dictionary *d, t_symbol **keys, long max);

/* dictionary_appendobject_flags for a key the dictionary seldom holds (a mark put in for the
   length of one call): the same entry, order and notifications, with the key looked up and
   stored in one step when it is absent. */
t_zov_err appendObjectUsuallyAbsent(t_dictionary *d, t_symbol *key, t_object *value, t_atom_long flags);

} // namespace zov::data
#endif

#endif
