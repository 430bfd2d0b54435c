/* Snapshots: the state of a top-level patcher (its parameter hub's values and what its objects
   answer to "getsnapshot"), embedded in the patcher file or kept in a ".zovsnap" file, with the
   reader and writer that external code calls. */
#ifndef ZOV_SNAPSHOTS_H
#define ZOV_SNAPSHOTS_H

#include "zov/dictionary.h"
#include "zov/memory.h"
#include "zov/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _snapshotwriter t_snapshotwriter;
typedef struct _snapshotreader t_snapshotreader;

t_snapshotreader *snapshotreader_new(const char *filename, short path);
t_snapshotreader *snapshotreader_new_fromdict(t_dictionary *d);
t_zov_err snapshotreader_getsnapshot(t_snapshotreader *x, t_dictionary **out);
t_snapshotreader *snapshotreader_newfrompath(t_symbol *name);
t_snapshotwriter *snapshotwriter_new(t_symbol *a, t_symbol *b, const char *type, const char *subtype);
t_zov_err snapshotwriter_addpayload(t_snapshotwriter *x, t_dictionary *d);
t_zov_err snapshotwriter_saveto(t_snapshotwriter *x, const char *filename, short path);
t_zov_err snapshotwriter_buildtohandle(t_snapshotwriter *x, t_handle h);
t_zov_err snapshotwriter_buildtodictionary(t_snapshotwriter *x, t_dictionary **out);
short snapshotwriter_userpathtofilename(t_symbol *userpath, t_symbol *defaultname, char *filename, short *path);

#ifdef __cplusplus
}
#endif

#endif
