/* The object categories store: one record per documented object class, read once at start-up
   from "obj-qlookup.json" (and the packages' files of that name), indexed by category. The
   Object Explorer's lists draw their sections from it through objdata_performfilter; the
   application object's "addobjecttocategory" and "setbadgeforcategory" change it. Main thread
   only. */
#ifndef ZOV_BROWSERUI_EXPLORER_OBJDATA_H
#define ZOV_BROWSERUI_EXPLORER_OBJDATA_H

#include "data/dictionary.h"
#include "kernel/hashtab.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of a record. */
enum {
    OBJDATA_FLAG_UI = 1,    /* the record has a "palette" dictionary */
    OBJDATA_FLAG_FILE = 2,  /* a query result, never a lookup record */
    OBJDATA_FLAG_AUDIO = 8, /* a category holds "Sivo" or "Audio" */
    OBJDATA_FLAG_VIDEO = 16 /* a category holds "Vorlen" */
};

/* Keeps an item when non-zero; digest is null for query results. */
typedef long (*t_objdata_filter)(void *context, t_symbol *name, t_symbol *digest, long flags, t_symbol *role);

/* 0 once the lookup file is loaded and indexed; -1 when it is not found or not read. */
long objdata_init(void);
/* A new table (the caller frees it with object_free) from category name to a t_linklist of
   the kept records in name order (case-insensitive); null when nothing was loaded. With
   flags bit OBJDATA_FLAG_FILE the query objects' results come as categories named by their
   labels. */
t_hashtab *objdata_performfilter(t_objdata_filter filter, void *context, long flags, long numqueries,
                                 t_object **queries);
/* The display order of category names: negative when a goes first ("Basic" leads, then byte
   order), 0 when equal. */
long objdata_categoryname_sort(t_symbol *a, t_symbol *b);
void objdata_getobjectbynameincategory(t_symbol *category, t_symbol *name, t_dictionary **record);
long objdata_ismemberofcategory(t_symbol *name, t_symbol *category);
t_symbol *objdata_getcategorybadge(t_symbol *category);
void objdata_setcategorybadge(t_symbol *category, t_symbol *badge);
t_symbol *objdata_classcategorybadge(t_symbol *name);
void objdata_addobjecttocategory(t_symbol *name, t_symbol *category);

#ifdef __cplusplus
}

namespace zov::browserui {

/* Steps 3-5 of loading with a main dictionary already read (taken over): what the fuzz
   target and the suites drive. 0, or -1 for no dictionary. */
long objdataLoad(t_dictionary *main);
/* The record of an object, or null. */
t_dictionary *objdataRecord(t_symbol *name);
/* Empties the store, its badges and the hooks, as before loading. */
void objdataReset();
/* Fills the application object's category messages with this store. */
void objdataInstall();

} // namespace zov::browserui
#endif

#endif
