/* One external loads at a time: the standard-error capture, the install record and the
   symbol "#I" are process-wide, so every load holds g_loaderLock (re-entrant, since an entry
   point may load further externals). The same lock guards the failure table.

   external_load and external_bundleload load a bundle folder "<name>.zvo" (or any package of
   type 'iLaX') whose executable is "Contents/Linux/<name>.so", the name spelled exactly as the
   folder's, case included. The library is opened with dlopen(RTLD_NOW | RTLD_LOCAL) and never
   closed; "ext_main", then "main", is looked up on its handle and kept only when dladdr places
   it in that library. The entry point runs inside an install (c_setup with the class name,
   folder and file name; "#I" bound to the class name) finished by c_install. A failed load
   posts the report, the captured standard error and then the loader's own text (dlerror) as "
   %s" lines; the file is remembered as failed until the next low-priority main-thread pass
   (defer_low), so the other boxes of one load fail silently. A plain file is "%s: unknown
   external object type" (Linux files have no resource part that could hold old code fragments).

   The capture file comes from mkstemp (0600) in $TMPDIR, else /tmp; standard error is moved
   onto it with dup2, and it is removed after each capture.
   GetCurrentlyExecutingBundleOfFunction asks dladdr for the file holding the code and cuts its
   real path before the last component named exactly "Contents". */
#include "files/externals.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <string>

#include "files/fileformats.h"
#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/projectservices.h"
#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/objects.h"
#include "platform/bundle.h"
#include "time/deferred.h"

short g_zov_nocfmload = 0;

namespace {

using zov::platform::Bundle;

std::recursive_mutex g_loaderLock;

/* The failure table: full path symbol -> 1; made on the first failure. */
t_hashtab *g_failed = nullptr;

/* The standard-error capture. */
struct Capture {
    std::string file;   // made by mkstemp, removed once the capture is posted or dropped
    int savedError = -1; // the standard-error descriptor while a capture is active
};
Capture g_capture;

constexpr uint32_t kExternalType = 'i' << 24 | 'L' << 16 | 'a' << 8 | 'X';

using EntryPoint = void (*)(void *bundle);

bool fullPathOf(short path, const char *filename, char *out)
{
    return filename && path_topathname(path, filename, out) == 0;
}

void clearFailures(void *, t_symbol *, long, t_atom *)
{
    external_loadfailclear();
}

/* The capture file is dropped without posting after a load that succeeded. */
void dropCapture()
{
    if (!g_capture.file.empty())
        unlink(g_capture.file.c_str());
    g_capture.file.clear();
}

void postLoaderText(const std::string &text)
{
    if (!text.empty())
        post(" %s", text.c_str());
}

/* The entry point runs inside an install that records the bundle's folder and file name,
   with "#I" naming the class being loaded. */
void runEntryPoint(EntryPoint entry, Bundle *bundle, const char *filename, t_symbol *classname, short path)
{
    t_messlist creator{};
    t_symbol *file = gensym(filename);
    t_symbol *installing = gensym("#I");
    void *before = installing->s_thing;
    c_setup(&creator, classname, path, file);
    installing->s_thing = classname;
    entry(bundle);
    check_alias(file, classname);
    c_install(nullptr);
    installing->s_thing = before;
}

short failBundle(short path, const char *filename)
{
    external_loadfailset(path, filename);
    return -1;
}

} // namespace

