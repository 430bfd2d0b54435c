/* The archive object "zovzlib": "unzip" unpacks a zip archive (read with juce::ZipFile) into a
   folder; "zovzip" packs a project folder into an archive (juce::ZipFile::Builder) and
   "unzovzip" unpacks one into a new folder and names its project file.

   An archive is outside bytes. Members are written only through the name helper
   (entrynames.h), below the destination and never through a link; symbolic-link, absolute and
   ".." members are skipped with a console line. An archive of more than 65,536 members, more
   than 4 GiB unpacked, or a member that claims to unpack more than 1,000 times its packed size
   is refused before anything is written. juce::ZipFile does not tell a member's packed size,
   so packedSizes reads it from the archive's central directory; an archive whose directory
   does not list the same members as the zip reader's is refused. A member that ends before its
   declared size, or whose bytes do not match its listed CRC-32, fails the unpacking and leaves
   no file. */

#include <fcntl.h>
#include <unistd.h>

#include <juce_core/juce_core.h>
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

constexpr int kMaxMembers = 65536;
constexpr juce::int64 kMaxUnpacked = juce::int64(4) << 30;
constexpr juce::int64 kMaxRatio = 1000;

struct Archive {
    t_object ob;
};

std::uint32_t little32(const unsigned char *at) { return at[0] | at[1] << 8 | at[2] << 16 | std::uint32_t(at[3]) << 24; }
unsigned little16(const unsigned char *at) { return at[0] | at[1] << 8; }

/* Each member's name and packed size from the central directory: the end record is the last
   one in the archive's final 1 MB, the directory lies where it says (or four bytes before, as
   the zip reader accepts), and every header is checked against the bytes read. Empty when the
   archive cannot be read so. */
struct Listed {
    std::string name;
    juce::int64 packed;
    std::uint32_t crc;
};

std::vector<Listed> packedSizes(juce::InputStream &in)
{
    std::vector<Listed> members;
    const juce::int64 length = in.getTotalLength();
    const juce::int64 tailAt = std::max<juce::int64>(0, length - (1 << 20) - 22);
    juce::MemoryBlock tail;
    if (length < 22 || !in.setPosition(tailAt) || in.readIntoMemoryBlock(tail, length - tailAt) != std::size_t(length - tailAt))
        return members;
    const auto *t = static_cast<const unsigned char *>(tail.getData());
    std::size_t end = tail.getSize() - 22 + 1;
    while (end > 0 && little32(t + end - 1) != 0x06054b50)
        --end;
    if (end == 0)
        return members;
    const unsigned char *record = t + end - 1;
    const unsigned count = little16(record + 10);
    juce::int64 offset = little32(record + 16);
    juce::MemoryBlock directory;
    if (offset < 4 || length - offset < 4 || !in.setPosition(offset - 4) ||
        in.readIntoMemoryBlock(directory, length - offset + 4) != std::size_t(length - offset + 4))
        return members;
    const auto *d = static_cast<const unsigned char *>(directory.getData());
    std::size_t pos = little32(d + 4) == 0x02014b50 || little32(d) != 0x02014b50 ? 4 : 0;
    for (unsigned i = 0; i < count; ++i) {
        if (pos + 46 > directory.getSize())
            return {};
        const unsigned char *header = d + pos;
        const unsigned nameLength = little16(header + 28);
        if (pos + 46 + nameLength > directory.getSize())
            return {};
        members.push_back({std::string(reinterpret_cast<const char *>(header + 46), nameLength), little32(header + 20),
                           little32(header + 16)});
        pos += 46u + nameLength + little16(header + 30) + little16(header + 32);
    }
    return members;
}

/* The archive's members fit the limits; false (posted) when they do not. */
bool withinLimits(const juce::ZipFile &zip, const std::vector<Listed> &packed, const char *path)
{
    if (packed.size() != static_cast<std::size_t>(zip.getNumEntries()))
        return false;
    const int count = zip.getNumEntries();
    if (count > kMaxMembers) {
        error("zovzlib: %s: too many members", path);
        return false;
    }
    juce::int64 total = 0;
    for (int i = 0; i < count; ++i) {
        const juce::ZipFile::ZipEntry *entry = zip.getEntry(i);
        const std::string &listed = packed[i].name;
        if (!entry || entry->uncompressedSize < 0 ||
            entry->filename != juce::String::fromUTF8(listed.data(), static_cast<int>(listed.size())))
            return false;
        const juce::int64 size = entry->uncompressedSize;
        if (size > kMaxUnpacked - total || (size > 1024 && size / kMaxRatio > packed[i].packed)) {
            error("zovzlib: %s: unpacks beyond its limits", path);
            return false;
        }
        total += size;
    }
    return true;
}

struct MemberReader {
    juce::InputStream *stream;
    juce::int64 left; // the member's declared size: never more is written, and no less
    std::uint32_t crc, expectedCrc;
};

long readMember(void *context, char *buffer, std::size_t capacity)
{
    auto *m = static_cast<MemberReader *>(context);
    if (m->left == 0)
        return m->crc == m->expectedCrc ? 0 : -1; // damaged bytes of the right length
    const int wanted = static_cast<int>(std::min<juce::int64>(std::min<std::size_t>(capacity, 1 << 20), m->left));
    const int n = m->stream->read(buffer, wanted);
    if (n <= 0)
        return -1; // ended before its declared size: damaged
    m->left -= n;
    m->crc = static_cast<std::uint32_t>(::crc32(m->crc, reinterpret_cast<const Bytef *>(buffer), static_cast<uInt>(n)));
    return n;
}

