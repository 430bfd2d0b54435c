/* The object-name table: which file defines an object class when one file defines several,
   and under which help name each is documented. The application object's "objectfile" adds
   entries; the loader asks which file to load for an object name and which object a file
   stands for; a classic external installing its class gets the file's other names as
   aliases. */
#ifndef ZOV_FILES_NAMETABLE_H
#define ZOV_FILES_NAMETABLE_H

#include "kernel/linklist.h"
#include "object/classes.h"
#include "zov/nametable.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One entry: the object name, its file and its help name. */
typedef struct _nametab_entry {
    t_symbol *n_objectname;
    t_symbol *n_filename;
    t_symbol *n_helpname;
} t_nametab_entry;

/* Adds an entry to both tables (the help name is the file name when empty); the list
   append's result, -1 for a null name. */
t_atom_long nametab_add(t_symbol *objectname, t_symbol *filename, t_symbol *helpname);
/* Copies the entry's help name into 256 bytes and answers 1; without an entry empties the
   buffer and answers 0. */
long nametab_helpname(char *helpname, t_symbol *objectname);
/* The file's entry list (owned by the table) or null; the name without a registered suffix
   of the external and patcher types is stored in *stripped. */
t_linklist *nametab_oblist(const char *filename, t_symbol **stripped);
/* The number of the file's entries plus 1. */
long nametab_objectcount(t_symbol *filename);
/* The first object name of the file's entries (1), else the name without its suffix (0). */
long nametab_objectname(const char *filename, t_symbol **objectname);
/* Makes the entry's object name an alias of the class being installed (the one the kernel's
   makeAliases seam is called for), unless a class of that name is already in "box" (case
   ignored): answers that class, else null. */
t_class *nametab_makealias(t_nametab_entry *entry);
/* Applies nametab_makealias to every entry of the file; always 0. */
long nametab_makealiases(t_symbol *filename);

#ifdef __cplusplus
}

namespace zov::files {

/* Fills the kernel's makeAliases seam with the table (the files layer's start-up). */
void installNameTable();
/* Forgets every entry (tests start from none). */
void clearNameTable();

} // namespace zov::files
#endif

#endif
