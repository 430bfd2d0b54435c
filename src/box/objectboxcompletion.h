/* The object box as its own completion provider: what the text entry asks while the user types
   a class name (token mode, completions from the class namespace, the file database and the
   user history) and what it shows about a class (description, digest and icon, arguments,
   attributes). */
#ifndef ZOV_BOX_OBJECTBOXCOMPLETION_H
#define ZOV_BOX_OBJECTBOXCOMPLETION_H

#include "box/objectbox.h"
#include "kernel/hashtab.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One argument of a class. The texts lie in the same block as the records: the caller frees the
   whole block once with sysmem_freeptr. */
typedef struct _jnewobj_argumentinfo {
    t_symbol *name;
    char *fullname;
    char *type;
    char *digest;
    char *description;
    t_atom_long optional;
} t_jnewobj_argumentinfo;

/* One settable attribute of a class; freed as the argument records are. */
typedef struct _jnewobj_attributeinfo {
    t_symbol *name;
    char *type;
    char *description;
    char *digest;
    char flag;
    t_atom_long size;
} t_jnewobj_attributeinfo;

/* The patcher's "classnamespace" when set and not empty, else "box". */
t_symbol *jnewobj_classnamespace(t_jnewobj *x);
void jnewobj_autocompletion(t_jnewobj *x, t_object **provider);
/* 0 while the class name is typed, 1 for arguments, 2 for an attribute; *tokenstart points at
   the text's first character that is not a space. */
long jnewobj_tokenmode(t_jnewobj *x, const char *text, long cursor, const char **tokenstart);
/* Names and kinds are arrays the caller frees with sysmem_freeptr (null when nothing matched);
   the history is a table of text -> recency stamp the caller frees with object_free, or null. */
void jnewobj_autocompletion_query(t_jnewobj *x, const char *text, long mode, long *count, t_symbol ***names,
                                  t_symbol ***kinds, t_hashtab **history);
void jnewobj_patcherdomain_autocompletion_query(t_jnewobj *x, const char *text, long mode, long *count,
                                                t_symbol ***names, t_symbol ***kinds, t_hashtab **history);
void jnewobj_boxclass_autocompletion_query(t_jnewobj *x, const char *text, long mode, long *count,
                                           t_symbol ***names, t_symbol ***kinds, t_hashtab **history);
t_hashtab *jnewobj_searchhistory(const char *text);
/* *text becomes a copy the caller frees with sysmem_freeptr; untouched without class
   information. */
void jnewobj_getdescription(t_jnewobj *x, t_symbol *classname, void *unused, char **text);
/* *digest as getdescription's text (untouched without class information); *icon the kind's
   file-kind icon, not owned. */
void jnewobj_getnametextandicon(t_jnewobj *x, t_symbol *classname, t_symbol *kind, char **digest, void **icon);
void jnewobj_getargumentinfo(t_jnewobj *x, t_symbol *classname, long *count, t_jnewobj_argumentinfo **records);
void jnewobj_getattributeinfo(t_jnewobj *x, t_symbol *classname, long *count, t_jnewobj_attributeinfo **records);
/* *newtext is allocated (sysmem_freeptr); both selection ends stand right after the name. */
void jnewobj_replacenametext(t_jnewobj *x, t_symbol *newname, const char *text, void *unused, char **newtext,
                             long *selstart, long *selend);

#ifdef __cplusplus
}

namespace zov::box {
/* Registers the messages above on the object box class. */
void addCompletionMessages(t_class *c);
/* The class is never offered while a class name is typed (from any namespace or the file
   database): for classes only their own windows can make. Any thread. */
void hideFromCompletion(t_symbol *classname);
} // namespace zov::box
#endif

#endif
