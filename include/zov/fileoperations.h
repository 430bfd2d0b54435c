/* Files and folders by (name, path id): information, folder iteration, opening and creating files
   as handles, copies, moves, renames, deletion and temporary files. */
#ifndef ZOV_FILEOPERATIONS_H
#define ZOV_FILEOPERATIONS_H

#include "zov/filehandle.h"

#ifdef __cplusplus
extern "C" {
#endif

struct _folderstate;

typedef struct _fileinfo {
    uint32_t type;
    uint32_t creator;
    uint32_t unused;
    uint32_t flags; /* PATH_FILEINFO_* */
} t_fileinfo;

typedef struct _folderstate t_folderstate;

/* Bits for t_fileinfo.flags that can occur together: an entry marked as both alias and folder
   holds 1 + 2 = 3, so test with &. The flags of path_foldernextfile use the same numbers 1, 2 and
   4 for other meanings, and the compiler does not tell the two sets apart. */
enum { PATH_FILEINFO_ALIAS = 1, PATH_FILEINFO_FOLDER = 2, PATH_FILEINFO_BUNDLE = 4 };

/* Flags of path_foldernextfile. */
enum { PATH_REPORTPACKAGEASFOLDER = 1, PATH_FOLDER_SNIFF = 2, PATH_NOALIASRESOLUTION = 4 };

/* Permissions of the opening calls. */
enum { PATH_READ_PERM = 1, PATH_WRITE_PERM = 2, PATH_RW_PERM = 3 };

short path_extendedfileinfo(const char *name, short path, t_fileinfo *info, const uint32_t *types, long count,
                            long sniff);
short path_fileinfo(const char *name, short path, t_fileinfo *info);
short path_setfileinfo(const char *name, short path, const t_fileinfo *info);
/* Unlike the query calls around it, this one takes name without const, so pass a writable buffer
   that may come back changed, never a string literal. */
short path_resolvefile(char *name, short path, short *outpath);
short path_getmoddate(short path, uint64_t *date);
short path_getfilemoddate(const char *name, short path, uint64_t *date);
short path_getfilecreationdate(const char *name, short path, uint64_t *date);
long path_fileisresource(const char *name, short path);
short path_collpathnamefrompath(short vol, short *path, char *name);
short path_infoforopensysfile(t_filehandle fh, char *name, short *path);

/* Folder iteration */
t_folderstate *path_openfolder(short path);
/* The state carries the place in the folder from one call to the next. Take it from
   path_openfolder, pass the same one on each step and end with path_closefolder, also when the
   loop stops early. */
short path_foldernextfile(t_folderstate *state, uint32_t *type, char *name, short flags);
void path_closefolder(t_folderstate *state);

/* Files as handles */
short path_opensysfile(const char *name, short path, t_filehandle *fh, short permission);
short path_createsysfile(const char *name, short path, uint32_t type, t_filehandle *fh);
short path_openressysfile(const char *name, short path, t_filehandle *fh, short permission);
short path_createressysfile(const char *name, short path, uint32_t type, t_filehandle *fh);

/* Folders, copies and deletion */
short path_createfolder(short path, const char *name, short *newpath);
/* The source folder comes before the name here, while path_renamefile and path_deletefile take the
   name first. A literal 0 compiles in either position, as a path id or as a null name, so check
   the order when changing a call. */
short path_copyfile(short srcpath, const char *name, short dstpath, const char *newname);
short path_renamefile(const char *name, short path, const char *newname);
short path_deletefile(const char *name, short path);
short path_copyfolder(short srcpath, short dstpath, const char *name, long recursive, short *newpath);
short path_copytotempfile(short path, const char *name, short *outpath, char *outname);

/* Files as handles */
short path_openresfile(const char *name, short path, t_filehandle *fh, short permission);

#ifdef __cplusplus
}
#endif

#endif
