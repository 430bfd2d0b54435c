/*
 * Carries out the browser's actions on snippet files and decides whether a dragged snippet may be
 * dropped on a patcher, then pastes it. The browser actions take a dictionary describing the
 * snippet, find its file through Located and, after an edit or a duplicate, write the new database
 * id back into that dictionary. The drag tests keep their last answer in two caches, and one
 * watcher object attached to the cached patchers empties them when a patcher is freed.
 * installSnippetServices and registerSnippetClasses connect all this to the patcher, the editor
 * and the browser.
 */
#include "docs/snippets/snippetactions.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/zovdocmessages.h"
#include "app/zovobject.h"
#include "browser/filedatabase.h"
#include "browser/search.h"
#include "browser/searchseams.h"
#include "browserui/snippets/favoritesave.h"
#include "editing/editingseams.h"
#include "files/fileformats.h"
#include "docs/snippets/snippetfiles.h"
#include "docs/snippets/snippetinfo.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/classes.h"
#include "object/methodforms.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "zov/attributeapi.h"
#include "zov/controller.h"
#include "zov/database.h"
#include "zov/dictionaryfiles.h"
#include "zov/fileoperations.h"
#include "zov/jdrag.h"
#include "zov/patcher.h"
#include "zov/patcherload.h"
#include "zov/pathnames.h"
#include "zov/registration.h"
#include "zov/searchpath.h"
#include "zov/stringobject.h"

