/* Watchpoints: the "wiretap" a cord owns while it is watched, which records the messages that
   pass over the cord's connection while message tracing is on, and the "history" ring of
   their atoms. The Watchpoints window (the view layer) shows them. */
#ifndef ZOV_PATCHER_WATCHPOINT_H
#define ZOV_PATCHER_WATCHPOINT_H

#include <stdint.h>

#include "kernel/types.h"
#include "messaging/wiretap.h"
#include "patcher/patchline.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A ring of atoms, oldest first from start once full. */
typedef struct _history {
    t_object ob;
    long capacity;
    long start;
    long count;
    t_atom *atoms;
} t_history;

/* Flag bits of a watchpoint, as the outlet's connection reads them. */
enum { WIRETAP_WATCH = 1, WIRETAP_BREAK = 2 };
enum { WIRETAP_MAX_ID = 1000, HISTORY_DEFAULT_CAPACITY = 2048 };

t_object *wiretap_new(void *outlet, t_object *source, t_object *destination, long inlet, t_object *patcher,
                      t_object *cord, long id, long flags);
t_atom_long wiretap_get_flags(t_object *watchpoint);
t_zov_err wiretap_set_flags(t_object *watchpoint, long flags);
void wiretap_initclass(void);

t_history *history_new(long capacity);
void history_appendatom(t_history *x, const t_atom *a);
/* The k atoms before the newest, newest first (k = min(n, 16, count - 1), n 3 when 0), as
   text into a buffer of size bytes. */
void history_textrecent(t_history *x, long n, long size, char *text);
/* Every atom, oldest first, as one text the caller frees with sysmem_freeptr. */
t_zov_err history_totext_count(t_history *x, long n, char **text, long *size);
/* Opens the whole text in a text window titled after the watchpoint's sender class. */
void history_open(t_history *x, t_symbol *classname);

/* The cord's side: the pair (id, flags) the cord saves. */
void jpatchline_appendwiretap(t_jpatchline *x, t_dictionary *d);

#ifdef __cplusplus
}

#include <string>
#include <vector>

namespace zov::patcher {

/* What the window reads of a watchpoint, copied under its lock. */
struct WatchpointState {
    t_atom_long id = 0;
    t_atom_long flags = 0;
    t_atom_long count = 0;
    bool historyOn = true;
    long historyCount = 0;
    std::vector<t_atom> last;
    std::string recent; // the three atoms before the newest, newest first
    t_symbol *classname = nullptr;
};
bool watchpointState(t_object *watchpoint, WatchpointState &out);
t_object *watchpointCord(t_object *watchpoint);
t_object *watchpointPatcher(t_object *watchpoint);
/* The window's own edits. */
void watchpointResetCount(t_object *watchpoint);
void watchpointSetHistoryOn(t_object *watchpoint, bool on);
void watchpointClearHistory(t_object *watchpoint);
void watchpointOpenHistory(t_object *watchpoint);
/* The watchpoints, by id. */
std::vector<t_object *> watchpoints();
bool isWatchpoint(const void *o);

/* Filled by the window layer: a watchpoint was made (the window adds its row). */
struct WatchpointWindowSeams {
    void (*added)(t_object *watchpoint) = nullptr;
};
void setWatchpointWindowSeams(const WatchpointWindowSeams &seams);

/* The cord's watchpoint messages (patchline.cpp calls them). */
void addWiretap(t_jpatchline *x, t_atom_long id, t_atom_long flags);
void removeWiretap(t_jpatchline *x, bool notify);
void addWatchpointMessages(t_class *c);

} // namespace zov::patcher
#endif

#endif
