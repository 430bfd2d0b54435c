/* The per-box step of the find bar's search, and "listfiles": the abstractions and external
   classes a patcher tree uses, sorted and reported one line each. */
#ifndef ZOV_PATCHER_BOXSEARCH_H
#define ZOV_PATCHER_BOXSEARCH_H

#include <string>

#include "kernel/linklist.h"
#include "kernel/types.h"
#include "object/classes.h"

struct t_jpatcher;

extern "C" {

enum {
    JPATCHER_FIND_CLASS = 1,
    JPATCHER_FIND_TEXT = 2,
    JPATCHER_FIND_VARNAME = 4,
    JPATCHER_FIND_CASESENSITIVE = 0x10000,
    JPATCHER_FIND_WHOLE = 0x20000
};

typedef struct _jpatcher_findcontext {
    t_jpatcher *target;
    const char *text; // lower-cased unless the search is case-sensitive
    long flags;
    long foundcount, foundcapacity;
    t_object **found;
    long othercount, othercapacity;
    t_jpatcher **others;
    long *othermatches;
} t_jpatcher_findcontext;

/* A context for a search of text in target (capacities 4); free it with the next call. */
t_jpatcher_findcontext *jpatcher_findcontext_new(t_jpatcher *target, const char *text, long flags);
void jpatcher_findcontext_free(t_jpatcher_findcontext *x);
long jpatcher_find_cb(t_jpatcher_findcontext *context, t_object *box);

void jpatcher_uniquelist(t_linklist *list, t_object *obj);
void jpatcher_checkunique(t_linklist *list, t_jpatcher *p);
long jpatcher_findnamedextern(t_object *item, t_symbol *classname);
long jpatcher_findnamedpatcher(t_object *item, t_symbol *name);
long jpatcher_sortbyobjectname_cb(t_object *a, t_object *b);

typedef struct _jpatcher_listreport {
    long longest;
    t_object *window; // the text window, or null: each line is posted
} t_jpatcher_listreport;
void jpatcher_longestobjectname_cb(t_object *item, long *longest);
void jpatcher_postobject_cb(t_object *item, t_jpatcher_listreport *report);
void jpatcher_listfiles(t_jpatcher *x);
}

namespace zov::patcher {

/* The candidate as compared: cut at 2,047 bytes on a UTF-8 boundary, lower-cased per code
   point unless case-sensitive. */
std::string searchCandidate(const char *text, bool caseSensitive);

void addSearchMessages(t_class *c);

} // namespace zov::patcher

#endif
