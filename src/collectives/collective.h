/* Collectives: single files that carry many files. The container format (chunks, the entry
   record, the reader and the writer), open collectives as volumes of the path layer, name
   lookups, entries opened as windowed file handles, user counts with delayed release, the
   temporary folders and the loading of a collective's top-level files. */
#ifndef ZOV_COLLECTIVES_COLLECTIVE_H
#define ZOV_COLLECTIVES_COLLECTIVE_H

#include <stdint.h>

#include "files/filehandle.h"
#include "files/projectservices.h"
#include "kernel/linklist.h"
#include "kernel/types.h"
#include "object/classes.h"
#include "time/clocks.h"
#include "zov/collective.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The folder of a collective whose container is held in memory. */
enum { XPCOLL_MEMORY_FOLDER = 32767 };

/* One contained file; external code reaches the fields in this order. */
typedef struct _xpcentry {
    t_object e_ob;
    t_xpcoll *e_coll;
    t_symbol *e_lookupname;    /* the file name in lower case */
    int32_t e_offset;          /* 'of32' */
    uint32_t e_type;           /* 'type' */
    int32_t e_size;            /* 'sz32' */
    uint32_t e_rsrctype;       /* 'rsrc' */
    t_symbol *e_rsrcname;      /* 'rnam' */
    t_atom_long e_flags;       /* XPCENTRY_FLAG_* */
    t_atom_long e_rsrcid;      /* 'rsid' */
    t_atom_long e_version;     /* 'vers' */
    t_symbol *e_author;        /* 'auth' */
    uint32_t e_creator;        /* 'crea' */
    t_atom_long e_creatorvers; /* 'cvrs' */
    t_atom_long e_compression; /* 'comp', carried as read */
    t_atom_long e_checksum;    /* 'cksm' */
    t_symbol *e_decryptor;     /* 'dcpt'; the empty symbol when none */
    t_symbol *e_filename;      /* 'fnam' as stored */
    t_atom_long e_moddate;     /* 'mdat', seconds since 1904 */
    t_xpcoll *e_coll2;
    short e_diskpath;          /* merge state */
    t_atom_long e_diskmoddate;
    int32_t e_disksize;
    t_atom_long e_mergeaction;
} t_xpcentry;

/* An open (or written) collective; external code reaches the fields in this order. */
struct _xpcoll {
    t_object c_ob;
    t_symbol *c_name;
    t_linklist *c_entries;  /* of t_xpcentry, in file order; owned */
    short c_vol;            /* 0 while being written */
    short c_path;           /* XPCOLL_MEMORY_FOLDER for a memory container */
    t_filehandle c_fh;      /* the container; owned */
    short c_loadargc;
    t_atom *c_loadargv;
    int32_t c_resref;       /* always 0: resource forks do not exist here */
    short c_loading;
    t_atom_long c_users;
    void *c_client;
    method c_callback;
    t_atom_long c_searchflags; /* bit 0: left out of searches across collectives */
    t_atom_long c_conflicts;
    t_atom_long c_unresolved;
    t_atom_long c_stale;
    t_clock *c_releaseclock; /* collectives from named data only */
    short c_temppath;
    /* Private to this layer from here on. */
    t_atom_long c_writeerror; /* the first failed write or seek while writing */
    t_atom_long c_mayloadcode; /* opened by a user or a device: its externals may be loaded */
};

/* A chunk being read: from the file (no parent) it owns a block of its data; a subchunk
   points into its parent's block. */
typedef struct _xpcchunk {
    struct _xpcchunk *k_parent;
    char *k_data;
    uint32_t k_size;     /* including the 8 header bytes */
    uint32_t k_type;
    uint64_t k_filepos;  /* of the data */
    uint32_t k_readpos;  /* within the data */
} t_xpcchunk;

