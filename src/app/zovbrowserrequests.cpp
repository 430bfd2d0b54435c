/* The page's requests arrive on the main thread from a local web page, so their dictionaries
   are outside input: every key is checked for kind before it is used, a file name longer than
   the buffers the lookups copy into is skipped (not cut to another name), and removing a file
   only forgets it in the path cache and the file database; nothing on disk is touched.

   A file entry with a "path" names its folder: the file is "<path>/<filename>". */

#include "app/zovbrowserrequests.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/translation.h"
#include "app/zovobject.h"
#include "browser/filedatabase.h"
#include "data/dictionary.h"
#include "files/filehandle.h"
#include "files/fileoperations.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "files/patcherload.h"
#include "files/recentfiles.h"
#include "files/searchpath.h"
#include "files/typelist.h"
#include "files/uistandins.h"
#include "kernel/atomarray.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/liveobjects.h"
#include "object/objects.h"

namespace zov::app {

namespace {

using zov::sym;

/* Patcher-like files, collectives, devices and snippets open as documents; others as text. */
constexpr long documentKinds = TYPELIST_PATCHERS | TYPELIST_COLLECTIVES | TYPELIST_DEVICES | TYPELIST_SNIPPETS;

const char *stringOf(t_dictionary *d, const char *key)
{
    const char *text = nullptr;
    if (!d || !dictionary_hasentry(d, sym(key)) || dictionary_getstring(d, sym(key), &text) != ZOV_ERR_NONE)
        return nullptr;
    return text;
}

/* "docs" answers to the documentation page, anything else to the file page. */
t_object *pageFor(t_dictionary *request)
{
    const char *type = stringOf(request, "browsertype");
    return zovReceiver(sym(type && std::strcmp(type, "docs") == 0 ? "##virerorud_docs##" : "##virerorud_file##"));
}

t_atomarray *fileListOf(t_dictionary *request)
{
    t_object *list = nullptr;
    if (!dictionary_hasentry(request, sym("filelist")) ||
        dictionary_getatomarray(request, sym("filelist"), &list) != ZOV_ERR_NONE || !list ||
        object_classname(list) != sym("atomarray"))
        return nullptr;
    return reinterpret_cast<t_atomarray *>(list);
}

/* The file entries of the list that are dictionaries. */
std::vector<t_dictionary *> fileEntries(t_atomarray *list)
{
    std::vector<t_dictionary *> entries;
    long count = 0;
    t_atom *atoms = nullptr;
    if (atomarray_getatoms(list, &count, &atoms) != ZOV_ERR_NONE || !atoms)
        return entries;
    for (long i = 0; i < count; ++i)
        if (t_dictionary *d = dictionaryOfAtom(atoms + i))
            entries.push_back(d);
    return entries;
}

void reply(t_object *page, const char *message, t_dictionary *request)
{
    t_atom a;
    atom_setobj(&a, request);
    object_method_typed(page, sym(message), 1, &a, nullptr);
}

/* The file an entry names, found by its folder or on the search path; false when it is not. */
bool resolveEntry(t_dictionary *entry, char (&name)[MAX_FILENAME_CHARS], short *path)
{
    const char *file = stringOf(entry, "filename");
    if (!file || !*file || std::strlen(file) >= sizeof name)
        return false;
    if (const char *folder = stringOf(entry, "path")) {
        const std::string full = std::string(folder) + "/" + file;
        if (full.size() >= MAX_PATH_CHARS)
            return false;
        return path_frompathname(full.c_str(), path, name) == 0;
    }
    std::strcpy(name, file);
    uint32_t type = 0;
    return locatefile_extended(name, path, &type, nullptr, 0) == 0;
}

bool openEntry(t_dictionary *entry)
{
    char name[MAX_FILENAME_CHARS];
    short path = 0;
    if (!resolveEntry(entry, name, &path))
        return false;
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, nullptr, 0, 1) != 0)
        return false;
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, documentKinds, &count);
    if (count <= 0 || !typelist_included(info.type, types, count)) {
        return zov::files::openFileAsText(name, path) == 0;
    }
    uint32_t own = info.type;
    path_getzovfiletype(name, path, &own);
    if (auto *loaded = static_cast<t_object *>(menuload_doload(name, path, own, info.type)))
        object_method(loaded, sym("vis"));
    recent_add(name, path, own);
    return true;
}

} // namespace

t_dictionary *dictionaryOfAtom(const t_atom *a)
{
    if (!a || a->a_type != ATOM_OBJECT || !a->a_w.w_obj || !live_object_contains(a->a_w.w_obj) ||
        object_classname(a->a_w.w_obj) != gensym("dictionary"))
        return nullptr;
    return reinterpret_cast<t_dictionary *>(a->a_w.w_obj);
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

void zov_openfiles_from_virerorud(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *request = argc > 0 ? dictionaryOfAtom(argv) : nullptr;
    t_object *page = request ? pageFor(request) : nullptr;
    t_atomarray *list = page ? fileListOf(request) : nullptr;
    if (!list)
        return;
    for (t_dictionary *entry : fileEntries(list))
        if (openEntry(entry))
            dictionary_appendlong(entry, sym("opened"), 1);
    reply(page, "opened_files", request);
}

void zov_removefiles_from_virerorud(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *request = argc > 0 ? dictionaryOfAtom(argv) : nullptr;
    t_object *page = request ? zovReceiver(sym("##virerorud_file##")) : nullptr;
    t_atomarray *list = page ? fileListOf(request) : nullptr;
    if (!list)
        return;
    for (t_dictionary *entry : fileEntries(list)) {
        const char *file = stringOf(entry, "filename");
        const char *folder = stringOf(entry, "path");
        if (!file || !folder)
            continue;
        const std::string full = std::string(folder) + "/" + file;
        if (full.size() < MAX_PATH_CHARS && path_removefile(full.c_str()) == 0)
            dictionary_appendlong(entry, sym("removed"), 1);
    }
    reply(page, "removed_files", request);
}

void zov_tagfiles_from_virerorud(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *request = argc > 0 ? dictionaryOfAtom(argv) : nullptr;
    t_object *page = request ? pageFor(request) : nullptr;
    const char *tags = page ? stringOf(request, "tags") : nullptr;
    t_atomarray *list = tags && *tags ? fileListOf(request) : nullptr;
    if (!list)
        return;
    char *newTags = nullptr;
    const bool tagged = zovdb_user_tags_set(list, tags, &newTags) == 0;
    dictionary_appendlong(request, sym("tagged"), tagged ? 1 : 0);
    if (tagged && newTags)
        dictionary_appendstring(request, sym("tags"), newTags);
    if (newTags)
        sysmem_freeptr(newTags);
    reply(page, "tagged_files", request);
}

void zov_gettranslation_from_virerorud(t_object *, t_dictionary *d)
{
    char name[MAX_FILENAME_CHARS] = "";
    short path = 0;
    if (!d || translation_getbrowsertranslation(name, &path) != 0)
        return;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0)
        return;
    t_ptr_uint size = 0;
    if (sysfile_geteof(fh, &size) == ZOV_ERR_NONE) {
        std::string text(size, '\0');
        t_ptr_uint count = size;
        if (sysfile_read(fh, &count, text.data()) == ZOV_ERR_NONE) {
            text.resize(count);
            dictionary_appendstring(d, gensym("translation"), text.c_str());
        }
    }
    sysfile_close(fh);
}

} // extern "C"
