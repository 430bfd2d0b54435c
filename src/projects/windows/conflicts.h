/* The version-conflict window: when a frozen device's files differ from the disk files of the
   same names, the user chooses file by file which version wins. The editor ("resolveconflicts")
   owns a locked window patcher holding one "rcviewer" box whose data view lists the conflicting
   entries of the device's collective; choices go straight into the entries' merge actions. The
   last window rectangle is kept in the owner's obex as an "rcpreferences" object.

   Rows are the conflict's position counted from 1 (not entry addresses), so a row past the
   current conflicts finds no entry and answers or changes nothing. */
#ifndef ZOV_PROJECTS_WINDOWS_CONFLICTS_H
#define ZOV_PROJECTS_WINDOWS_CONFLICTS_H

#include <string>
#include <vector>

#include "box/jbox.h"
#include "collectives/collective.h"
#include "kernel/types.h"

struct _resolveconflicts;

typedef struct _rcviewer {
    t_jbox rc_box;
    t_object *rc_dv;
    t_jrgba rc_brgba;
    t_jrgba rc_frgba;
    t_jrgba rc_frgba2;
    double rc_rowheight;
    struct _resolveconflicts *rc_editor;
} t_rcviewer;

typedef struct _resolveconflicts {
    t_object ob;
    t_object *patcher; /* the window */
    t_rcviewer *viewer;
    t_object *owner; /* the device's patcher */
    t_xpcoll *coll;
} t_resolveconflicts;

extern "C" {
/* The patcher's "resolveconflicts": shows the window of the patcher's collective's conflicts,
   making it on first use, then refreshes it. */
void resolveconflicts_show(t_object *patcher);
void resolveconflicts_initclasses(void);
}

namespace zov::projectwindows {

/* A collective date (seconds since 1904, local time) as the system formats dates: "Today " or
   "Yesterday " before the time for those days, else the date and the time; a date the
   calendar cannot hold is "(unknown date)". */
std::string conflictDateText(long long seconds1904);
/* The date followed, except for 'iLaX' entries, by " - %ld bytes", " - %ld KB" or " - %ld MB";
   a negative size counts as 0. */
std::string conflictDateSizeText(long long seconds1904, long long size, bool external);
/* The action cell's text for a merge action. */
std::string conflictActionText(t_atom_long action);
/* The three menu items: "No Action", the device's and the disk's version, each "Newer" or
   "Older" by the two dates. */
std::vector<std::string> conflictActionMenu(long long deviceDate, long long diskDate);
/* The action cell's value (0, 1, 2) for a merge action, and the merge action a menu value
   chooses (false for a value that chooses none). */
long conflictActionValue(t_atom_long action);
bool conflictActionForValue(long value, t_atom_long *action);

/* The r-th entry in conflict of the collective, counted from 1; null past the last. */
t_xpcentry *conflictAt(t_xpcoll *coll, long r);

} // namespace zov::projectwindows

#endif