/* Reader */
long xpcoll_loaddirectory(t_xpcoll *x);
long xpcoll_readheader(t_xpcoll *x, uint64_t *offset);
long xpcoll_getchunk(t_xpcoll *x, t_xpcchunk *parent, t_xpcchunk **chunk);
long xpcoll_get32bit(t_xpcoll *x, t_xpcchunk *parent, uint32_t *value);
long xpcoll_getchunk32bit(t_xpcchunk *chunk, uint32_t *value);
long xpcoll_getchunk64bit(t_xpcchunk *chunk, uint64_t *value);
/* The buffer holds at least 512 bytes. */
long xpcoll_getchunkstring(t_xpcchunk *chunk, char *buffer);
void xpcoll_freechunk(t_xpcchunk *chunk);
void xpcoll_setdebug(long on);

/* Writer */
long xpcoll_beginwrite(const char *name, short path, t_xpcoll **x);
long xpcoll_beginwritetofilehandle(const char *name, short path, t_filehandle fh, t_xpcoll **x);
t_xpcentry *xpcoll_addhandle(t_xpcoll *x, t_handle data, const char *name, uint32_t type, uint32_t resourcetype,
                             long resourceid, long flags, uint32_t moddate);
t_xpcentry *xpcoll_addfilehandle(t_xpcoll *x, const char *name, t_filehandle file, uint32_t type, uint32_t moddate,
                                 long flags);
long xpcoll_endwrite(t_xpcoll *x);
long xpcoll_writeheader(t_xpcoll *x, uint64_t offset);
long xpcoll_writedirectory(t_xpcoll *x);
long xpcoll_writechunkheader(t_xpcoll *x, uint32_t type, uint32_t size);
long xpcoll_writechunk(t_xpcoll *x, uint32_t type, method fill, void *arg);
long xpcoll_writechunkstring(t_xpcoll *x, uint32_t type, const char *text);
long xpcoll_writedirentry(t_xpcoll *x, t_xpcentry *entry);

/* Entries */
t_xpcentry *xpcentry_new(t_xpcoll *x);

/* Open collectives */
t_xpcoll *xpcoll_new(t_symbol *name, short folder, t_filehandle file, short vol);
void xpcoll_free(t_xpcoll *x);
void xpcoll_close(void);
long xpcoll_openentry(t_xpcoll *x, t_xpcentry *entry, t_filehandle *fh);

/* Lookups */
t_xpcentry *xpcoll_getnamedentry(t_xpcoll *x, const char *name);
t_xpcentry *xpcoll_gettypenamedentry(t_xpcoll *x, const char *name, uint32_t type);
t_xpcoll *xpcoll_fromname(const char *name);
long xpcoll_getmatchingentries(t_xpcoll *x, const char *text, t_xpcentry ***array, long *count);

/* Loading and assets */
void xpcoll_copyassets(t_xpcoll *x);
long xpcoll_extracttotempfolder(t_xpcoll *x, t_xpcentry *entry);
long xpcoll_findassets_java(t_xpcoll *x, t_xpcentry *entry);
long xpcoll_findassets_tempfolder(t_xpcoll *x, t_xpcentry *entry);
long xpcoll_findrsrc(t_xpcoll *x, t_xpcentry *entry);

/* Merge actions */
t_atom_long xpcentry_mergeaction(t_xpcentry *entry);
void xpcentry_setmergeaction(t_xpcentry *entry, t_atom_long action);
long xpcentry_isconflict(t_xpcentry *entry);
long xpcentry_isunresolvedconflict(t_xpcentry *entry);
t_atom_long xpcentry_countconflicts(t_xpcoll *x);
t_atom_long xpcentry_countmergeaction(t_xpcoll *x, t_atom_long action);
long xpcentry_islowpriority(t_xpcentry *entry);

/* Packed externals */
long xpcentry_ismachosubfile(t_xpcentry *entry);
long xpcoll_unzipmachoextern(t_xpcoll *x, const char *name, short path);
long xpcoll_writemachoextern(t_xpcoll *x, t_xpcentry *entry, const char *collname, const char *name, short path,
                             long setdate);
long xpcoll_external_load(const char *name, short path, t_symbol *classname);
long xpcoll_machoload(t_xpcoll *x, t_xpcentry *entry, const char *lowername, const char *name, t_symbol *classname);

#ifdef __cplusplus
}
#endif

#endif