extern "C" {

short external_load(const char *filename, short path, t_symbol *classname)
{
    if (!filename || !classname)
        return -1;
    if (xpcoll_extload(filename, classname, path) == 0)
        return 0;
    char suffix[256] = {};
    uint32_t type = 0;
    if (fileformat_ispkg(filename, path, suffix, &type)) {
        if (type != kExternalType && std::strcmp(suffix, ".zvo") != 0)
            return -1;
        return external_bundleload(nullptr, filename, classname, path);
    }
    // Linux files have no resource part to hold old code fragments: a plain file that exists
    // is of no external type we load.
    t_fileinfo info{};
    if (short err = path_fileinfo(filename, path, &info))
        return err;
    error("%s: unknown external object type", filename);
    return -1;
}

short external_bundleload(void *memory, const char *filename, t_symbol *classname, short path)
{
    if (memory) {
        error("can't load extern %s from memory", filename ? filename : "");
        return -1;
    }
    if (!filename || !classname)
        return -1;
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    if (external_loadfailcheck(path, filename))
        return -1;
    char real[MAX_PATH_CHARS];
    if (short err = path_toabsolutesystempath(path, filename, real))
        return err;
    Bundle *bundle = zov::platform::bundleCreate(real);
    if (!bundle) {
        error("%s: unable to create object bundle", classname->s_name);
        return failBundle(path, filename);
    }
    std::string loaderText;
    install_openredirect();
    bool loaded = zov::platform::bundleLoadExecutable(bundle, loaderText);
    install_closeredirect();
    if (!loaded) {
        zov::platform::bundleRelease(bundle);
        error("%s: unable to load object bundle executable", classname->s_name);
        install_postredirect();
        postLoaderText(loaderText);
        return failBundle(path, filename);
    }
    dropCapture();
    std::string entryText;
    void *entry = zov::platform::bundleFunction(bundle, "ext_main", entryText);
    if (!entry)
        entry = zov::platform::bundleFunction(bundle, "main", entryText);
    if (!entry) {
        zov::platform::bundleRelease(bundle);
        error("%s: unable to load extern, object has no function named 'ext_main' or 'main' ", classname->s_name);
        postLoaderText(entryText);
        return failBundle(path, filename);
    }
    runEntryPoint(reinterpret_cast<EntryPoint>(entry), bundle, filename, classname, path);
    zov::platform::bundleRelease(bundle);
    classfilename_verify_version(filename, path, classname->s_name, 1);
    return 0;
}

short external_fragload(void *, const char *filename, void *, short path)
{
    if (g_zov_nocfmload && filename) {
        char full[MAX_PATH_CHARS];
        // Path ids above 0 are collective volumes: the name is all there is.
        if (path < 1 && fullPathOf(path, filename, full))
            error("%s: loading old CFM externals disabled", full);
        else
            error("%s: loading old CFM externals disabled", filename);
    }
    return 0;
}

void external_loadfailset(short path, const char *filename)
{
    char full[MAX_PATH_CHARS];
    if (!fullPathOf(path, filename, full))
        return;
    {
        std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
        if (!g_failed) {
            g_failed = hashtab_new(0);
            if (!g_failed)
                return;
            hashtab_flags(g_failed, OBJ_FLAG_DATA);
        }
        hashtab_storelong(g_failed, gensym(full), 1);
    }
    defer_low(nullptr, zov::asMethod(&clearFailures), nullptr, 0, nullptr);
}

long external_loadfailcheck(short path, const char *filename)
{
    char full[MAX_PATH_CHARS];
    if (!fullPathOf(path, filename, full))
        return 0;
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    t_atom_long value = 0;
    return g_failed && hashtab_lookuplong(g_failed, gensym(full), &value) == 0;
}

void external_loadfailclear(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    if (g_failed)
        hashtab_clear(g_failed);
}

void install_openredirect(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    if (g_capture.file.empty()) {
        const char *folder = getenv("TMPDIR");
        std::string name = std::string(folder && *folder ? folder : "/tmp") + "/zov-stderr-XXXXXX";
        int made = mkstemp(name.data()); // 0600
        if (made < 0)
            return;
        close(made);
        g_capture.file = name;
    }
    if (g_capture.savedError >= 0)
        return;
    int into = open(g_capture.file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (into < 0)
        return;
    fflush(stderr);
    g_capture.savedError = dup(STDERR_FILENO);
    if (g_capture.savedError >= 0 && dup2(into, STDERR_FILENO) < 0) {
        close(g_capture.savedError);
        g_capture.savedError = -1;
    }
    close(into);
}

void install_closeredirect(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    if (g_capture.savedError < 0)
        return;
    fflush(stderr);
    dup2(g_capture.savedError, STDERR_FILENO);
    close(g_capture.savedError);
    g_capture.savedError = -1;
}

void install_postredirect(void)
{
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    if (g_capture.file.empty())
        return;
    FILE *in = fopen(g_capture.file.c_str(), "r");
    if (!in)
        return;
    char piece[256];
    while (fgets(piece, sizeof piece, in)) {
        piece[std::strcspn(piece, "\n")] = '\0';
        if (piece[0])
            post(" %s", piece);
    }
    fclose(in);
    dropCapture();
}

void *auxtable_search(short *found, t_symbol *name, short argc, t_atom *argv)
{
    static t_symbol *const box = gensym("box");
    if (found)
        *found = 0;
    if (g_zov_memislow) {
        if (found)
            *found = 1;
        return nullptr;
    }
    t_class *c = name ? class_getifloaded_casefree(box, name) : nullptr;
    if (!c)
        return nullptr;
    if (found)
        *found = 1;
    return object_new_typed(box, c->c_sym, argc, argv);
}

void *auxtable_checkname(const char *name, short argc, t_atom *argv)
{
    static t_symbol *const box = gensym("box");
    t_class *c = name ? class_findbyname_casefree(box, gensym(name)) : nullptr;
    return c ? object_new_typed(box, c->c_sym, argc, argv) : nullptr;
}

t_symbol *auxtable_checksym(t_symbol *name)
{
    t_class *c = name ? class_findbyname_casefree(gensym("box"), name) : nullptr;
    return c ? c->c_sym : nullptr;
}

void *GetCurrentlyExecutingBundleOfFunction(const void *address)
{
    std::string folder = zov::platform::bundleFolderOfCode(address);
    return folder.empty() ? nullptr : zov::platform::bundleCreate(folder);
}

void *GetCurrentlyExecutingBundle(void)
{
    return zov::platform::bundleCreate(zov::platform::bundlePath());
}

void Install(void) {}

void newobject_reset(void) {}

short force_install(const char *, ...)
{
    bug("force_install: no longer supported");
    return 0;
}

} // extern "C"

namespace zov::files {

method bundleFunctionAt(const char *bundlePath, const char *function)
{
    if (!bundlePath || !function)
        return nullptr;
    std::lock_guard<std::recursive_mutex> hold(g_loaderLock);
    Bundle *bundle = zov::platform::bundleCreate(bundlePath);
    if (!bundle)
        return nullptr;
    std::string ignored;
    void *found = zov::platform::bundleLoadExecutable(bundle, ignored)
                      ? zov::platform::bundleFunction(bundle, function, ignored)
                      : nullptr;
    zov::platform::bundleRelease(bundle);
    return reinterpret_cast<method>(found);
}

} // namespace zov::files
