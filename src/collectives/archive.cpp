/* The archive object "zovzlib": "unzip" unpacks a zip archive (read with libzip) into a folder.

   An archive is outside bytes. Members are written only through the name helper
   (entrynames.h), below the destination and never through a link; symbolic-link, absolute and
   ".." members are skipped with a console line. An archive of more than 65,536 members, more
   than 4 GiB unpacked, or a member that claims to unpack more than 1,000 times its packed size
   is refused before anything is written. */

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <string>

#include "collectives/collectiveinternal.h"
#include "collectives/entrynames.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

constexpr zip_int64_t kMaxMembers = 65536;
constexpr zip_uint64_t kMaxUnpacked = 4ull << 30;
constexpr zip_uint64_t kMaxRatio = 1000;

struct Archive {
    t_object ob;
};

bool isLink(zip_t *zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

/* The archive's members fit the limits; false (posted) when they do not. */
bool withinLimits(zip_t *zip, const char *path)
{
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > kMaxMembers) {
        error("zovzlib: %s: too many members", path);
        return false;
    }
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return false;
        const zip_uint64_t packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
        if (st.size > kMaxUnpacked - total || (st.size > 1024 && st.size / kMaxRatio > packed)) {
            error("zovzlib: %s: unpacks beyond its limits", path);
            return false;
        }
        total += st.size;
    }
    return true;
}

struct MemberReader {
    zip_file_t *file;
    zip_uint64_t left; // the member's declared size: never more is written
};

long readMember(void *context, char *buffer, std::size_t capacity)
{
    auto *m = static_cast<MemberReader *>(context);
    if (m->left == 0)
        return 0;
    const zip_int64_t n = zip_fread(m->file, buffer, std::min<zip_uint64_t>(capacity, m->left));
    if (n < 0)
        return -1;
    m->left -= static_cast<zip_uint64_t>(n);
    return static_cast<long>(n);
}

/* Writes one member below the folder; 0, or -1 when it could not be written. */
long unpackMember(zip_t *zip, zip_uint64_t index, int root, const char *path)
{
    const char *raw = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
    std::string name = raw ? raw : "";
    const bool isFolder = !name.empty() && name.back() == '/';
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    std::string folder, last;
    if (isLink(zip, index) || !splitRelative(name, &folder, &last)) {
        error("zovzlib: %s: skipping unsafe member %s", path, raw ? raw : "");
        return 0;
    }
    if (isFolder) {
        const int made = openSubfolder(root, name);
        if (made < 0)
            return -1;
        ::close(made);
        return 0;
    }
    const int parent = openSubfolder(root, folder);
    zip_stat_t st;
    zip_file_t *file = parent >= 0 && zip_stat_index(zip, index, 0, &st) == 0 ? zip_fopen_index(zip, index, 0) : nullptr;
    long result = -1;
    if (file) {
        MemberReader reader{file, st.size};
        result = writeFileAtFrom(parent, last, &readMember, &reader, "zovzlib");
        zip_fclose(file);
    }
    if (parent >= 0)
        ::close(parent);
    return result;
}

long unzipInto(const char *zipPath, const char *folderPath)
{
    int err = 0;
    zip_t *zip = zipPath ? zip_open(zipPath, ZIP_RDONLY | ZIP_CHECKCONS, &err) : nullptr;
    if (!zip)
        return -1;
    long result = withinLimits(zip, zipPath) ? 0 : -1;
    const int root = result == 0 && folderPath ? openFolder(folderPath) : -1;
    if (root < 0)
        result = -1;
    for (zip_int64_t i = 0, n = zip_get_num_entries(zip, 0); result == 0 && i < n; ++i)
        result = unpackMember(zip, static_cast<zip_uint64_t>(i), root, zipPath);
    if (root >= 0)
        ::close(root);
    zip_discard(zip);
    return result;
}

long archiveUnzip(Archive *, const char *zipPath, const char *folderPath) { return unzipInto(zipPath, folderPath); }

void *archiveNew();

t_class *archiveClass()
{
    static t_class *c = [] {
        t_class *made = class_new("zovzlib", zov::asMethod(&archiveNew), nullptr, sizeof(Archive), nullptr, 0);
        class_addmethod(made, zov::asMethod(&archiveUnzip), "unzip", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), made);
        return made;
    }();
    return c;
}

void *archiveNew() { return object_alloc(archiveClass()); }

} // namespace

void registerArchiveClass() { archiveClass(); }

long unzip(const char *zipPath, const char *folderPath) { return unzipInto(zipPath, folderPath); }

} // namespace zov::collectives
