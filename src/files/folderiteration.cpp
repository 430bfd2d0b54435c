/* Folder iteration. Names come byte-exact (never normalised) and sorted by their bytes, not
   in the file system's hash order, so that a listing is the same on every run.

   ".", ".." and ".DS_Store" are skipped. An iterated entry's type comes from the formats
   registry (and sniffing); the stored type only from file information. */
#include <dirent.h>

#include <algorithm>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "files/fileentry.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"

using namespace zov::files;

struct _folderstate {
    short path;
    std::string folder;
    bool opened = false;
    std::vector<std::pair<std::string, unsigned char>> names; // with the listing's d_type
    std::size_t next = 0;
    long files = 0;
    long folders = 0;
    std::string currentName; // the state's copy of the current entry
    uint32_t currentType = 0;
};

namespace {

bool skipped(const char *name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 || std::strcmp(name, ".DS_Store") == 0;
}

void readNames(t_folderstate &s)
{
    s.opened = true;
    DIR *dir = opendir(s.folder.c_str());
    if (!dir)
        return;
    while (struct dirent *entry = readdir(dir))
        if (!skipped(entry->d_name))
            s.names.emplace_back(entry->d_name, entry->d_type);
    closedir(dir);
    std::sort(s.names.begin(), s.names.end());
}

} // namespace

extern "C" {

t_folderstate *path_openfolder(short path)
{
    auto folder = folderOfPath(path);
    auto entry = folder ? readEntry(*folder, true) : std::nullopt;
    if (!entry || !entry->isFolder())
        return nullptr;
    auto *s = new t_folderstate;
    s->path = path ? path : path_getdefault();
    s->folder = *folder;
    return s;
}

short path_foldernextfile(t_folderstate *s, uint32_t *type, char *name, short flags)
{
    if (!s || !name)
        return 0;
    if (!s->opened)
        readNames(*s);
    bool follow = !(flags & PATH_NOALIASRESOLUTION);
    bool packagesAsFolders = flags & PATH_REPORTPACKAGEASFOLDER;
    while (s->next < s->names.size()) {
        const auto &[own, kind] = s->names[s->next++];
        std::string real = joinRealPath(s->folder, own);
        // A plain file or folder is known from the listing; links and unknown kinds are read.
        std::optional<EntryInfo> entry;
        if (kind == DT_REG || kind == DT_DIR) {
            entry.emplace();
            entry->st.st_mode = kind == DT_DIR ? S_IFDIR : S_IFREG;
        } else {
            entry = readEntry(real, follow);
        }
        if (!entry || own.size() > MAX_PATH_CHARS - 1)
            continue; // gone since the listing
        uint32_t found = decideEntryType(own.c_str(), real, *entry, nullptr, 0, flags & PATH_FOLDER_SNIFF,
                                         packagesAsFolders, false);
        bool countsAsFolder = entry->isFolder() && (packagesAsFolders || !isPackageName(own));
        (countsAsFolder ? s->folders : s->files)++;
        s->currentName = own;
        s->currentType = found;
        std::memcpy(name, own.c_str(), own.size() + 1);
        if (type)
            *type = found;
        return 1;
    }
    return 0;
}

void path_closefolder(t_folderstate *s)
{
    delete s;
}

} // extern "C"
