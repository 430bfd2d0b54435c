/* The editing log: the part of a patcher's history its file does not hold, kept as JSON in
   "ZovEditorLogFiles" of the preferences folder so that edits survive a crash. */
#ifndef ZOV_EDITING_EDITINGLOG_H
#define ZOV_EDITING_EDITINGLOG_H

#include "editing/undomanager.h"

extern "C" {
short zoveditorlogs_getpath(void);
}

namespace zov::editing {

/* The log task: rewrites the log, or deletes it when there is nothing to keep. */
void writeLog(t_undomanager *x);
/* Reads the log into an empty history and brings the freshly loaded patcher up to it. */
void replayLog(t_undomanager *x);
/* replayLog's work on a dictionary already read (null: the present history): commands of
   selectors recording never makes are dropped, saved edits undone since are undone, unsaved
   ones redone. The dictionary is outside input: whatever it holds, the result is a partial
   history or none. */
void replayHistory(t_undomanager *x, t_dictionary *d);

} // namespace zov::editing

#endif
