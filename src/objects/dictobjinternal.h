/* What the files of the dict and dictwrap classes share: their one record, the index of
   instances by name, and the steps several messages take. */
#ifndef ZOV_OBJECTS_DICTOBJINTERNAL_H
#define ZOV_OBJECTS_DICTOBJINTERNAL_H

#include <cstdint>

#include "data/dictionary.h"
#include "data/stringobject.h"
#include "kernel/atomarray.h"
#include "kernel/types.h"
#include "messaging/outlets.h"

struct t_dictobj {
    t_object ob;
    t_outlet *outlets[4]; /* none for dictwrap */
    void *proxy;          /* inlet 2; none for dictwrap */
    long inletnum;
    t_symbol *name;
    t_dictionary *dictionary; /* one reference held */
    t_object *editor;
    char embed;
    char quiet;
    t_string *text;      /* "stringify" */
    t_symbol *lastfile;  /* the last file written, or null */
};

namespace zov::objects {

/* The per-thread silence of key path errors ("contains"); setDictSilent answers the old one. */
bool dictSilent();
bool setDictSilent(bool silent);

/* The dictionary an atom holds, or null. */
t_dictionary *dictionaryOf(const t_atom &a);

/* Whether the object is a dictwrap. */
bool isDictwrap(const t_object *x);

/* Binds the object to the dictionary registered under the name (the "name" setter's steps). */
void dictobjBind(t_dictobj *x, t_symbol *name);

/* The "name" attribute's setter, shared by both classes. */
t_zov_err dictobjNameSetter(t_object *x, void *attr, long argc, t_atom *argv);

/* "set" and "replace": 0 done (or nothing to do), -1 without a dictionary. */
t_zov_err dictobjSet(t_dictobj *x, long argc, t_atom *argv, bool create);
t_zov_err dictobjAppend(t_dictobj *x, long argc, t_atom *argv);
void dictobjParse(t_dictobj *x, long argc, t_atom *argv);
void dictobjSetparse(t_dictobj *x, long argc, t_atom *argv);
void dictobjRemove(t_dictobj *x, t_atom *key);
void dictobjClone(t_dictobj *x, t_symbol *name);
void dictobjClear(t_dictobj *x);
/* 1 when the key path resolves to a value, else 0 (errors silenced). */
long dictobjContains(t_dictobj *x, t_atom *key);
/* The size and type name of a key path's value, as "getsize" and "gettype" compute them. */
t_atom_long dictobjSize(t_dictobj *x, t_atom *key, bool *resolved);
t_symbol *dictobjType(t_dictobj *x, t_atom *key, bool *resolved);
/* The registered names, sorted, made-up ones left out unless all; -1 when the registry lists
   none. The caller frees the array with sysmem_freeptr. */
long dictobjNames(bool all, t_symbol ***names);
/* A new atom array of the symbols. */
t_atomarray *symbolArray(long count, t_symbol **names);
/* The held dictionary's keys in order, sorted when asked; freed with dictionary_freekeys. */
long dictobjKeys(t_dictobj *x, bool sorted, t_symbol ***keys);
/* The dictionary's JSON text (a new string the caller frees with sysmem_freeptr), or null. */
char *dictobjJsonText(t_dictionary *d);

/* Deferred file and coll work. */
void dictobjDeferRead(t_dictobj *x, t_symbol *s, long argc, t_atom *argv);
void dictobjDeferWrite(t_dictobj *x, t_symbol *name);
void dictobjDeferColl(t_dictobj *x, t_symbol *s, long argc, t_atom *argv);

/* Editor messages of the dict class. */
void dictobjEdit(t_dictobj *x);
void dictobjOkclose(t_dictobj *x, char *text, short *code);
void dictobjEdclose(t_dictobj *x);
void dictobjWclose(t_dictobj *x);

} // namespace zov::objects

#endif
