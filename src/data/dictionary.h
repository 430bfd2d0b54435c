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
#include "zov/dictionary.h"

#ifdef __cplusplus
extern "C" {
#endif

struct dictionary_entry {
    t_object ob;
    t_symbol *key;
    t_atom value;
    t_atom_long flags;
    t_llelem *node; /* private: the entry's place in the order list */
};

struct dictionary {
    t_object ob;
    t_hashtab *d_hashtab;   /* key -> entry; refers to the entries */
    t_linklist *d_linklist; /* the entries in insertion order; owns them */
};

/* Classes */
void dictionary_initclass(void);

/* Creation, mode and lifetime */
t_dictionary *dictionary_new_hashsize(long hashsize);
void dictionary_free(t_dictionary *d);
t_zov_err dictionary_readonly(t_dictionary *d, long readonly);

/* Storing */
t_zov_err dictionary_appendatom_flags(t_dictionary *d, t_symbol *key, const t_atom *value, t_atom_long flags);
t_zov_err dictionary_appendattribute_frozen(t_dictionary *d, t_symbol *key, t_symbol *attrname, long frozen,
                                            t_object *obj);

/* Reading */
t_symbol *dictionary_getorderedkey(t_dictionary *d, t_atom_long index);

/* Removing, walking and copying */
void dictionary_entry_getvalues_ext(t_dictionary_entry *x, long stringstosymbols, long *argc, t_atom **argv);
t_zov_err dictionary_copy_to_existing(const t_dictionary *d, t_dictionary *dc);
t_zov_err dictionary_copyunique_defaults(t_dictionary *d, t_class *c);

/* Text and boxes */
t_dictionary *dictionary_fromtext(const char *text);
t_dictionary *dictionary_fromboxtext(const char *boxtext);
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
