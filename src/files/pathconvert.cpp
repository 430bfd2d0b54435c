/* Path names to and from (path id, file name), references and UTF-16 names. The names this
   system forms are in composed form; a Linux name holding ':' or '\' cannot be written as a
   path name, and asking for one answers -1 rather than another file's name. */
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "files/fsref.h"
#include "files/pathinternal.h"
#include "files/pathnames.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "platform/unicode.h"
#include "platform/volumes.h"

using namespace zov::files;
namespace platform = zov::platform;

namespace {

// Text that cannot be composed comes back unchanged, so callers have no failure to handle.
std::string composed(const std::string &text)
{
    return platform::composeUtf8(text).value_or(text);
}

// Such folders are treated as files by the callers. Something must precede the ending, and case
// counts: "x.app" matches, ".app" and "x.APP" do not.
bool isPackageNameOf(const std::string &name)
{
    auto endsWith = [&](const char *suffix) {
        std::size_t n = std::strlen(suffix);
        return name.size() > n && name.compare(name.size() - n, n, suffix) == 0;
    };
    return endsWith(".zvo") || endsWith(".app");
}

// Without follow, a link to a folder is not a folder, because lstat describes the link itself. A
// path that cannot be read gives false.
bool isFolder(const std::string &real, bool follow)
{
    struct stat info;
    return (follow ? stat(real.c_str(), &info) : lstat(real.c_str(), &info)) == 0 && S_ISDIR(info.st_mode);
}

bool copyName(char *dst, const std::string &text)
{
    // One byte is kept for the closing zero. A text that is too long leaves dst untouched and is
    // not cut short.
    if (text.size() > MAX_PATH_CHARS - 1)
        return false;
    std::memcpy(dst, text.c_str(), text.size() + 1);
    return true;
}

/* The real path a path name stands for, resolved (composed-form match included). */
std::optional<std::string> realPathOfName(const char *name)
{
    char conformed[MAX_PATH_CHARS];
    if (!name || path_nameconform(name, conformed, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0 || conformed[0] != '/')
        return std::nullopt;
    return resolveRealPath(platform::toPlatformPath(conformed));
}

// For "/" the result is empty. Without a slash, npos + 1 wraps to 0 and the whole text is
// returned.
std::string lastComponentOf(const std::string &real)
{
    return real.substr(real.find_last_of('/') + 1);
}

// Expects an absolute path: "/a/b" gives "/a", and "/a" gives "/" rather than an empty text.
std::string parentOfReal(const std::string &real)
{
    std::size_t slash = real.find_last_of('/');
    return slash == 0 ? std::string("/") : real.substr(0, slash);
}

} // namespace

extern "C" {

short pathobject_tostring(const t_pathobject *p, char *name)
{
    auto real = folderRealPath(p);
    if (!real || !name)
        return -1;
    std::string form = composed(platform::fromPlatformPath(*real));
    if (form.find_first_of(":\\") != std::string::npos) {
        // Emptied so that a caller who ignores the error does not go on with an old name.
        name[0] = '\0';
        return -1;
    }
    return path_nameconform(form.c_str(), name, PATH_STYLE_MAX, PATH_TYPE_ABSOLUTE);
}

short pathobject_topotentialname(const t_pathobject *p, const char *file, char *name, short check)
{
    if (!p || !name)
        return -1;
    // A null or empty file asks for the name of the folder itself.
    bool named = file && *file;
    // A name of several components is refused, which keeps the result directly inside the folder.
    if (named && !isSingleComponent(file))
        return -1;
    char folder[MAX_PATH_CHARS];
    if (pathobject_tostring(p, folder) != 0)
        return -1;
    // With check set, the folder must exist and so must the file, if one is given. stat follows
    // links, so a link whose target is gone fails. The path found here serves the test alone; the
    // result is built from the name as passed in.
    if (check) {
        if (!fsrefIsFolder(p->po_ref))
            return -1;
        struct stat info;
        auto real = named ? resolveChild(p->po_ref.fs_path->s_name, file) : std::nullopt;
        if (named && (!real || stat(real->c_str(), &info) != 0))
            return -1;
    }
    std::string full = folder;
    if (named) {
        // Avoids a double separator: "disk:/" with "a" gives "disk:/a", and "disk:/x" gives
        // "disk:/x/a".
        if (full.empty() || full.back() != '/')
            full.push_back('/');
        full += composed(file);
    }
    return copyName(name, full) ? 0 : -1;
}

short path_topotentialname(short path, const char *file, char *name, short check)
{
    return pathobject_topotentialname(path_indexlookup(path), file, name, check);
}

short path_topathname(short path, const char *file, char *name)
{
    return path_topotentialname(path, file, name, 1);
}

// Splits an existing name into a folder record and a file name. With /a/b a folder, "/a/b" gives
// /a/b and an empty name; with b.txt a file, "/a/b.txt" gives /a and "b.txt". A package folder is
// split like a file.
short pathobject_parse(const char *name, t_pathobject *p, char *filename, long flags)
{
    if (!p || !filename)
        return -1;
    auto real = realPathOfName(name);
    if (!real)
        return -1;
    // With bit 1 set, a link to a folder is not followed and comes out as a file name within its
    // parent.
    bool follow = !(flags & 1);
    std::string own = lastComponentOf(*real);
    if (isFolder(*real, follow) && !isPackageNameOf(own)) {
        t_fsref ref;
        if (!fsrefFromRealPath(*real, follow, &ref) || pathobject_fromfsref(p, &ref) != 0)
            return -1;
        filename[0] = '\0';
        return 0;
    }
    std::string leaf = composed(own);
    t_fsref folder;
    // The length is checked here, before p is filled, so the copyName below cannot fail.
    if (leaf.find_first_of(":\\") != std::string::npos || leaf.size() > MAX_PATH_CHARS - 1 ||
        !fsrefFromRealPath(parentOfReal(*real), true, &folder) || pathobject_fromfsref(p, &folder) != 0)
        return -1;
    copyName(filename, leaf);
    return 0;
}

short path_frompathname(const char *name, short *path, char *filename)
{
    t_pathobject p{};
    if (!path || pathobject_parse(name, &p, filename, 0) != 0)
        return -1;
    // An id of 0 is a failure. path is left as it was, though filename may have been written
    // already.
    short id = pathobject_genpath_dir(&p);
    if (!id)
        return -1;
    *path = id;
    return 0;
}

// Like path_frompathname, but the last component need not exist. With /a present, "/a/new.txt"
// works, while "/a/none/new.txt" fails because its folder does not resolve.
short path_frompotentialpathname(const char *name, short *path, char *filename)
{
    if (!name || !path || !filename)
        return -1;
    if (path_frompathname(name, path, filename) == 0)
        return 0;
    char folder[MAX_PATH_CHARS];
    char leaf[MAX_PATH_CHARS];
    if (path_splitnames(name, folder, leaf) != 0 || !isSingleComponent(leaf))
        return -1;
    char inside[MAX_PATH_CHARS];
    short id = 0;
    // Text in inside means the supposed folder is really a file or a package, which cannot hold
    // the new name.
    if (path_frompathname(folder, &id, inside) != 0 || inside[0])
        return -1;
    *path = id;
    copyName(filename, composed(leaf));
    return 0;
}

// Unlike pathobject_parse, makes one record of the whole name, so a file gives a record of the
// file and not of its folder.
short pathobject_fromstring(t_pathobject *p, const char *name)
{
    if (!p)
        return -1;
    auto real = realPathOfName(name);
    t_fsref ref;
    if (!real || !fsrefFromRealPath(*real, true, &ref))
        return -1;
    return pathobject_fromfsref(p, &ref);
}

short path_topotentialunicodename(short path, const char *file, t_unichar **name, long *length)
{
    char full[MAX_PATH_CHARS];
    char native[MAX_PATH_CHARS];
    // Checks the disk, so the file must exist here, unlike in path_topotentialname with check 0.
    if (!name || path_topotentialname(path, file, full, 1) != 0 ||
        path_nameconform(full, native, PATH_STYLE_NATIVE, PATH_TYPE_PATH) != 0)
        return -1;
    long units = 0;
    *name = charset_utf8tounicode(native, &units);
    // Counts UTF-16 units rather than bytes, and may be null when the caller has no use for it.
    if (length)
        *length = units;
    return *name ? 0 : -1;
}

short path_fromunicodepathname(const t_unichar *name, short *path, char *filename, long mustexist)
{
    if (!name)
        return -1;
    long length = 0;
    char *utf8 = charset_unicodetoutf8(name, 0, &length);
    if (!utf8)
        return -1;
    short err = mustexist ? path_frompathname(utf8, path, filename) : path_frompotentialpathname(utf8, path, filename);
    // The outcome is already held in err, so the converted name is freed on success and failure
    // alike.
    sysmem_freeptr(utf8);
    return err;
}

short path_toabsolutesystempath(short path, const char *file, char *name)
{
    char full[MAX_PATH_CHARS];
    if (!name || path_topotentialname(path, file, full, 0) != 0)
        return -1;
    // A name without a volume is copied as it stands. With one, "disk:/a/b.txt" is first written
    // as "/Volumes/disk/a/b.txt" and then turned into the platform's own path.
    const char *colon = std::strchr(full, ':');
    if (!colon) {
        // At most 511 bytes; a longer name fails rather than naming another file.
        std::size_t n = std::strlen(full);
        if (n > 511)
            return -1;
        std::memcpy(name, full, n + 1);
        return 0;
    }
    std::string volumes = "/Volumes/" + std::string(full, static_cast<std::size_t>(colon - full)) + std::string(colon + 1);
    return copyName(name, platform::toPlatformPath(volumes)) ? 0 : -1;
}

// The same split as pathobject_parse, starting from a reference and giving a path id. Both outputs
// are written only after the checks have passed, so a failure leaves them unchanged.
short pathname_fromfsref(short *path, char *name, const t_fsref *ref)
{
    if (!path || !name || !ref || !ref->fs_path)
        return -1;
    std::string real = ref->fs_path->s_name;
    std::string own = lastComponentOf(real);
    if (isFolder(real, true) && !isPackageNameOf(own)) {
        short id = path_fromfsref(ref);
        if (!id)
            return -1;
        *path = id;
        name[0] = '\0';
        return 0;
    }
    std::string leaf = composed(own);
    t_fsref folder;
    if (leaf.find_first_of(":\\") != std::string::npos || !fsrefFromRealPath(parentOfReal(real), true, &folder))
        return -1;
    short id = path_fromfsref(&folder);
    if (!id || !copyName(name, leaf))
        return -1;
    *path = id;
    return 0;
}

short FSRefMakePathFormC(const t_fsref *ref, char *buffer, long size)
{
    if (!ref || !ref->fs_path || !buffer || size <= 0)
        return -1;
    std::string text = composed(ref->fs_path->s_name);
    // size includes the closing zero, so a text of 10 bytes needs at least 11. A longer one fails
    // and the buffer stays untouched.
    if (static_cast<long>(text.size()) >= size)
        return -1;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

void path_test(t_object *, t_symbol *name)
{
    char full[MAX_PATH_CHARS];
    short result = path_topotentialname(0, name ? name->s_name : nullptr, full, 1);
    post("result is %d", result);
    // full is printed on success only, as a failed call may not have filled it.
    if (result == 0)
        post("filename is %s and vol is %d", full, 0);
}

void path_sendapppath(t_object *target)
{
    char full[MAX_PATH_CHARS];
    if (!target || path_topotentialname(path_getapppath(), nullptr, full, 1) != 0)
        return;
    path_finalseparator(full, PATH_STYLE_MAX);
    // The path itself is the message selector, sent without arguments. If the application folder
    // has no name, target receives nothing.
    typedmess(target, gensym(full), 0, nullptr);
}

} // extern "C"
