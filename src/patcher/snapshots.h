/* Snapshots: the state of a top-level patcher (its parameter hub's values and what its objects
   answer to "getsnapshot"), embedded in the patcher file or kept in a ".zovsnap" file, with
   the reader and writer that external code calls. */
#ifndef ZOV_PATCHER_SNAPSHOTS_H
#define ZOV_PATCHER_SNAPSHOTS_H

#include "data/dictionary.h"
#include "kernel/memory.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "zov/snapshots.h"

struct t_jpatcher;

extern "C" {

struct _snapshotreader {
    t_object ob;
    t_dictionary *source;   // owned
    t_dictionary *snapshot; // inside source
    t_symbol *filetype;
    t_symbol *type;
    t_symbol *subtype;
    t_atom_long version;
    t_symbol *name;
    t_symbol *origin;
    t_atom_long zipped;
};

struct _snapshotwriter {
    t_object ob;
    t_symbol *name;   // written as "name"
    t_symbol *origin; // written as "origin"
    t_symbol *type;
    t_symbol *subtype;
    t_dictionary *snapshot; // owned, empty at creation
    t_dictionary *payload;  // owned, or null
    char flag;
};

t_zov_err snapshotreader_parse(t_snapshotreader *x);

void jpatcher_snapshot(t_jpatcher *x, t_symbol *s);
void jpatcher_restore(t_jpatcher *x, t_symbol *s);
void jpatcher_dosnapshot(t_jpatcher *x, t_symbol *s);
void jpatcher_dorestore(t_jpatcher *x, t_symbol *s, short argc, t_atom *argv);
long jpatcher_restoreenabled(t_jpatcher *x);
long jpatcher_hassnapshot(t_jpatcher *x);
void jpatcher_aftersnapshotrestorefun(t_object *box);
void jpatcher_init_jpatcher_snaphotinfo(t_jpatcher *x);
void jpatcher_add_toplevel_attributes(t_jpatcher *x);
t_zov_err jpatcher_attrgetembedsnapshot(t_jpatcher *x, void *attr, long *ac, t_atom **av);
t_zov_err jpatcher_attrsetembedsnapshot(t_jpatcher *x, void *attr, long ac, t_atom *av);
void jpatcher_snapshot_appendtodictionary(t_jpatcher *x, t_dictionary *d);
void jpatcher_snapshot_fromdictionary(t_jpatcher *x, t_dictionary *d);
t_zov_err jpatcher_latency_get(t_object *x, void *attr, long *ac, t_atom **av);
t_zov_err jpatcher_latency_set(t_object *x, void *attr, long ac, t_atom *av);
}

namespace zov::patcher {

/* The patcher reader's step: the "snapshot" entry becomes the embedded snapshot. */
void readEmbeddedSnapshot(t_jpatcher *x, t_dictionary *d);
/* The end of loadbang: restores an embedded snapshot without its own notification. */
void restoreAtLoad(t_jpatcher *x);

void addSnapshotMessages(t_class *c);

} // namespace zov::patcher

#endif
