/* The archive object "zovzlib": "unzip" unpacks a zip archive (read with libzip) into a
   folder; "zovzip" packs a project folder into an archive (written with libzip) and
   "unzovzip" unpacks one into a new folder and names its project file.

   An archive is outside bytes. Members are written only through the name helper
   (entrynames.h), below the destination and never through a link; symbolic-link, absolute and
   ".." members are skipped with a console line. An archive of more than 65,536 members, more
   than 4 GiB unpacked, or a member that claims to unpack more than 1,000 times its packed size
   is refused before anything is written. A member that ends before its declared size, or whose
   bytes do not match its listed CRC-32, fails the unpacking and leaves no file. */

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <juce_core/juce_core.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "collectives/collectiveinternal.h"
#include "collectives/entrynames.h"
#include "files/fsref.h"
#include "files/pathtable.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"

namespace zov::collectives {
namespace {

constexpr std::uint64_t kMaxMembers = 65536;
constexpr std::uint64_t kMaxUnpacked = std::uint64_t(4) << 30;
constexpr std::uint64_t kMaxRatio = 1000;

struct Archive {
    t_object ob;
};

/* What the central directory says of a member. */
struct Member {
    std::string name;
    std::uint64_t size, packed;
    std::uint32_t crc;
    bool isLink;
};

struct ZipCloser {
    void operator()(zip_t *z) const { zip_discard(z); }
};

/* An archive opened for unpacking: libzip over the file and its members, checked against the
   limits. */
struct OpenArchive {
    std::unique_ptr<zip_t, ZipCloser> zip;
    std::vector<Member> members;
};

bool readMembers(OpenArchive *a, const char *path)
{
    const zip_int64_t count = zip_get_num_entries(a->zip.get(), 0);
    if (count < 0)
        return false;
    if (static_cast<std::uint64_t>(count) > kMaxMembers) {
        error("zovzlib: %s: too many members", path);
        return false;
    }
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC;
        if (zip_stat_index(a->zip.get(), i, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded || !st.name)
            return false;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(a->zip.get(), i, 0, &system, &attributes);
        const bool isLink = system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
        if (st.size > kMaxUnpacked - total || (st.size > 1024 && st.size / kMaxRatio > st.comp_size)) {
            error("zovzlib: %s: unpacks beyond its limits", path);
            return false;
        }
        total += st.size;
        a->members.push_back({st.name, st.size, st.comp_size, st.crc, isLink});
    }
    return true;
}

bool openArchive(const char *zipPath, OpenArchive *a)
{
    if (!zipPath || !*zipPath)
        return false;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(zipPath);
    if (!file.existsAsFile())
        return false;
    int code = 0;
    a->zip.reset(zip_open(file.getFullPathName().toRawUTF8(), ZIP_RDONLY, &code));
    return a->zip && readMembers(a, zipPath);
}

struct MemberReader {
    zip_file_t *file;
    std::uint64_t left; // the member's declared size: never more is written, and no less
    std::uint32_t crc, expectedCrc;
};

long readMember(void *context, char *buffer, std::size_t capacity)
{
    auto *m = static_cast<MemberReader *>(context);
    if (m->left == 0)
        return m->crc == m->expectedCrc ? 0 : -1; // damaged bytes of the right length
    const auto wanted = static_cast<zip_uint64_t>(std::min<std::uint64_t>(std::min<std::size_t>(capacity, 1 << 20), m->left));
    const zip_int64_t n = zip_fread(m->file, buffer, wanted);
    if (n <= 0)
        return -1; // ended before its declared size, or damaged
    m->left -= static_cast<std::uint64_t>(n);
    m->crc = static_cast<std::uint32_t>(::crc32(m->crc, reinterpret_cast<const Bytef *>(buffer), static_cast<uInt>(n)));
    return static_cast<long>(n);
}

/* Writes one member below the folder; 0, or -1 when it could not be written. */
long unpackMember(OpenArchive &a, zip_uint64_t index, int root, const std::string &prefix, const char *path)
{
    const Member &member = a.members[index];
    const std::string &raw = member.name;
    std::string name = raw;
    const bool isFolder = !name.empty() && name.back() == '/';
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    std::string folder, last;
    if (member.isLink || !splitRelative(name, &folder, &last)) {
        error("zovzlib: %s: skipping unsafe member %s", path, raw.c_str());
        return 0;
    }
    if (!prefix.empty()) {
        if (name == prefix)
            return 0; // the top folder itself: the caller made it
        if (name.compare(0, prefix.size() + 1, prefix + "/") != 0)
            return 0;
        name.erase(0, prefix.size() + 1);
        folder = folder == prefix ? std::string() : folder.substr(prefix.size() + 1);
    }
    if (isFolder) {
        const int made = openSubfolder(root, name);
        if (made < 0)
            return -1;
        ::close(made);
        return 0;
    }
    const int parent = openSubfolder(root, folder);
    zip_file_t *file = parent >= 0 ? zip_fopen_index(a.zip.get(), index, 0) : nullptr;
    long result = -1;
    if (file) {
        MemberReader reader{file, member.size, 0, member.crc};
        result = writeFileAtFrom(parent, last, &readMember, &reader, "zovzlib");
        zip_fclose(file);
    }
    if (parent >= 0)
        ::close(parent);
    return result;
}

/* Writes every member below the folder `root`; with a prefix, only members inside that first
   component are written, without it. 0 or -1. */
long unpackAll(OpenArchive &a, int root, const std::string &prefix, const char *zipPath)
{
    long result = 0;
    for (zip_uint64_t i = 0; result == 0 && i < a.members.size(); ++i)
        result = unpackMember(a, i, root, prefix, zipPath);
    return result;
}

long unzipInto(const char *zipPath, const char *folderPath)
{
    OpenArchive a;
    if (!openArchive(zipPath, &a))
        return -1;
    const int root = folderPath ? openFolder(folderPath) : -1;
    if (root < 0)
        return -1;
    const long result = unpackAll(a, root, {}, zipPath);
    ::close(root);
    return result;
}

long archiveUnzip(Archive *, const char *zipPath, const char *folderPath) { return unzipInto(zipPath, folderPath); }

/* The one first component every member shares, or empty when they do not share one. */
std::string sharedTopFolder(const std::vector<Member> &members)
{
    std::string top;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const std::string &name = members[i].name;
        const std::size_t slash = name.find('/');
        const std::string first = name.substr(0, slash);
        if (slash == std::string::npos)
            return {}; // a file at the top
        if (i == 0)
            top = first;
        else if (first != top)
            return {};
    }
    return isSafeComponent(top) ? top : std::string();
}

/* The first project file (by name) at the top of the folder, or empty. */
std::string projectFileIn(const std::string &folder)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto &item : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (item.is_regular_file(ec) && !item.is_symlink(ec) && name.size() > 8 &&
            name.compare(name.size() - 8, 8, ".zovproj") == 0)
            found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found.empty() ? std::string() : found.front();
}

