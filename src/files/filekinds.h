/* File kinds: named categories of files ("patcher", "helpfile", ...) that group the suffix
   and type pairs of the formats registry, form a hierarchy and can be narrowed by the name
   of the folder a file lies in. */
#ifndef ZOV_FILES_FILEKINDS_H
#define ZOV_FILES_FILEKINDS_H

#include <stdint.h>

#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _filekind t_filekind;

t_filekind *filekind_new(t_symbol *name);
t_zov_err filekind_add(t_symbol *kindname, t_symbol *suffix, t_symbol *typename_, t_symbol *description);
/* The handler of "definekind": the kind's name, then "@parent", "@showextension", "@folder". */
t_zov_err filekind_define(t_object *x, t_symbol *s, long argc, t_atom *argv);
void filekind_addchild(t_filekind *parent, t_filekind *child);
/* Sets the folder name that narrows a parent kind to this child. */
void filekind_setdefinedfoldername(t_filekind *kind, t_symbol *folder);
t_symbol *filekind_name(const t_filekind *kind);
t_filekind *filekind_parent(const t_filekind *kind);
char filekind_showextension(const t_filekind *kind);
t_symbol *filekind_definedfoldername(const t_filekind *kind);
t_zov_err filekind_suffixlookup(t_symbol *suffix, t_symbol *typename_, t_filekind **kind);
t_zov_err filekind_suffixstore(t_symbol *suffix, t_symbol *typename_, t_filekind *kind);
t_zov_err filekind_suffixtokindname(t_symbol *suffix, t_symbol *typename_, t_symbol **name);
t_zov_err filekind_gettypeandsuffix(const char *name, short path, t_symbol **type, t_symbol **suffix);
t_zov_err filekind_getobj(const char *name, short path, t_filekind **kind);
t_zov_err filekind_getname(const char *name, short path, t_symbol **kindname);
t_zov_err filekind_getname_fromfilename(const char *name, uint32_t type, t_symbol **kindname);
/* types is a new block the caller frees with sysmem_freeptr. */
t_zov_err filekind_getfiletypes(t_symbol *kindname, long *count, uint32_t **types, char *hastypes);
void filekind_iconfileforname(t_symbol *kindname, t_symbol *filename);
t_symbol *filekind_iconfile(t_symbol *kindname);
/* The kind's icon image, or null (no icon folder yet: see KindSeams). */
void *filekind_nametoicon(t_symbol *kindname);
/* The path id of the folder named by the kind's defined folder name, or 0. */
short filekind_attr_getdefinedpath(const t_filekind *kind);
void filekind_dump(void);

#ifdef __cplusplus
}

namespace zov::files {

/* What kinds need of the search path and of graphics, bound later. The defaults answer
   "none": no folder is found by name, there is no icon folder, and no image is made. */
struct KindSeams {
    short (*folderInSearchPath)(t_symbol *name);      /* path_sysnameinpath */
    short (*iconFolder)();                            /* "interfaces", then "fileicons" */
    void *(*loadImage)(const char *file, short path); /* an image surface from a file */
};
KindSeams defaultKindSeams();
void setKindSeams(const KindSeams &seams);

} // namespace zov::files
#endif

#endif
