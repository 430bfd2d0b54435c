/* The user history: per box class, the texts typed into boxes, most recent first, offered
   again as completions. Kept in memory, saved to "userhistory.zovpref" in the preferences
   folder at quit and read back on the first use of a later run. Main thread. */
#ifndef ZOV_APP_USERHISTORY_H
#define ZOV_APP_USERHISTORY_H

#include "kernel/types.h"
#include "object/classes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One remembered text ("historyentry" in "nobox"). */
typedef struct _historyentry {
    t_object ob;
    t_symbol *text;
    t_symbol *kind;
    t_symbol *othertext; /* the empty symbol when none */
    t_atom_long time;    /* the class's counter when the entry was made */
} t_historyentry;

/* A copy of an entry as userhistory_search hands it out. */
typedef struct _userhistory_record {
    t_symbol *text;
    t_symbol *kind;
    t_symbol *othertext;
    t_atom_long time;
} t_userhistory_record;

void userhistory_init(void);
void userhistory_add(t_symbol *classname, t_symbol *text, t_symbol *kind, t_symbol *othertext);
/* The class's entries whose text contains `text`, copied in list order into one block the
   caller frees with sysmem_freeptr (null with count 0 when none match). Both outputs are left
   alone when the class has no history. */
void userhistory_search(t_symbol *classname, const char *text, long *count, t_userhistory_record **entries);
void userhistory_save(void);
t_linklist *userhistory_new(t_symbol *classname);

t_historyentry *historyentry_new(void);
void historyentry_initclass(void);

#ifdef __cplusplus
}

namespace zov::app {

/* Forgets the history and lets the next use restore the file again, as in a new process. */
void resetUserHistoryForTests();

} // namespace zov::app
#endif

#endif
