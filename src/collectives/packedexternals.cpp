/* Externals packed in a collective: written out as a bundle folder and loaded from there.

   An external N (B without its suffix) is the 'iLaX' entry N with its parts "B/zipfile" (a zip
   of the whole bundle, used when present), "B/plist", "B/executable", "B/resource" and
   "B/resfile/F". The bundle is laid out as the file layer loads it: N/Contents/Linux/<M>.so,
   M being the bundle folder's name without suffix, with Info.plist and PkgInfo beside Linux and
   Resources for the rest. Every name comes through the name helper, so nothing is written
   outside the destination. Code is loaded only from collectives a user or a device opened,
   never from named data, and each load posts the bundle's path. */

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "collectives/bundleproperties.h"
#include "collectives/collectiveinternal.h"
#include "collectives/entrynames.h"
#include "files/externals.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "files/searchpath.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"

namespace zov::collectives {
namespace {

short defaultBundleLoader(const char *name, t_symbol *classname, short path)
{
    return external_bundleload(nullptr, name, classname, path);
}

// Never null, since setBundleLoader puts the default back when given null; the load code calls
// through it unchecked.
short (*g_bundleLoader)(const char *, t_symbol *, short) = &defaultBundleLoader;

// Cuts at the last dot only: "a.b.so" gives "a.b". A name without a dot, or whose only dot comes
// first, as in ".so", is returned whole, so a suffix alone never becomes an empty base.
std::string withoutSuffix(const std::string &name)
{
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/* Writes the entry's bytes as `name` in the open folder; 0 or -1. */
long writeEntryAt(t_xpcoll *x, t_xpcentry *e, int folder, const std::string &name)
{
    t_filehandle fh = nullptr;
    // A null entry fails here, so callers may pass the result of a lookup without testing it.
    if (!e || xpcoll_openentry(x, e, &fh))
        return -1;
    // The result is kept until the handle is closed, so a failed write does not leave the entry
    // open.
    const long result = writeFileAtFrom(folder, name, &readEntryBytes, fh, x->c_name->s_name);
    sysfile_close(fh);
    return result;
}

t_xpcentry *part(t_xpcoll *x, const std::string &base, const char *what)
{
    return xpcoll_getnamedentry(x, (base + "/" + what).c_str());
}

/* The bundle from its parts, in the open folder `bundle` whose name without suffix is `m`. */
void writeParts(t_xpcoll *x, const std::string &b, const std::string &m, int bundle, const char *name)
{
    t_xpcentry *plist = part(x, b, "plist");
    t_xpcentry *executable = part(x, b, "executable");
    t_xpcentry *resource = part(x, b, "resource");
    // Lower-cased because it is compared with lookup names: a base of "Filter" gives
    // "filter/resfile/".
    const std::string prefix = lowerAscii((b + "/resfile/").c_str());
    std::vector<t_xpcentry *> resfiles;
    // Gathered before anything is written, because whether there are such files decides below if a
    // Resources folder is made at all.
    forEachEntry(x, [&](t_xpcentry *e) {
        if (e->e_lookupname && std::strstr(e->e_lookupname->s_name, prefix.c_str()))
            resfiles.push_back(e);
    });
    const int contents = openSubfolder(bundle, "Contents");
    // An open `code` implies an open `contents`, which is why the block below uses `contents`
    // without a test.
    const int code = contents >= 0 ? openSubfolder(contents, "Linux") : -1;
    if (code >= 0) {
        // `m` comes from the folder actually made, so the code file and its bundle agree even
        // where that name differs from the one asked for.
        writeEntryAt(x, executable, code, m + ".so");
        if (plist) {
            // PkgInfo is written only once Info.plist is in place; its eight bytes go out without
            // a closing NUL.
            if (writeEntryAt(x, plist, contents, "Info.plist") == 0)
                writeFileAt(contents, "PkgInfo", "iLaX????", 8, x->c_name->s_name);
            else
                error("%s: error opening Info.plist in collective", name);
        }
        const int resources = (resource || !resfiles.empty()) ? openSubfolder(contents, "Resources") : -1;
        if (resources >= 0) {
            if (resource && writeEntryAt(x, resource, resources, m + ".rsrc"))
                error("%s: error opening Resource file in collective", name);
            for (t_xpcentry *e : resfiles) {
                // Cannot be null: the same search picked these entries. With the 15-character
                // prefix "filter/resfile/", the entry "filter/resfile/icon.png" is written as
                // "icon.png".
                const char *found = std::strstr(e->e_lookupname->s_name, prefix.c_str());
                if (writeEntryAt(x, e, resources, found + prefix.size()))
                    post("error creating file '%s' in temporary folder '%s'\n", name, "Resources");
            }
            ::close(resources);
        }
    }
    // Closed outside the block above because Contents may have opened when Linux did not. `bundle`
    // stays open for the caller, who closes it.
    if (code >= 0)
        ::close(code);
    if (contents >= 0)
        ::close(contents);
}

} // namespace

void setBundleLoader(short (*loader)(const char *name, t_symbol *classname, short path))
{
    g_bundleLoader = loader ? loader : &defaultBundleLoader;
}

} // namespace zov::collectives

using namespace zov::collectives;

extern "C" {

// Looks for the part names anywhere in the lookup name, not just at its end, since "/resfile" is
// followed by a file name of its own.
long xpcentry_ismachosubfile(t_xpcentry *entry)
{
    if (!entry || !entry->e_lookupname)
        return 0;
    for (const char *part : {"/zipfile", "/plist", "/resfile", "/resource", "/executable"})
        if (std::strstr(entry->e_lookupname->s_name, part))
            return 1;
    return 0;
}

// 1 only when the archive was unpacked into `path`. No archive and a failed one both give 0, on
// which xpcoll_writemachoextern goes on to the separate parts.
long xpcoll_unzipmachoextern(t_xpcoll *x, const char *name, short path)
{
    if (!x || !name)
        return 0;
    const std::string b = withoutSuffix(name);
    t_xpcentry *zip = part(x, b, "zipfile");
    const short temporary = path_tempfolder();
    const std::string zipName = std::string(name) + ".zip";
    if (!zip || !temporary || !isSafeComponent(zipName))
        return 0;
    const std::string tempReal = realFolder(temporary);
    const int tempFd = openFolder(tempReal);
    if (tempFd < 0 || writeEntryAt(x, zip, tempFd, zipName)) {
        post("error creating file '%s' in temporary folder '%s'\n", zipName.c_str(), tempReal.c_str());
        if (tempFd >= 0)
            ::close(tempFd);
        return 0;
    }
    const std::string destination = realFolder(path);
    // The archive is first written out as a file because unzip takes a path. That file is removed
    // below whether or not unpacking worked.
    const long ok = !destination.empty() && unzip((tempReal + "/" + zipName).c_str(), destination.c_str()) == 0;
    ::unlinkat(tempFd, zipName.c_str(), 0);
    ::close(tempFd);
    return ok ? 1 : 0;
}

// `collname` finds the parts inside the collective, while `name` is what the bundle is called on
// disk. The zip is tried first, and `setdate` has an effect only when the bundle is built from
// parts.
long xpcoll_writemachoextern(t_xpcoll *x, t_xpcentry *entry, const char *collname, const char *name, short path,
                             long setdate)
{
    if (!x || !entry || !collname || !name)
        return -1;
    t_filehandle fh = nullptr;
    // Opened and closed again at once: a test that the entry can be read before anything is
    // written.
    if (xpcoll_openentry(x, entry, &fh))
        return -1;
    sysfile_close(fh);
    if (xpcoll_unzipmachoextern(x, name, path))
        return 0;
    const std::string b = withoutSuffix(collname);
    // Checked before the folder is made, so an entry without code leaves no empty bundle behind.
    if (!part(x, b, "executable"))
        return -1;
    if (!isSafeComponent(name, std::strlen(name))) {
        error("%s: refusing unsafe file name in collective", x->c_name->s_name);
        return -1;
    }
    if (const short made = makeUniqueFolder(path, name)) {
        const std::string bundleReal = realFolder(made);
        const std::string folderName = bundleReal.substr(bundleReal.find_last_of('/') + 1);
        const int bundle = bundleReal.empty() ? -1 : openFolder(bundleReal);
        if (bundle >= 0) {
            writeParts(x, b, withoutSuffix(folderName), bundle, name);
            ::close(bundle);
        }
        // Done after the parts are written, since adding files to a folder changes its
        // modification date.
        if (setdate)
            path_setfilemoddate(folderName.c_str(), path, static_cast<uint64_t>(entry->e_moddate));
    }
    return 0;
}

// When the version check refuses the copy in `path`, a copy elsewhere that passes the check is
// loaded instead. If there is none, the first copy still goes to the loader, so a refusal alone
// does not end the load.
long xpcoll_external_load(const char *name, short path, t_symbol *classname)
{
    if (classfilename_verify_version(name, path, classname ? classname->s_name : "", 0) == -1) {
        char located[2048];
        // The search works in this buffer, so it gets a copy of the name; at most 2047 characters
        // fit with the closing NUL.
        if (std::strlen(name) < sizeof located) {
            std::strcpy(located, name);
            short found = 0;
            uint32_t type = 0;
            const uint32_t types[] = {fourcc("iLaX")};
            // Collectives are skipped so that the search cannot answer with the packed external
            // again.
            if (locatefile_extended_flags(located, &found, &type, types, 1, LOCATEFILE_SKIP_COLLECTIVES) == 0 &&
                classfilename_verify_version(located, found, classname ? classname->s_name : "", 0) != -1)
                return g_bundleLoader(located, classname, found);
        }
    }
    return g_bundleLoader(name, classname, path);
}

long xpcoll_machoload(t_xpcoll *x, t_xpcentry *entry, const char *lowername, const char *name, t_symbol *classname)
{
    // Only read here, not created: while no temporary folder is set, the load ends with -1 and
    // nothing is written.
    const short folder = state().tempFolder;
    if (!folder || xpcoll_writemachoextern(x, entry, lowername, name, folder, 0))
        return -1;
    post("%s: loading external from collective %s", name, realFolder(folder).c_str());
    return xpcoll_external_load(name, folder, classname);
}

} // extern "C"

namespace zov::collectives {

long extLoad(const char *name, t_symbol *classname, short vol)
{
    if (vol < 0 || !name)
        return -1;
    t_xpcoll *x = ofVolume(vol);
    t_xpcentry *e = x ? xpcoll_gettypenamedentry(x, name, fourcc("iLaX")) : nullptr;
    // The order matters: without a collective `e` is null too, so `x` is not touched. An entry
    // that is found is still refused unless its collective may load code.
    if (!e || !x->c_mayloadcode)
        return -1;
    // The lookup name finds the parts; the entry's own file name, or the requested name when it
    // has none, names the bundle on disk.
    return xpcoll_machoload(x, e, e->e_lookupname->s_name, e->e_filename ? e->e_filename->s_name : name, classname);
}

} // namespace zov::collectives
