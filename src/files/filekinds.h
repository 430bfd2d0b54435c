/* File kinds: named categories of files ("patcher", "helpfile", ...) that group the suffix
   and type pairs of the formats registry, form a hierarchy and can be narrowed by the name
   of the folder a file lies in. */
#ifndef ZOV_FILES_FILEKINDS_H
#define ZOV_FILES_FILEKINDS_H

#include <stdint.h>

#include "kernel/types.h"
#include "zov/filekinds.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _filekind t_filekind;

/* One suffix and type pair of a kind. */
typedef struct _filekind_pair {
    t_symbol *suffix;
    t_symbol *type;
} t_filekind_pair;

/* Registers the class "filekind" in "nobox"; the calls below make it when needed. */
void filekind_initclass(void);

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
t_zov_err filekind_getname_fromfilename(const char *name, uint32_t type, t_symbol **kindname);
/* types is a new block the caller frees with sysmem_freeptr. */
void filekind_iconfileforname(t_symbol *kindname, t_symbol *filename);
t_symbol *filekind_iconfile(t_symbol *kindname);
/* An image from the file of that name in the icon folder, or null. */
void *filekind_loadiconfile(t_symbol *iconfile);

/* Attribute accessors: the parent's name (or the empty symbol), the path id of the folder
   named by the defined folder name (or 0), and the icon file from the first atom's symbol. */
t_zov_err filekind_attr_getparent(t_filekind *x, t_object *attr, long *argc, t_atom **argv);
t_zov_err filekind_attr_getdefinedpath(t_filekind *x, t_object *attr, long *argc, t_atom **argv);
t_zov_err filekind_attr_seticonfile(t_filekind *x, t_object *attr, long argc, t_atom *argv);

/* Writes the pair's type code at *next and advances it (a step of filekind_getfiletypes). */
void filekind_addtotypes(t_filekind_pair *pair, uint32_t **next);
/* One line of filekind_dump: " <key> -> <kind name>". */
void filekind_post(t_symbol *key, t_filekind *kind);
void filekind_dump(void);

#ifdef __cplusplus
}

#include <string>

namespace zov::files {

/* filekind_getname of a plain file (no folder, no link) the caller has just found at real:
   classified by its name, and its content when sniffed, without being found again. */
t_zov_err kindNameOfCheckedFile(const char *name, short path, const std::string &real, t_symbol **kindname);

/* What kinds need of the search path and of graphics, bound later. The defaults answer
   "none" for the two folders (no folder is found by name, there is no icon folder) and for
   images; the graphics layer fills loadImage at start-up with its shared image surfaces. */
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
