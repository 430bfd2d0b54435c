/* "makeazvd" argument forms: none (kind 'aaaa', the file chosen in the open dialog); a kind
   word ("audio"/"a", "midi"/"m", "instrument"/"i"; the file chosen); two atoms (a kind word or
   the empty symbol then the file name, else the first atom is the file name, found on the
   search path as 'JSON', 'zovb' or 'TEXT'); three or more (kind, file name, folder path id: the
   file taken from that folder, no search); a fourth atom is the annotation.

   The device file goes into the source's own folder under the source's own name, its last
   suffix replaced by ".azvd", never a path from the message. It is written to a temporary
   beside it and renamed over the old one, so a failed write leaves the old file whole; the
   patcher bytes are copied in chunks. A "ptch" block's length has 32 bits: a source of 4 GiB or
   more is refused. */
#include "app/zovdevicemessages.h"

#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "files/devicefiles.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "zov/filedialogs.h"
#include "zov/filehandle.h"
#include "zov/patcher.h"
#include "zov/searchpath.h"

namespace zov::app {

namespace {

using zov::sym;

constexpr uint32_t fourChars(const char (&text)[5])
{
    return static_cast<uint32_t>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(text[3]));
}

constexpr std::uint64_t kLargestPatcher = 0xffffffffULL; /* "ptch" keeps 32 bits of its length */
constexpr std::size_t kChunk = 1 << 20;

/* The kind's letter ('a', 'm', 'i') of a kind word, or 0 when it is none. */
char kindLetter(const t_atom *a)
{
    if (!a || atom_gettype(a) != ATOM_SYMBOL)
        return 0;
    const std::string word = atom_getsym(a)->s_name;
    if (word == "audio" || word == "a")
        return 'a';
    if (word == "midi" || word == "m")
        return 'm';
    if (word == "instrument" || word == "i")
        return 'i';
    return 0;
}

bool isEmptySymbol(const t_atom *a) { return atom_gettype(a) == ATOM_SYMBOL && !*atom_getsym(a)->s_name; }

/* The source file: its folder and own name, and the kind and annotation the atoms give. */
struct ExportRequest {
    char kind = 'a';
    std::string annotation;
    bool annotated = false;
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
};

/* A name the message may give: a symbol that fits the name buffer. */
bool takeName(const t_atom *a, char *name)
{
    if (!a || atom_gettype(a) != ATOM_SYMBOL)
        return false;
    const char *text = atom_getsym(a)->s_name;
    if (!*text || std::strlen(text) >= MAX_PATH_CHARS)
        return false;
    std::snprintf(name, MAX_PATH_CHARS, "%s", text);
    return true;
}

/* The found file, re-read as its own folder and name: whatever form the message's name had,
   the device file goes beside the file itself. */
bool ownFolderAndName(ExportRequest &r)
{
    char full[MAX_PATH_CHARS] = "";
    if (path_toabsolutesystempath(r.folder, r.name, full) != 0)
        return false;
    const std::filesystem::path place(full);
    char leaf[MAX_PATH_CHARS] = "";
    short folder = 0;
    if (path_frompathname(place.parent_path().c_str(), &folder, leaf) != 0 || !folder)
        return false;
    const std::string own = place.filename().string();
    if (own.empty() || own.size() >= MAX_PATH_CHARS)
        return false;
    r.folder = folder;
    std::snprintf(r.name, MAX_PATH_CHARS, "%s", own.c_str());
    return true;
}

/* Reads the atoms into the request and finds the file; false when there is nothing to export
   (cancelled, not found). */
bool readRequest(long argc, t_atom *argv, ExportRequest &r)
{
    uint32_t types[3] = {fourChars("JSON"), fourChars("zovb"), fourChars("TEXT")};
    uint32_t type = 0;
    if (argc >= 1)
        r.kind = kindLetter(argv) ? kindLetter(argv) : 'a';
    if (argc >= 4 && atom_gettype(argv + 3) == ATOM_SYMBOL) {
        r.annotation = atom_getsym(argv + 3)->s_name;
        r.annotated = true;
    }
    bool named = false;
    if (argc >= 3) {
        /* the file taken from the folder: its own name there, nothing that leaves it */
        named = takeName(argv + 1, r.name);
        if (named && (std::strchr(r.name, '/') || !std::strcmp(r.name, "..") || !std::strcmp(r.name, ".")))
            return false;
        if (named)
            r.folder = static_cast<short>(atom_getlong(argv + 2));
    } else if (argc == 2) {
        const bool first = kindLetter(argv) || isEmptySymbol(argv);
        named = takeName(first ? argv + 1 : argv, r.name);
        if (named && locatefile_extended(r.name, &r.folder, &type, types, 3) != 0)
            return false;
    }
    if (!named && open_dialog(r.name, &r.folder, &type, types, 3) != 0)
        return false;
    return ownFolderAndName(r);
}

/* "<name without its last suffix>.azvd". */
std::string deviceNameOf(const char *source)
{
    std::string name(source);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name + ".azvd";
}

void putLittleEndian(std::vector<char> &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void putTag(std::vector<char> &out, const char (&tag)[5])
{
    out.insert(out.end(), tag, tag + 4);
}

/* The blocks before the patcher's bytes. */
std::vector<char> headerOf(const ExportRequest &r, uint32_t patcherLength)
{
    std::vector<char> out;
    putTag(out, "ampf");
    putLittleEndian(out, 4);
    out.insert(out.end(), 4, r.kind);
    if (r.annotated) {
        putTag(out, "anno");
        putLittleEndian(out, static_cast<uint32_t>(r.annotation.size() + 1));
        out.insert(out.end(), r.annotation.begin(), r.annotation.end());
        out.push_back('\0');
    }
    putTag(out, "ptch");
    putLittleEndian(out, patcherLength);
    return out;
}

bool writeAll(t_filehandle fh, const char *data, std::size_t size)
{
    t_ptr_uint count = size;
    return sysfile_write(fh, &count, data) == ZOV_ERR_NONE && count == size;
}

/* Copies the header and the source's bytes into the open temporary. */
bool copyInto(t_filehandle out, t_filehandle source, const std::vector<char> &header, std::uint64_t size)
{
    if (!writeAll(out, header.data(), header.size()))
        return false;
    std::vector<char> chunk(kChunk);
    for (std::uint64_t left = size; left > 0;) {
        t_ptr_uint count = static_cast<t_ptr_uint>(std::min<std::uint64_t>(left, kChunk));
        const t_ptr_uint wanted = count;
        if (sysfile_read(source, &count, chunk.data()) != ZOV_ERR_NONE || count != wanted)
            return false;
        if (!writeAll(out, chunk.data(), count))
            return false;
        left -= count;
    }
    return true;
}

std::string temporaryName()
{
    static std::atomic<unsigned> counter{0};
    return ".azvd-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".part";
}

void exportDevice(const ExportRequest &r)
{
    t_filehandle source = nullptr;
    if (path_opensysfile(r.name, r.folder, &source, PATH_READ_PERM) != 0 || !source)
        return;
    t_ptr_uint size = 0;
    if (sysfile_geteof(source, &size) != ZOV_ERR_NONE || size == 0) {
        sysfile_close(source);
        return;
    }
    const std::string device = deviceNameOf(r.name);
    if (static_cast<std::uint64_t>(size) > kLargestPatcher) {
        sysfile_close(source);
        object_error(nullptr, "%s is 4 GB or larger: a device file cannot hold it", r.name);
        return;
    }
    const std::string temporary = temporaryName();
    t_filehandle out = nullptr;
    if (device.size() >= MAX_PATH_CHARS ||
        path_createsysfile(temporary.c_str(), r.folder, fourChars("azvd"), &out) != 0 || !out) {
        sysfile_close(source);
        object_error(nullptr, "Could not open %s for writing", device.c_str());
        return;
    }
    const bool copied = copyInto(out, source, headerOf(r, static_cast<uint32_t>(size)), size);
    sysfile_close(source);
    const bool closed = sysfile_close(out) == ZOV_ERR_NONE;
    char temporaryPath[MAX_PATH_CHARS] = "", devicePath[MAX_PATH_CHARS] = "";
    std::error_code error;
    const bool placed = copied && closed &&
                        path_toabsolutesystempath(r.folder, temporary.c_str(), temporaryPath) == 0 &&
                        path_toabsolutesystempath(r.folder, device.c_str(), devicePath) == 0 &&
                        (std::filesystem::rename(temporaryPath, devicePath, error), !error);
    if (!placed) {
        path_deletefile(temporary.c_str(), r.folder);
        object_error(nullptr, "Could not write %s", device.c_str());
    }
}

} // namespace

} // namespace zov::app