/* "unzovzip": the project archive is unpacked into a new folder of the destination (named after
   the folder the archive holds, else after the archive; a free name, never an existing folder),
   so nothing there is replaced. On success the buffer holds the project file's name (empty when
   there is none) and *folder the new folder's path id; a failure removes what it unpacked. */
long unzovzipInto(const char *zipPath, const char *destination, char *nameOut, short *folderOut)
{
    if (nameOut)
        *nameOut = 0;
    if (folderOut)
        *folderOut = 0;
    OpenArchive a;
    if (!destination || !openArchive(zipPath, &a))
        return -1;
    const std::string top = sharedTopFolder(a.members);
    std::string base = top;
    if (base.empty()) {
        base = juce::File::getCurrentWorkingDirectory().getChildFile(zipPath).getFileNameWithoutExtension().toStdString();
        if (!isSafeComponent(base))
            base = "project";
    }
    t_fsref ref{};
    const short parent = files::fsrefFromRealPath(destination, true, &ref) ? path_fromfsref(&ref) : 0;
    if (!parent)
        return -1;
    const short made = makeUniqueFolder(parent, base);
    const std::string madePath = realFolder(made);
    const int root = madePath.empty() ? -1 : openFolder(madePath);
    long result = root < 0 ? -1 : unpackAll(a, root, top, zipPath);
    if (root >= 0)
        ::close(root);
    if (result != 0) {
        if (!madePath.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(madePath, ec);
        }
        return -1;
    }
    const std::string project = projectFileIn(madePath);
    if (nameOut && project.size() < 2048)
        std::strcpy(nameOut, project.c_str());
    if (folderOut)
        *folderOut = made;
    return 0;
}