namespace zov::docs {

namespace {

constexpr uint32_t kSnippetType = 0x7a536e70; // 'zSnp'
// Size of the buffer that callers of jpatcher_wantsdrag_url pass for the URL, terminator included;
// longer URLs are cut to 527 characters.
constexpr std::size_t kUrlBytes = 528;
constexpr std::size_t kItemBytes = 512;

/* A located snippet file with its dictionary (freed with the record). */
struct Located {
    char name[MAX_PATH_CHARS] = {0};
    short folder = 0;
    t_dictionary *file = nullptr;
    Located() = default;
    // Copying is ruled out because two records would free the same dictionary.
    Located(const Located &) = delete;
    Located &operator=(const Located &) = delete;
    ~Located()
    {
        if (file)
            object_free(file);
    }
    // Fills name and folder without reading the file, which is enough for opening and deleting.
    bool find(t_dictionary *snippet) { return snippet_locate(snippet, name, &folder) == 0; }
    /* Found and read, with a "patcher" dictionary. */
    t_dictionary *read(t_dictionary *snippet)
    {
        if (!find(snippet) || dictionary_read(name, folder, &file) != ZOV_ERR_NONE || !file)
            return nullptr;
        // The entry lies inside file, so it is valid only as long as this record; callers must not
        // free it.
        return dictionaryEntry(file, "patcher");
    }
};

// Removes the suffix only at the very end of the name; a name without it comes back unchanged.
std::string withoutSuffix(const std::string &filename)
{
    const std::size_t n = std::strlen(kSnippetSuffix);
    return filename.size() >= n && filename.compare(filename.size() - n, n, kSnippetSuffix) == 0
               ? filename.substr(0, filename.size() - n)
               : filename;
}

// The old entry is deleted first, so the new text replaces it whatever type it had.
void putText(t_dictionary *d, const char *key, const char *text)
{
    dictionary_deleteentry(d, gensym(key));
    dictionary_appendstring(d, gensym(key), text);
}

// Removes only the database's record of the file, found by its full path; the file on disk is left
// to the caller. Nothing happens when no full path can be made.
void forgetFile(short folder, const char *filename)
{
    const std::string full = fullPathOf(folder, filename);
    if (!full.empty())
        zovdb_removefile(full.c_str());
}

/* "type" : "T" in a metadata text; with prefix, any type beginning with T. */
bool carriesType(const char *meta, const char *type, bool prefix)
{
    // The closing quote decides between the two modes: "ulk" with prefix also matches "ulkaudio",
    // without it only "ulk" itself. The spaces around the colon must be in the text exactly as
    // here.
    const std::string wanted = std::string("\"type\" : \"") + type + (prefix ? "" : "\"");
    return meta && std::strstr(meta, wanted.c_str());
}

// A missing or empty name space counts as "box", so callers can compare the symbol without a null
// test.
t_symbol *classNamespace(t_object *patcher)
{
    t_symbol *ns = object_attr_getsym(patcher, gensym("classnamespace"));
    return ns && ns->s_name[0] ? ns : gensym("box");
}

/* One acceptance test's last answer; it forgets its patcher as the patcher is freed. */
struct DropCache {
    t_object *patcher = nullptr;
    std::string text;
    long answer = 0;
};
DropCache g_snippetCache, g_urlCache;
// One watcher serves both caches. It and its class are made at the first store and kept from then
// on.
t_object *g_watch = nullptr;
t_class *g_watchClass = nullptr;

// Both caches may hold the same patcher, which is then attached only once.
bool stillWatched(t_object *patcher)
{
    return g_snippetCache.patcher == patcher || g_urlCache.patcher == patcher;
}

// The cache is emptied before stillWatched is asked, so only the other cache counts. Asked
// earlier, it would always find this one and the watcher would never be detached.
void clear(DropCache &cache)
{
    t_object *was = cache.patcher;
    cache = DropCache{};
    if (was && g_watch && !stillWatched(was))
        object_detach_byptr(g_watch, was);
}

// Compares sender with the cached pointers and drops every match. Without this a new patcher at
// the same address could be given the answer meant for the freed one.
t_zov_err watchNotify(t_object *, t_symbol *, t_symbol *msg, void *sender, void *)
{
    if (msg == gensym("free") || msg == gensym("willfree")) {
        for (DropCache *cache : {&g_snippetCache, &g_urlCache})
            if (cache->patcher == sender)
                *cache = DropCache{};
    }
    return ZOV_ERR_NONE;
}

void *watchNew(t_symbol *, long, t_atom *) { return object_alloc(g_watchClass); }

// The order matters. A different patcher is first let go through clear, while the cache still
// names it; then the new one is attached unless a cache already holds it; only then is it written
// into the cache. Writing it earlier would make stillWatched true and skip the attachment.
void store(DropCache &cache, t_object *patcher, const std::string &text, long answer)
{
    if (cache.patcher != patcher)
        clear(cache);
    if (!g_watch) {
        if (!g_watchClass) {
            g_watchClass = class_new("snippetdropwatch", asMethod(&watchNew), nullptr, sizeof(t_object), nullptr,
                                     ATOM_VARLIST, 0);
            class_addmethod(g_watchClass, asMethod(&watchNotify), "notify", ATOM_NOTCALLABLE, 0);
            class_register(gensym("nobox"), g_watchClass);
        }
        g_watch = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("snippetdropwatch"), 0, nullptr));
    }
    if (!stillWatched(patcher) && g_watch)
        object_attach_byptr_register(g_watch, patcher, gensym("nobox"));
    cache.patcher = patcher;
    cache.text = text;
    cache.answer = answer;
}

/* Whether a snippet of this type (null when absent) suits the patcher's name space. */
bool typeSuits(t_object *patcher, const char *type)
{
    t_symbol *ns = classNamespace(patcher);
    // In the two code-generation name spaces the type must match exactly, and a snippet without a
    // type is refused.
    if (ns == gensym("dsp.ulk"))
        return type && std::strcmp(type, "ulkaudio") == 0;
    if (ns == gensym("vor.ulk"))
        return type && std::strcmp(type, "ulkvorlen") == 0;
    // Elsewhere a snippet without a type suits, and so does any type that does not begin with
    // "ulk".
    return !type || std::strncmp(type, "ulk", 3) != 0;
}

