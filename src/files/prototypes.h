/* Object prototypes: saved box configurations, one file each, found in the "object-prototypes"
   folders of the program and its packages under a subfolder named after their class (the
   subfolders "zov" and "z4u" hold class-named subfolders of their own). Read as a dictionary
   (files with ".zovproto" in their names) or as a message buffer. */
#ifndef ZOV_FILES_PROTOTYPES_H
#define ZOV_FILES_PROTOTYPES_H

#include "data/dictionary.h"
#include "kernel/messagebuffer.h"
#include "kernel/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One prototype file. */
typedef struct _protorec {
    t_symbol *p_filename;
    t_symbol *p_name; /* the file name without its suffix */
    short p_path;
} t_protorec;

typedef struct _protoclassrec t_protoclassrec;

/* Scans every prototype folder once; the program's own folder then leaves the search path. */
void prototype_init5(void);
void protoxxx_initclass(void);
void *protoxxx_new(void);
void protoxxx_anything(t_object *x, t_symbol *s, long argc, t_atom *argv);
void prototype_gather(short path);
void prototype_update(t_symbol *classname, short path);
t_protoclassrec *protoclassrec_new(t_symbol *classname);
void protoclassrec_findfiles(t_protoclassrec *record, short path);
void protoclassrec_addfile(t_protoclassrec *record, const char *filename, short path);
long protorec_findname_cb(t_protorec *record, t_symbol *name);
t_protorec *prototype_getnamed(t_symbol *classname, t_symbol *name);
/* The named prototype of the class (of the first class that has it when the class is null)
   read as a dictionary: dictionary_read's result; -1 (and null) when there is none or its
   name lacks ".zovproto". */
long prototype_getdictionary(t_symbol *classname, t_symbol *name, t_dictionary **d);
/* The prototype read into a new message buffer: the read's error; -1 for a name the class
   lacks. */
short prototype_getbinbuf(t_symbol *classname, t_symbol *name, t_binbuf **b);

#ifdef __cplusplus
}

#include <vector>

namespace zov::files {

/* The prototypes of a class in the order found (tests). */
std::vector<t_protorec> prototypesOf(t_symbol *classname);
/* Forgets the scan, so that prototype_init5 scans again (tests, the benchmark). */
void forgetPrototypes();

} // namespace zov::files
#endif

#endif