/* Adds the folder's files and subfolders below `stored` to the archive; links are left out (a
   link could name anything on the machine) with a console line. False when the folder cannot
   be read, a member cannot be added, or the whole passes the unpacking limit. */
bool addFolder(zip_t *zip, const std::filesystem::path &folder, const std::string &stored, std::uint64_t *total,
               const char *archivePath)
{
    std::error_code ec;
    std::vector<std::filesystem::directory_entry> items;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        items.push_back(*it);
    if (ec)
        return false;
    std::sort(items.begin(), items.end());
    for (const auto &item : items) {
        const std::string name = item.path().filename().string();
        const std::string member = stored + "/" + name;
        if (item.is_symlink(ec)) {
            error("zovzip: %s: leaving out the link %s", archivePath, member.c_str());
        } else if (item.is_directory(ec)) {
            if (zip_dir_add(zip, member.c_str(), ZIP_FL_ENC_UTF_8) < 0 ||
                !addFolder(zip, item.path(), member, total, archivePath))
                return false;
        } else if (item.is_regular_file(ec)) {
            const std::uint64_t size = item.file_size(ec);
            if (ec || size >= kMaxUnpacked - *total)
                return false;
            *total += size;
            zip_source_t *source = zip_source_file(zip, item.path().c_str(), 0, -1);
            const zip_int64_t index = source ? zip_file_add(zip, member.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (index < 0) {
                zip_source_free(source);
                return false;
            }
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        }
    }
    return true;
}

/* "zovzip": the folder's contents under its own name, so "unzovzip" unpacks them into one
   folder. libzip writes to a temporary beside the archive and renames it over the archive on
   closing, so a failure leaves no partial archive and an existing one as it was. */
long zovzipFolder(const char *folderPath, const char *archivePath)
{
    if (!folderPath || !archivePath || !*folderPath || !*archivePath)
        return -1;
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File folder = cwd.getChildFile(folderPath);
    const juce::File target = cwd.getChildFile(archivePath);
    const std::string top = folder.getFileName().toStdString();
    if (!folder.isDirectory() || target.isAChildOf(folder) || target.isDirectory() || !isSafeComponent(top)) {
        error("zovzip: %s: cannot archive %s", archivePath, folderPath);
        return -1;
    }
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> zip(zip_open(target.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    std::uint64_t total = 0;
    if (!zip || zip_dir_add(zip.get(), top.c_str(), ZIP_FL_ENC_UTF_8) < 0 ||
        !addFolder(zip.get(), folder.getFullPathName().toStdString(), top, &total, archivePath)) {
        error("zovzip: %s: cannot archive %s", archivePath, folderPath);
        return -1;
    }
    if (zip_close(zip.get()) != 0) {
        error("zovzip: error writing %s", archivePath);
        return -1;
    }
    zip.release();
    return 0;
}

long archiveUnzovzip(Archive *, const char *zipPath, const char *folderPath, char *name, short *folder)
{
    return unzovzipInto(zipPath, folderPath, name, folder);
}

long archiveZovzip(Archive *, const char *folderPath, const char *archivePath)
{
    return zovzipFolder(folderPath, archivePath);
}

void *archiveNew();

t_class *archiveClass()
{
    static t_class *c = [] {
        t_class *made = class_new("zovzlib", zov::asMethod(&archiveNew), nullptr, sizeof(Archive), nullptr, 0);
        class_addmethod(made, zov::asMethod(&archiveUnzip), "unzip", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&archiveUnzovzip), "unzovzip", ATOM_NOTCALLABLE, 0);
        class_addmethod(made, zov::asMethod(&archiveZovzip), "zovzip", ATOM_NOTCALLABLE, 0);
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
