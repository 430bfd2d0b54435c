/* The record of one directory entry, as the path layer's internal calls pass it: made from
   (path id, name), a full path name, or a folder record and a name; aliases (symlinks)
   followed where asked; its name, parent, type, dates and size read once and kept. */
#ifndef ZOV_FILES_FILEREF_H
#define ZOV_FILES_FILEREF_H

#include <stdint.h>

#include "files/pathtable.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { FILEREF_FOLDER = 1, FILEREF_PACKAGE = 2, FILEREF_TYPEKNOWN = 4 };

typedef struct _fileref {
    uint8_t f_flags;      /* FILEREF_ bits */
    short f_parent;       /* the containing folder's path id; 0 until asked */
    t_fsref f_ref;        /* the entry */
    t_symbol *f_name;     /* null until asked, unless made with a name */
    uint32_t f_type;      /* 'fold' for a folder; kept once decided */
    uint32_t f_creator;
    int64_t f_kind;       /* 0 a folder, 1 a package, 2 a file */
    uint64_t f_created;   /* dates on systime_seconds' scale; 0 until read */
    uint64_t f_modified;
    uint64_t f_accessed;
    uint64_t f_size;
} t_fileref;

/* With a nonzero id the named entry of that folder (the folder itself for an empty name);
   with id 0 the name is a full path name. 0, or -1 when there is no such entry. */
short fileref_frompath(t_fileref *ref, short path, const char *name);
/* The entry at a full path name; its name is the name's last component. */
short fileref_fromstring(t_fileref *ref, const char *pathname);
/* The named child of the folder (it must exist), or the folder itself for an empty name; a
   child's parent is the folder's registered id. follow: a final alias is followed. */
short pathobject_getfileref_name_doit(t_pathobject *p, t_fileref *ref, const char *name, long follow);
/* Replaces the entry by the alias's target (every link of a chain with chains set); a
   broken alias stays. Either out may be null. 0, or -1 for a null record. */
short fileref_resolvealias(t_fileref *ref, long chains, char *isfolder, char *wasalias);
t_symbol *fileref_getname(t_fileref *ref);
/* The containing folder's record: 0, or -1 for the root or a null record. */
short fileref_getparent(t_fileref *ref, t_pathobject *parent);
/* The containing folder's registered path id (kept); 0 when there is none. */
short fileref_getparentpath(t_fileref *ref);
/* 'fold' for a folder that is not a package; a package's or file's type from its name and,
   with sniff, its content (0 when unknown); kept. */
uint32_t fileref_getfiletype(t_fileref *ref, long sniff);
/* Each out is optional. 0, or -1 when the entry cannot be read. */
short fileref_getdatesandsize(t_fileref *ref, uint64_t *modified, uint64_t *accessed, uint64_t *created,
                              uint64_t *size);

#ifdef __cplusplus
}
#endif

#endif