// The same rule as typeSuits, applied to the database's metadata text instead of a dictionary.
// Null metadata is refused in the code-generation name spaces and accepted elsewhere. The two
// functions must be changed together, or a snippet dragged as a file and as a URL would be judged
// differently.
bool metaSuits(t_object *patcher, const char *meta)
{
    t_symbol *ns = classNamespace(patcher);
    if (ns == gensym("dsp.ulk"))
        return carriesType(meta, "ulkaudio", false);
    if (ns == gensym("vor.ulk"))
        return carriesType(meta, "ulkvorlen", false);
    return !meta || !carriesType(meta, "ulk", true);
}

// Takes the "url" value as a symbol or as a string object. found tells an empty URL from none at
// all, which the returned text alone cannot.
std::string urlOf(t_object *drag, long index, bool *found)
{
    *found = false;
    t_object *dragged = drag ? jdrag_getobject(drag, index) : nullptr;
    long argc = 0;
    t_atom *argv = nullptr;
    std::string url;
    if (dragged && object_attr_getvalueof(dragged, gensym("url"), &argc, &argv) == ZOV_ERR_NONE && argc > 0) {
        if (argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym) {
            url = argv[0].a_w.w_sym->s_name;
            *found = true;
        } else if (argv[0].a_type == ATOM_OBJECT && argv[0].a_w.w_obj &&
                   object_classname(argv[0].a_w.w_obj) == gensym("string")) {
            const char *text = string_getptr(reinterpret_cast<t_string *>(argv[0].a_w.w_obj));
            url = text ? text : "";
            *found = true;
        }
    }
    // argv starts as null, so this also covers a value of the wrong type and a call that gave no
    // array. The URL has been copied by now.
    if (argv)
        sysmem_freeptr(argv);
    // Cut to what copyUrl can write, so the text compared with the cache is the text the caller
    // receives.
    return url.substr(0, kUrlBytes - 1);
}

/* The file name of a "snippet:" URL, up to a tab or line end; empty when there is none. */
std::string snippetNameOf(const std::string &url)
{
    if (url.rfind("snippet:", 0) != 0)
        return {};
    // 8 is the length of "snippet:". From "snippet:abc", a tab and "more" this leaves "abc";
    // without a tab or line end the whole rest is the name.
    const std::string rest = url.substr(8);
    return rest.substr(0, rest.find_first_of("\t\n"));
}

// out may be null when the caller wants only the answer; otherwise it must hold kUrlBytes.
void copyUrl(char *out, const std::string &url)
{
    if (out)
        std::snprintf(out, kUrlBytes, "%s", url.c_str());
}

/* A snippet file named by a path, or by a name on the search path: its name and folder. */
bool findSnippetFile(const std::string &text, char *name, short *path)
{
    // name has room for MAX_PATH_CHARS with the terminator, so a longer text is refused rather
    // than cut to another file's name.
    if (text.size() >= MAX_PATH_CHARS)
        return false;
    // Any slash makes the text a path, which must lead to an existing file of the snippet type;
    // the search path is not tried for it.
    if (text.find('/') != std::string::npos) {
        t_fileinfo info{};
        return path_frompathname(text.c_str(), path, name) == 0 && path_fileinfo(name, *path, &info) == 0 &&
               info.type == kSnippetType;
    }
    // The search works on the caller's buffer, so the name is copied there first.
    std::snprintf(name, MAX_PATH_CHARS, "%s", text.c_str());
    uint32_t type = 0;
    const uint32_t types[] = {kSnippetType};
    return locatefile_extended(name, path, &type, types, 1) == 0;
}

// Finds the action by name in a fixed table and passes on its result; an unknown or null action
// gives -1. A new browser action needs a row here.
long runAction(t_symbol *action, t_dictionary *snippet)
{
    struct Row {
        const char *name;
        long (*run)(t_dictionary *);
    } const rows[] = {{"snippet_edit", &snippet_edit_frombrowser},
                      {"snippet_open", &snippet_open_frombrowser},
                      {"snippet_copy", &snippet_copy_frombrowser},
                      {"snippet_duplicate", &snippet_duplicate_frombrowser},
                      {"snippet_delete", &snippet_delete_frombrowser}};
    for (const Row &row : rows)
        if (action && std::strcmp(action->s_name, row.name) == 0)
            return row.run(snippet);
    return -1;
}

