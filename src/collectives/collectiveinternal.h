/* What the files of the collectives layer share: the process-wide state (the open list, the
   volume counter, the temporary folder, the dump switch), big-endian codes and the entry
   record's helpers. Main thread only, as collectives are. */
#ifndef ZOV_COLLECTIVES_COLLECTIVEINTERNAL_H
#define ZOV_COLLECTIVES_COLLECTIVEINTERNAL_H

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "collectives/collective.h"
#include "collectives/collectivesstartup.h"

namespace zov::collectives {

constexpr uint32_t fourcc(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

inline uint32_t readBig32(const char *p)
{
    auto *u = reinterpret_cast<const unsigned char *>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}

inline void writeBig32(char *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>(v >> (24 - 8 * i));
}

/* A four-char code as four characters, or "<zero>". */
std::string codeText(uint32_t code);

/* ASCII letters folded to lower case; other bytes kept. */
std::string lowerAscii(const char *text);

/* The entries of x in order, as an array: a list reached by index walks from its head each
   time, which makes a walk over many thousands of entries quadratic. */
std::vector<t_xpcentry *> entryArray(t_xpcoll *x);

/* Calls visit(entry) for each entry of x in order; a visit that answers a bool stops the walk
   by answering false. */
template <typename Visit>
void forEachEntry(t_xpcoll *x, Visit visit)
{
    for (t_xpcentry *e : entryArray(x)) {
        if (!e)
            continue;
        if constexpr (std::is_same_v<decltype(visit(e)), bool>) {
            if (!visit(e))
                return;
        } else {
            visit(e);
        }
    }
}

/* The real path of a folder, or empty. */
std::string realFolder(short folder);

/* A reader over an open entry handle for the name helper's writers: the count read, 0 at the
   end. */
long readEntryBytes(void *handle, char *buffer, std::size_t capacity);

/* Names longer than this are not looked up (they are read into 512-byte buffers). */
constexpr std::size_t kMaxNameLength = 511;

/* Volume ids: the first collective opened gets kFirstVolume; 32767 marks memory, so the last
   id given is kLastVolume. */
constexpr short kFirstVolume = 10;
constexpr short kLastVolume = 32766;

struct State {
    t_linklist *open = nullptr; /* t_xpcoll, in opening order; does not own them */
    int volumeCounter = kFirstVolume;
    short tempFolder = 0;       /* "zvt" */
    bool debug = false;
};
State &state();

/* The classes "xpcoll" and "xpcentry", made on first use. */
t_class *collectiveClass();
t_class *entryClass();

/* The next volume id, or 0 when none is left. */
short nextVolume();

/* The release clock's or the user count's decision (xpcoll_dereference). */
void reference(t_xpcoll *x);
void dereference(t_xpcoll *x);
/* One user more or less without any release: the guards of loading and asset copying. */
void holdUser(t_xpcoll *x);
void dropUser(t_xpcoll *x);

/* Makes a new folder in the parent: the name, else "<base> <n><suffix>" for the first n free
   (never an existing folder, never replacing one); its path id, or 0. */
short makeUniqueFolder(short parent, const std::string &name);

/* Makes "zvt" in the file layer's temporary folder, after removing the ones abandoned there;
   -1 (posted) when it cannot. The process holds its folder's owner lock until it ends. */
long createTempFolder();

/* Removes every "zvt" or "zvt <n>" folder directly in `where` that no living process owns: its
   owner file is not locked, or it has none and is older than an hour (a folder being made has
   none for a moment). Links and other names are left. */
void removeAbandonedTempFolders(const std::string &where);

/* Makes the per-instance temporary folder of a new collective; 0 when none. */
short makeInstanceTempFolder(t_symbol *name);
/* Deletes it with its contents. */
void deleteInstanceTempFolder(short folder);

/* What the exported xpcoll_* calls of the file layer forward to (CollectiveSeams). */
t_xpcoll *openCollective(const char *name, short path, uint32_t type, long load, long argc, t_atom *argv);
t_xpcoll *openSysfile(const char *name, uint32_t type, t_filehandle fh, long load, long argc, t_atom *argv);
short volumeOf(t_xpcoll *x);
long sourceType(const char *name, short vol);
t_xpcoll *ofVolume(short vol);
/* Drops the lookup index of a collective whose entries were renamed or that goes. */
void forgetEntryIndex(const t_xpcoll *x);
/* path_collpathnamefrompath: the container's folder and name; -1 when no collective has it. */
short fileOfVolume(short vol, short *path, char *name);
short instanceTempFolder(t_xpcoll *x);
/* The first entry opened for reading (a frozen device's patcher); 0 or -1. */
long openFirstEntry(t_xpcoll *x, t_filehandle *fh);
long fileSearch(const char *name, short vol, short *outvol, uint32_t *outtype, const uint32_t *types, long numtypes,
                long *lowpriority);
long getType(const char *name, short vol, const uint32_t *types, long numtypes, uint32_t *outtype);
long openFile(const char *name, short vol, t_filehandle *fh, long permission);
void load(t_xpcoll *x, long argc, t_atom *argv);
long collectiveLoadLocate(const char *name, short *outvol, uint32_t *outtype, const uint32_t *types, long numtypes);

/* The nobox class "zovzlib" and its "unzip" (zip path, destination folder path): 0 or -1. */
void registerArchiveClass();
long unzip(const char *zipPath, const char *folderPath);

/* xpcoll_extload: the 'iLaX' entry of that volume written out and loaded; -1 when there is
   none or its collective was not opened by a user or a device. */
long extLoad(const char *name, t_symbol *classname, short vol);
/* The loader of bundle folders (external_bundleload unless a test stands in); null restores it. */
void setBundleLoader(short (*loader)(const char *name, t_symbol *classname, short path));

/* The merge messages of "xpcoll": "initmerge", the counts and "haslowpriority". */
void addMergeMethods(t_class *c);
t_atom_long initMerge(t_xpcoll *x, t_atom_long flags);
t_atom_long numUnresolvedConflicts(t_xpcoll *x);

/* "merge" (patcher, parent folder, device folder name, flags): every entry's action carried
   out; 0. */
t_atom_long merge(t_xpcoll *x, t_object *patcher, t_atom_long parent, const char *folderName, t_atom_long flags);
void addUnfreezeMethods(t_class *c);
/* xpcoll_unfreezedevice: 0, or -1 (posted) while unresolved conflicts remain. */
long unfreezeDevice(t_xpcoll *x, t_object *patcher, t_object *project);

/* Fills CollectiveSeams; part of xpcoll_init. */
void installSeams();

} // namespace zov::collectives

#endif
