/* The recent-file lists behind the "recent" menus and the Extras menu built from the "extras"
   folders. Nothing adds to the recent lists (recent_add and the recent-items file's lines
   store nothing, recent_save writes nothing), so they stay empty. The desktop's list of
   recently used files is not written either. */
#ifndef ZOV_FILES_RECENTFILES_H
#define ZOV_FILES_RECENTFILES_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/recentfiles.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One recent entry. */
typedef struct _recentfile {
    t_symbol *r_name;
    short r_path;
    long r_itemid;
    t_symbol *r_fullname; /* made on first need */
} t_recentfile;

short recent_open(void);
void recent_enumerate(t_object *menu, t_symbol *command);
void recent_project_enumerate(t_object *menu, t_symbol *command);
t_recentfile *recent_fromcmd(long id);
t_recentfile *recent_project_fromcmd(long id);
void recent_fromname(t_symbol *fullname);
void recent_project_fromname(t_symbol *fullname);
/* A new array of one symbol per entry's full path name; count 0 and no array when empty. */
void recent_do_enumerate(t_object *menu, t_symbol *command, long projects);
t_recentfile *recent_do_fromcmd(long id, long projects);
void recent_do_fromname(t_symbol *fullname, long projects);
void recent_do_getlist(long *count, t_atom **atoms, long projects);
/* The application object's "recentfile" and "recentproject": stores nothing, answers 0. */
long recent_recentfile(t_object *x, t_symbol *type, t_symbol *fullname, long number);
void recent_save(void);
/* Opens a file chosen from a recent menu by its type; answers the time in seconds. */
long recent_openfile(const char *name, short path, uint32_t type);

void extras_initdefault(void);
void extras_update(void);
void extras_enumerate(t_object *menu, t_symbol *command);
/* 0 (keep) when the name contains ".zovpat", else 1 (skip). */
long extras_filter(uint32_t type, const char *name, short path);
/* Open the file of an Extras item: by its id, or by its file name. */
long extras_fromcmd(long id);
long extras_fromname(const char *name);
/* Opens the file once (onecopy_fileload); a patcher's first view gets listwindow 0. */
long extras_openfile(const char *name, short path);

#ifdef __cplusplus
}

namespace zov::files {

/* The default "extras" folder found (0 for none). */
short extrasDefaultFolder();
/* Forgets the Extras state and the recent lists (tests). */
void forgetRecentAndExtras();

} // namespace zov::files
#endif

#endif