/* Writes one member below the folder; 0, or -1 when it could not be written. */
long unpackMember(juce::ZipFile &zip, int index, std::uint32_t crc, int root, const std::string &prefix,
                  const char *path)
{
    const juce::ZipFile::ZipEntry *entry = zip.getEntry(index);
    if (!entry)
        return -1;
    const std::string raw = entry->filename.toStdString();
    std::string name = raw;
    const bool isFolder = !name.empty() && name.back() == '/';
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    std::string folder, last;
    if (entry->isSymbolicLink || !splitRelative(name, &folder, &last)) {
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
    std::unique_ptr<juce::InputStream> stream(parent >= 0 ? zip.createStreamForEntry(index) : nullptr);
    long result = -1;
    if (stream) {
        MemberReader reader{stream.get(), entry->uncompressedSize, 0, crc};
        result = writeFileAtFrom(parent, last, &readMember, &reader, "zovzlib");
    }
    if (parent >= 0)
        ::close(parent);
    return result;
}

/* An archive opened for unpacking: the zip reader over the file and each member's listed
   packed size and CRC-32, checked against the limits. */
struct OpenArchive {
    std::unique_ptr<juce::FileInputStream> in;
    std::unique_ptr<juce::ZipFile> zip;
    std::vector<Listed> listed;
};

bool openArchive(const char *zipPath, OpenArchive *a)
{
    if (!zipPath || !*zipPath)
        return false;
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(zipPath);
    if (!file.existsAsFile())
        return false;
    a->in = file.createInputStream();
    if (!a->in || a->in->failedToOpen())
        return false;
    a->zip = std::make_unique<juce::ZipFile>(a->in.get(), false);
    // A file that is no archive (or an archive of nothing) reads as no members at all.
    if (a->zip->getNumEntries() == 0)
        return false;
    a->listed = packedSizes(*a->in);
    return withinLimits(*a->zip, a->listed, zipPath);
}

/* Writes every member below the folder `root`; with a prefix, only members inside that first
   component are written, without it. 0 or -1. */
long unpackAll(OpenArchive &a, int root, const std::string &prefix, const char *zipPath)
{
    long result = 0;
    for (int i = 0, n = a.zip->getNumEntries(); result == 0 && i < n; ++i)
        result = unpackMember(*a.zip, i, a.listed[static_cast<std::size_t>(i)].crc, root, prefix, zipPath);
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
std::string sharedTopFolder(const juce::ZipFile &zip)
{
    std::string top;
    for (int i = 0, n = zip.getNumEntries(); i < n; ++i) {
        const std::string name = zip.getEntry(i)->filename.toStdString();
        const std::size_t slash = name.find('/');
        const std::string first = name.substr(0, slash);
        if (slash == std::string::npos && !zip.getEntry(i)->filename.endsWithChar('/'))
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
    const std::string top = sharedTopFolder(*a.zip);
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

/* Adds the folder's files and subfolders below `stored` to the builder; links are left out (a
   link could name anything on the machine) with a console line. False when the folder cannot
   be read or the whole passes the size an archive without 64-bit fields can hold. */
bool addFolder(juce::ZipFile::Builder &builder, const std::filesystem::path &folder, const std::string &stored,
               juce::int64 *total, const char *archivePath)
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
            builder.addEntry(new juce::MemoryInputStream(nullptr, 0, false), 0, juce::String::fromUTF8(member.c_str()) + "/",
                             juce::Time::getCurrentTime());
            if (!addFolder(builder, item.path(), member, total, archivePath))
                return false;
        } else if (item.is_regular_file(ec)) {
            const juce::int64 size = static_cast<juce::int64>(item.file_size(ec));
            if (ec || size >= kMaxUnpacked - *total)
                return false;
            *total += size;
            builder.addFile(juce::File(juce::String::fromUTF8(item.path().c_str())), 6,
                            juce::String::fromUTF8(member.c_str()));
        }
    }
    return true;
}

/* "zovzip": the folder's contents under its own name, so "unzovzip" unpacks them into one
   folder. Written to a temporary beside the archive and renamed over it at the end, so a
   failure leaves no partial archive and an existing one as it was. */
long zovzipFolder(const char *folderPath, const char *archivePath)
{
    if (!folderPath || !archivePath || !*folderPath || !*archivePath)
        return -1;
    const juce::File cwd = juce::File::getCurrentWorkingDirectory();
    const juce::File folder = cwd.getChildFile(folderPath);
    const juce::File target = cwd.getChildFile(archivePath);
    if (!folder.isDirectory() || target.isAChildOf(folder)) {
        error("zovzip: %s: cannot archive %s", archivePath, folderPath);
        return -1;
    }
    juce::ZipFile::Builder builder;
    juce::int64 total = 0;
    const std::string top = folder.getFileName().toStdString();
    if (!isSafeComponent(top) || !addFolder(builder, folder.getFullPathName().toStdString(), top, &total, archivePath)) {
        error("zovzip: %s: cannot archive %s", archivePath, folderPath);
        return -1;
    }
    juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    bool written = false;
    if (auto out = temporary.getFile().createOutputStream()) {
        written = builder.writeToStream(*out, nullptr);
        out->flush();
        written = written && out->getStatus().wasOk();
    }
    if (!written || !temporary.overwriteTargetFileWithTemporary()) {
        error("zovzip: error writing %s", archivePath);
        return -1;
    }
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