long getSnippetInfo(t_object *patcher, t_object *view, t_dictionary *info, long count, t_atom *boxes)
{
    return jpatcher_getsnippetinfo(patcher, view, info, count, boxes);
}

void renewSnippetInfo(t_object *patcher, t_dictionary *info) { jpatcher_getsnippetinfo(patcher, nullptr, info, 0, nullptr); }

/* The file browser's page hears of a snippet written to a file, with its database id. */
void snippetWritten(t_dictionary *info, const char *filename, short path)
{
    t_object *page = zov::app::zovReceiver(gensym("##virerorud_file##"));
    if (!page || !info)
        return;
    // The id is set on a clone, so the caller's dictionary keeps its own.
    t_dictionary *copy = dictionary_clone(info);
    if (!copy)
        return;
    // An id of 0 means the database has none for the file; the clone then keeps whatever id it
    // came with.
    if (const long id = snippet_file_to_dbid(filename, path)) {
        dictionary_deleteentry(copy, gensym("id"));
        dictionary_appendlong(copy, gensym("id"), id);
    }
    t_atom a[2];
    atom_setsym(&a[0], gensym("snippet_edited"));
    atom_setobj(&a[1], copy);
    object_method_typed(page, gensym("snippet_callback"), 2, a, nullptr);
    // The clone is freed right after the message, so the page can use it only during the call.
    object_free(copy);
}

} // namespace

void installSnippetServices()
{
    zov::patcher::PatcherSeams patcher = zov::patcher::patcherSeams();
    patcher.renewSnippetInfo = &renewSnippetInfo;
    patcher.snippetWritten = &snippetWritten;
    zov::patcher::setPatcherSeams(patcher);
    zov::editing::EditingSeams editing = zov::editing::editingSeams();
    editing.snippetFileSuits = &jpatcher_wantsdrag_snippet;
    // The editor's test passes no index or buffer, so it asks about the first dragged item and
    // drops the URL.
    editing.snippetUrlSuits = [](t_object *p, t_object *drag) { return jpatcher_wantsdrag_url(p, drag, 0, nullptr); };
    editing.dropSnippetFile = &jpatcher_snippet_drop;
    zov::editing::setEditingSeams(editing);
    zov::app::setSnippetAction(&runAction);
    zov::browserui::setSnippetStripSeams({&patcherview_savesnippetwithname, &snippet_showbrowserforid});
    zov::browser::SearchSeams seams{};
    seams.snippetExistsForObjectName = &snippet_exists_forobjectname;
    zov::browser::setSearchSeams(seams);
}