using namespace zov::app;

extern "C" {

void zov_makeazvd(t_object *, t_symbol *, long argc, t_atom *argv)
{
    ExportRequest request;
    if (readRequest(argc, argv, request))
        exportDevice(request);
}

void zov_openazvd(t_object *, t_symbol *, long argc, t_atom *argv)
{
    char name[MAX_PATH_CHARS] = "";
    short folder = 0;
    uint32_t types[1] = {fourChars("azvd")};
    uint32_t type = 0;
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_SYMBOL && *atom_getsym(argv)->s_name) {
        if (!takeName(argv, name) || locatefile_extended(name, &folder, &type, types, 1) != 0)
            return;
    } else if (open_dialog(name, &folder, &type, types, 1) != 0) {
        return;
    }
    t_handle data = nullptr;
    if (loader_loadazvd_tohandle(name, folder, &data) != 0 || !data)
        return;
    const t_ptr_uint size = sysmem_handlesize(data);
    /* named by its title only: no file stands behind it, so a Save asks where it goes */
    if (t_object *patcher = lowload_jpatcher_fromazvd_data("testdevice", *data, static_cast<t_ptr_int>(size), nullptr)) {
        jpatcher_set_title(patcher, sym("testdevice"));
        object_method(patcher, sym("vis"));
    }
    sysmem_freehandle(data);
}

} // extern "C"

namespace zov::app {

namespace {

const ZovMessage deviceRows[] = {
    {"makeazvd", asMethod(&zov_makeazvd), {ATOM_VARLIST}},
    {"openazvd", asMethod(&zov_openazvd), {ATOM_VARLIST}},
};

} // namespace

ZovMessageRows zovDeviceRows() { return {deviceRows, std::size(deviceRows)}; }

} // namespace zov::app
