/* Files and folders by (name, path id): information, folder iteration, opening and
   creating files as handles, copies, moves, renames, deletion and temporary files. */
#ifndef ZOV_FILES_FILEOPERATIONS_H
#define ZOV_FILES_FILEOPERATIONS_H

#include <stdint.h>

#include "files/filehandle.h"
#include "files/pathtable.h"
#include "kernel/types.h"
#include "zov/fileoperations.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Entries and information */
short path_exists(short path, const char *name);
// The folder id comes before the name here, while path_getfilesize and its neighbours take the
// name first. In C++ a swapped pair does not compile, because a char pointer does not convert to
// short.
long path_namesfolder(short path, const char *name, long packagesarefiles);
short pathobject_getfileinfo(t_pathobject *p, const char *name, t_fileinfo *info, const uint32_t *types, long count,
                             long sniff);
short pathobject_setfileinfo(t_pathobject *p, const char *name, const t_fileinfo *info);
short path_getzovfiletype(const char *name, short path, uint32_t *type);
// The name is not const, so pass a writable buffer rather than a string literal. No capacity is
// passed with it.
short path_resolvefile_pack(char *name, short path, short *outpath, long packagesarefiles);
short path_setfilemoddate(const char *name, short path, uint64_t date);
short path_getfilesize(const char *name, short path, uint64_t *size);
// The order is creation, modification, access, size. fileref_getdatesandsize takes modified,
// accessed, created, size, and as every out is a uint64_t pointer, the compiler accepts one order
// in place of the other.
short path_getfiledatesandsize(const char *name, short path, uint64_t *creation, uint64_t *modification,
                               uint64_t *access, uint64_t *size);
short pathobject_getmoddate(t_pathobject *p, uint64_t *date);
short pathobject_getfilemoddate(t_pathobject *p, const char *name, uint64_t *date);
short pathobject_setfilemoddate(t_pathobject *p, const char *name, uint64_t date);
short pathobject_getfilecreationdate(t_pathobject *p, const char *name, uint64_t *date);
short pathobject_getfilesize(t_pathobject *p, const char *name, uint64_t *size);
short pathobject_getfiledatesandsize(t_pathobject *p, const char *name, uint64_t *creation, uint64_t *modification,
                                     uint64_t *access, uint64_t *size);

/* Files as handles */
short pathobject_createfile_imp(t_pathobject *p, const char *name, t_filehandle *fh, uint32_t type,
                                short permission, long create, long resource);
// Its parameters match pathobject_createfile_imp exactly, so the compiler does not notice when a
// call names the wrong one of the two.
short pathobject_createfile_mac(t_pathobject *p, const char *name, t_filehandle *fh, uint32_t type,
                                short permission, long create, long resource);
short pathobject_openresfile(t_pathobject *p, const char *name, t_filehandle *fh, short permission);
short pathobject_createresfile(t_pathobject *p, const char *name, uint32_t type, t_filehandle *fh);
void path_setexistingfile(const char *name, short path);

/* Folders, copies and deletion */
short path_createnewfolder(short path, const char *name, short *newpath);
short pathobject_createfolder(t_pathobject *p, const char *name, t_pathobject *newfolder, long replace);
short path_deletefolder(short path, const char *name);
// Source pair first, then destination pair. Both are (id, name), so reversing the pairs still
// compiles.
short path_movefile(short srcpath, const char *name, short dstpath, const char *newname);
short pathobject_copyfile(t_pathobject *src, const char *name, t_pathobject *dst, const char *newname);
short pathobject_movefile(t_pathobject *src, const char *name, t_pathobject *dst, const char *newname);
short pathobject_renamefile(t_pathobject *p, const char *name, const char *newname);
short pathobject_deletefile(t_pathobject *p, const char *name);
// The two folder ids are adjacent shorts with the source first, and a swap goes unnoticed by the
// compiler.
short path_mergefolder(short srcpath, short dstpath, const char *name, long recursive, short *newpath);
short path_overwritefile(const char *srcname, short path, const char *dstname, uint32_t type);

/* Temporary files */
short path_tempfilename(const char *suffix, char *name, short *path);
short path_appendtempfile(short path, const char *name);
// It takes nothing and returns nothing, the shape installQuitTask expects of a task.
void path_deletetempfiles(void);

#ifdef __cplusplus
}

namespace zov::files {

/* What these operations need of the application, bound later: its "notypeinfo" setting and
   its quit tasks. The defaults: types are written, and quit tasks run from the process's
   exit handlers. */
struct FileOperationSeams {
    // Both members are plain function pointers, so a replacement must be a free function or a
    // lambda without captures; any state it needs has to live elsewhere.
    bool (*noTypeInfo)();
    void (*installQuitTask)(void (*task)());
};
// Returned by value, so a caller can change one member and hand the copy to setFileOperationSeams.
// A struct made with empty braces instead has two null pointers.
FileOperationSeams defaultFileOperationSeams();
void setFileOperationSeams(const FileOperationSeams &seams);

} // namespace zov::files
#endif

#endif