void registerSnippetClasses()
{
    // Nothing else names the suffix: without it snippet files would read as plain text.
    if (fileformat_suffixtotype(kSnippetSuffix) == 0)
        fileformat_add(gensym(kSnippetSuffix), gensym("zSnp"), 0, gensym("Zov snippet"), gensym("snippetfile"));
    // The patcher class must be registered before this runs; otherwise neither message is added.
    t_class *patcher = class_findbyname(gensym("nobox"), gensym("jpatcher"));
    if (!patcher)
        return;
    class_addmethod(patcher, asMethod(&getSnippetInfo), "getsnippetinfo", ATOM_NOTCALLABLE, 0);
    class_addmethod(patcher, asMethod(&jpatcher_drag_url), "drag_url", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::docs

using zov::docs::Located;

// Writes the changed name, tags, description and type into the snippet's file. A user's snippet is
// written in its own folder, and a read-only one as a new file in the user's folder. For example,
// a user's "Echo" renamed "Delay" is written as "Delay", or as the free name found for it, and
// then the "Echo" file is deleted. Answers 0 on success and -1 on failure.
long snippet_edit_frombrowser(t_dictionary *snippet)
{
    Located old;
    t_dictionary *patcher = old.read(snippet);
    if (!patcher)
        return -1;
    const bool own = !snippet_pathisreadonly(old.folder);
    const short target = own ? old.folder : zov::docs::makeUserSnippetFolder();
    if (!target)
        return -1;
    std::string filename = old.name;
    const std::string oldStem = zov::docs::withoutSuffix(old.name);
    // The user's copy of a factory snippet never replaces another of the user's snippets.
    bool needsFreeName = !own;
    std::string wanted = oldStem;
    if (t_dictionary *info = zov::docs::dictionaryEntry(patcher, "snippetinfo")) {
        // Stems are compared, not names, so a new name that gives the same file name does not
        // count as renaming.
        if (const char *name = zov::docs::textEntry(snippet, "name");
            name && zov::docs::snippetFileStem(name) != oldStem) {
            wanted = name;
            needsFreeName = true;
        }
        if (needsFreeName) {
            const std::string free = zov::docs::freeSnippetName(wanted, target);
            if (free.empty())
                return -1;
            // The browser's dictionary learns the name really used when the wanted one was taken.
            if (free != wanted && wanted != oldStem)
                zov::docs::putText(snippet, "name", free.c_str());
            if (wanted != oldStem || free != wanted)
                zov::docs::putText(info, "name", free.c_str());
            filename = zov::docs::snippetFileStem(free) + zov::docs::kSnippetSuffix;
        }
        // Tags and description are kept in two places in the file, and both must change together.
        for (const char *key : {"tags", "description"})
            if (const char *text = zov::docs::textEntry(snippet, key)) {
                zov::docs::putText(info, key, text);
                zov::docs::putText(patcher, key, text);
            }
        if (const char *type = zov::docs::textEntry(snippet, "type"))
            zov::docs::putText(info, "type", type);
    } else if (needsFreeName) {
        // Without a "snippetinfo" dictionary there is no name to change, so only the copy of a
        // read-only snippet needs a new file name.
        const std::string free = zov::docs::freeSnippetName(oldStem, target);
        if (free.empty())
            return -1;
        filename = zov::docs::snippetFileStem(free) + zov::docs::kSnippetSuffix;
    }
    // Written before the old file is deleted, so a failed write loses nothing. With an unchanged
    // name this overwrites the user's own file.
    if (dictionary_write(old.file, filename.c_str(), target) != ZOV_ERR_NONE)
        return -1;
    // Only the user's own file is renamed; a factory original stays where it is.
    if (own && filename != old.name) {
        path_deletefile(old.name, old.folder);
        zov::docs::forgetFile(old.folder, old.name);
    }
    // The file may be a new one, so the old id is replaced by that of the file just written.
    dictionary_deleteentry(snippet, gensym("id"));
    dictionary_appendlong(snippet, gensym("id"), zov::docs::addToFileDatabase(target, filename.c_str()));
    return 0;
}

long snippet_open_frombrowser(t_dictionary *snippet)
{
    Located found;
    if (!found.find(snippet))
        return -1;
    std::string name = found.name;
    short folder = found.folder;
    // A read-only snippet is not opened itself: it is copied to the user's folder under a free
    // name, and the copy is opened. The copy stays even if loading it then fails.
    if (snippet_pathisreadonly(folder)) {
        const short user = zov::docs::makeUserSnippetFolder();
        const std::string free = user ? zov::docs::freeSnippetName(zov::docs::withoutSuffix(name), user) : "";
        if (free.empty())
            return -1;
        const std::string copy = zov::docs::snippetFileStem(free) + zov::docs::kSnippetSuffix;
        if (path_copyfile(folder, name.c_str(), user, copy.c_str()) != 0)
            return -1;
        name = copy;
        folder = user;
    }
    t_object *loaded = static_cast<t_object *>(fileload_type(name.c_str(), folder, zov::docs::kSnippetType));
    if (!loaded)
        return -1;
    object_method(loaded, gensym("vis"));
    return 0;
}

long snippet_copy_frombrowser(t_dictionary *snippet)
{
    Located found;
    // The "patcher" entry is only checked for; the clipboard is given the whole file dictionary,
    // which found frees on return.
    if (!found.read(snippet))
        return -1;
    t_object *clipboard = static_cast<t_object *>(object_new_typed(gensym("nobox"), gensym("clipboard"), 0, nullptr));
    if (!clipboard)
        return -1;
    object_method(clipboard, gensym("fromdictionary"), found.file);
    object_free(clipboard);
    return 0;
}

long snippet_duplicate_frombrowser(t_dictionary *snippet)
{
    Located found;
    t_dictionary *patcher = found.read(snippet);
    t_dictionary *info = patcher ? zov::docs::dictionaryEntry(patcher, "snippetinfo") : nullptr;
    const char *name = info ? zov::docs::textEntry(info, "name") : nullptr;
    if (!name)
        return -1;
    // The prefix is not stacked: "Echo" becomes "Copy of Echo", and a copy of that keeps the name.
    const std::string copy = std::strncmp(name, "Copy of ", 8) == 0 ? std::string(name) : "Copy of " + std::string(name);
    // Changes only the dictionary in memory, since info lies inside found.file; the original file
    // keeps its name.
    zov::docs::putText(info, "name", copy.c_str());
    const long id = snippet_savetouserfolder(found.file, info);
    dictionary_deleteentry(snippet, gensym("id"));
    dictionary_appendlong(snippet, gensym("id"), id);
    return id ? 0 : -1;
}

long snippet_delete_frombrowser(t_dictionary *snippet)
{
    Located found;
    // Read-only snippets are refused before anything is touched.
    if (!found.find(snippet) || snippet_pathisreadonly(found.folder))
        return -1;
    path_deletefile(found.name, found.folder);
    zov::docs::forgetFile(found.folder, found.name);
    return 0;
}

long jpatcher_wantsdrag_snippet(t_object *patcher, t_object *drag)
{
    using namespace zov::docs;
    const char *item = drag ? jdrag_getitemstring(drag, 0, 0, 0) : nullptr;
    // With nothing to judge the cache is emptied too, which also detaches the watcher if no other
    // answer needs it.
    if (!patcher || !item || !*item) {
        clear(g_snippetCache);
        return 0;
    }
    const std::string text = std::string(item).substr(0, kItemBytes - 1);
    // The same question may come again and again during a drag; the cached answer saves finding
    // and reading the file each time.
    if (g_snippetCache.patcher == patcher && g_snippetCache.text == text)
        return g_snippetCache.answer;
    char name[MAX_PATH_CHARS];
    short path = 0;
    t_dictionary *file = nullptr;
    t_dictionary *info = nullptr;
    if (findSnippetFile(text, name, &path) && dictionary_read(name, path, &file) == ZOV_ERR_NONE && file)
        if (t_dictionary *inner = dictionaryEntry(file, "patcher"))
            info = dictionaryEntry(inner, "snippetinfo");
    // Failures are not cached, so the next call looks for the file again.
    if (!info) {
        if (file)
            object_free(file);
        clear(g_snippetCache);
        return 0;
    }
    // The type text belongs to file, so the answer is worked out before file is freed.
    const long answer = typeSuits(patcher, textEntry(info, "type")) ? 1 : 0;
    object_free(file);
    store(g_snippetCache, patcher, text, answer);
    return answer;
}

long jpatcher_wantsdrag_url(t_object *patcher, t_object *drag, long index, char *url)
{
    using namespace zov::docs;
    bool found = false;
    const std::string text = urlOf(drag, index, &found);
    if (!patcher || !found) {
        clear(g_urlCache);
        return 0;
    }
    if (g_urlCache.patcher == patcher && g_urlCache.text == text) {
        // The URL is copied out for a refused snippet as well, so callers must go by the answer
        // and not by a filled buffer.
        copyUrl(url, text);
        return g_urlCache.answer;
    }
    const std::string name = snippetNameOf(text);
    t_database *db = reinterpret_cast<t_database *>(zovdb_getdb());
    t_db_result *result = nullptr;
    // The name comes from the dragged text, so its quotes are doubled to stay inside the SQL
    // string: a"b is sent as a""b.
    const std::string sql = "SELECT _meta FROM _things WHERE _kind = 'snippetfile' AND _status = '' AND _filename = \"" +
                            zov::browser::doubled(name.c_str(), '"') + "\"";
    if (name.empty() || !db || db_query_direct(db, &result, sql.c_str()) != 0 || !result ||
        db_result_numrecords(result) <= 0) {
        if (result)
            object_free(result);
        clear(g_urlCache);
        return 0;
    }
    // The metadata is read from the result, so it is judged before the result is freed.
    const long answer = metaSuits(patcher, db_result_numfields(result) > 0 ? db_result_string(result, 0, 0) : nullptr);
    object_free(result);
    store(g_urlCache, patcher, text, answer);
    copyUrl(url, text);
    return answer;
}

void jpatcher_drag_url(t_object *patcher, t_object *drag, long index, t_object *view)
{
    char url[zov::docs::kUrlBytes] = {0};
    // Repeats the test, usually from the cache, because it also delivers the URL from which the
    // name is taken.
    if (!jpatcher_wantsdrag_url(patcher, drag, index, url))
        return;
    const std::string name = zov::docs::snippetNameOf(url);
    if (!name.empty())
        jpatcher_snippet_drop(patcher, drag, index, view, name.c_str());
}

void jpatcher_snippet_drop(t_object *patcher, t_object *drag, long, t_object *view, const char *name)
{
    if (!patcher || !name || !*name)
        return;
    double x = 0, y = 0;
    if (drag)
        jdrag_getlocation(drag, view, &x, &y);
    // Moves the paste point 10 up and to the left of the pointer: a drop at 100, 80 pastes at 90,
    // 70.
    x -= 10;
    y -= 10;
    // A name with a slash is already a path and needs no database; a bare name gets its folder
    // from there.
    if (std::strchr(name, '/')) {
        jpatcher_snippet_do_drop(patcher, view, name, x, y);
        return;
    }
    std::string file = name;
    if (file.find(zov::docs::kSnippetSuffix) == std::string::npos)
        file += zov::docs::kSnippetSuffix;
    t_database *db = reinterpret_cast<t_database *>(zovdb_getdb());
    t_db_result *result = nullptr;
    const std::string sql = "SELECT _path FROM _things WHERE _kind = 'snippetfile' AND _status = '' AND _filename = \"" +
                            zov::browser::doubled(file.c_str(), '"') + "\"";
    if (db && db_query_direct(db, &result, sql.c_str()) == 0 && result && db_result_numrecords(result) > 0 &&
        db_result_numfields(result) > 0)
        if (const char *folder = db_result_string(result, 0, 0))
            jpatcher_snippet_do_drop(patcher, view, (std::string(folder) + "/" + file).c_str(), x, y);
    if (result)
        object_free(result);
}

void jpatcher_snippet_do_drop(t_object *patcher, t_object *view, const char *path, double x, double y)
{
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    char name[MAX_PATH_CHARS];
    short folder = 0;
    // Everything that can fail is checked before the view is set, so the controller is never left
    // with it. The length test protects name, which holds MAX_PATH_CHARS.
    if (!controller || !path || std::strlen(path) >= MAX_PATH_CHARS || path_frompathname(path, &folder, name) != 0)
        return;
    // The view is lent to the controller for this paste only and taken back afterwards, so no
    // pointer to it stays behind.
    jpatchercontroller_setpatcherview(controller, view);
    jpatchercontroller_pastefileat(controller, name, folder, x, y);
    jpatchercontroller_setpatcherview(controller, nullptr);
}
