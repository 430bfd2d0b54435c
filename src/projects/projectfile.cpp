/* The project dictionary: what a project file holds, written and read. A project file is
   outside data: every value is type-checked, names are one component, and paths it names
   only steer lookups. */

#include <cstdio>
#include <cstring>

#include "files/pathnames.h"
#include "files/relativepath.h"
#include "files/searchpath.h"
#include "kernel/atomarray.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "projects/projectinternal.h"
#include "time/deferred.h"

using namespace zov::projects;

namespace {

// Four-character codes packed with the first character in the highest byte, so "aaaa" is
// 0x61616161. project_deserialize accepts an "azvdtype" only when it equals one of these; a new
// code must be added here or it loads as 0.
constexpr uint32_t kDeviceCodes[] = {fourcc("aaaa"), fourcc("mmmm"), fourcc("iiii")};

// Stores 0 or 1 whatever number the file holds, so 7 becomes 1. When the key is absent or its
// value is not a number, the field keeps what it had, which lets callers set the default
// beforehand.
bool readFlag(t_dictionary *d, const char *key, char *field)
{
    t_atom a;
    if (dictionary_getatom(d, gensym(key), &a) != 0 || (a.a_type != ATOM_LONG && a.a_type != ATOM_FLOAT))
        return false;
    *field = atom_getlong(&a) != 0;
    return true;
}

// Same contract as readFlag but keeps the full value: on false, *out is untouched, so callers
// initialise it with the default they want.
bool readLong(t_dictionary *d, const char *key, t_atom_long *out)
{
    t_atom a;
    if (dictionary_getatom(d, gensym(key), &a) != 0 || (a.a_type != ATOM_LONG && a.a_type != ATOM_FLOAT))
        return false;
    *out = atom_getlong(&a);
    return true;
}

// The type test comes before the cast, so a number or string under the key gives null instead of a
// bogus dictionary pointer. The result still belongs to d and must not be freed by the caller.
t_dictionary *subDictionary(t_dictionary *d, const char *key)
{
    if (!dictionary_entryisdictionary(d, gensym(key)))
        return nullptr;
    t_object *o = nullptr;
    dictionary_getdictionary(d, gensym(key), &o);
    return reinterpret_cast<t_dictionary *>(o);
}

int64_t secondsOf(const t_datetime &date) { return systime_datetoseconds(&date); }

// Matches just these two spellings of the prefix; a mixed-case "Ost:/" is not recognised.
// appendPaths uses it to leave out the relative path for such folders.
bool onOstVolume(const char *path) { return !std::strncmp(path, "OST:/", 5) || !std::strncmp(path, "ost:/", 5); }

/* "bootpath" and, beside it, "projectrelativepath" of a folder. */
void appendPaths(t_project *x, t_dictionary *d, short folder)
{
    // The native name is the fallback when conforming fails or yields nothing, so a folder that
    // has a name still gets a "bootpath".
    char name[MAX_PATH_CHARS] = {}, boot[MAX_PATH_CHARS] = {};
    if (path_topathname(folder, "", name) != 0)
        return;
    if (path_nameconform(name, boot, PATH_STYLE_MAX, PATH_TYPE_DATABASE) != 0 || !*boot)
        std::snprintf(boot, sizeof boot, "%s", name);
    if (!*boot)
        return;
    dictionary_appendstring(d, gensym("bootpath"), boot);
    // The relative path is computed from the native name, not from the conformed one. It is left
    // out when the project has no folder yet, when the volume is excluded or when no relative form
    // exists; folderFromEntry then has just "bootpath" to go on.
    short own = project_getprojectfolder(x);
    char relative[MAX_PATH_CHARS] = {};
    if (own && !onOstVolume(boot) && path_torelativepath(own, name, relative) == 0)
        dictionary_appendstring(d, gensym("projectrelativepath"), relative);
}

/* A folder named by a project file: an absolute text that names an existing folder, else its
   text relative to the project folder (nothing is created). */
short folderFromEntry(t_project *x, t_dictionary *entry, const char *pathKey)
{
    // Tries the absolute text first and the project-relative text second, so a project moved
    // together with its folders can still find them. Returns 0 when neither names a folder. Both
    // conformed strings are allocated copies and are freed on each way out.
    short folder = 0;
    if (char *text = project_dictionary_getconformedstring(entry, gensym(pathKey))) {
        char file[MAX_PATH_CHARS] = {};
        // Only an absolute text names a folder here; a relative one is never taken from the
        // default folder.
        if (*text && !path_isrelativepath(text) && path_frompathname(text, &folder, file) == 0 && folder && !*file) {
            sysmem_freeptr(text);
            return folder;
        }
        // path_frompathname may have filled in a folder even though the text was rejected, for
        // instance because a file name was left over, so the id is cleared before the relative
        // attempt.
        folder = 0;
        sysmem_freeptr(text);
    }
    short own = project_getprojectfolder(x);
    if (char *relative = project_dictionary_getconformedstring(entry, gensym("projectrelativepath"))) {
        char file[MAX_PATH_CHARS] = {};
        if (own && path_fromrelativepath(own, relative, file, &folder, 0) != 0)
            folder = 0;
        // A leftover file part means the text did not resolve to a folder as a whole, so the
        // containing folder must not be taken in its place.
        if (*file)
            folder = 0;
        sysmem_freeptr(relative);
    }
    return folder;
}

bool isItemName(const char *name)
{
    // The empty string is refused first. "a/b" and ".." fail, "..." passes, and the longest
    // accepted name is 511 bytes.
    return *name && std::strcmp(name, ".") && std::strcmp(name, "..") && !std::strchr(name, '/') &&
           std::strlen(name) < 512;
}

t_dictionary *serializeMessage(t_project *x) { return project_serialize(x); }
void deserializeMessage(t_project *x, t_dictionary *d) { project_deserialize(x, d); }

} // namespace

namespace zov::projects {

// The two wrappers give the messages the project's own argument types. ATOM_NOTCALLABLE keeps them
// from being sent with ordinary atoms from a patcher, since "deserialize" expects a dictionary
// pointer.
void registerFileFormatMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&serializeMessage), "serialize", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&deserializeMessage), "deserialize", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::projects

extern "C" {

// Returns a new block that the caller releases with sysmem_freeptr, or null when the key is
// missing, holds something other than text, or memory runs out. An empty text gives an empty
// string, not null, so callers test both.
char *project_dictionary_getconformedstring(t_dictionary *d, t_symbol *key)
{
    if (!d || !key)
        return nullptr;
    t_atom a;
    const char *text = nullptr;
    // Text can be stored as a string object or as a symbol atom, and both forms are accepted.
    if (dictionary_entryisstring(d, key)) {
        if (dictionary_getstring(d, key, &text) != 0)
            return nullptr;
    } else if (dictionary_getatom(d, key, &a) == 0 && a.a_type == ATOM_SYMBOL) {
        text = atom_getsym(&a)->s_name;
    } else {
        return nullptr;
    }
    // Conforming works in place, so it runs on a local copy and the dictionary's own text stays as
    // it was. Text longer than the buffer is cut to MAX_PATH_CHARS - 1 bytes.
    char buffer[MAX_PATH_CHARS] = {};
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    locatefile_conformname(buffer);
    std::size_t n = std::strlen(buffer) + 1;
    auto *copy = static_cast<char *>(sysmem_newptr(static_cast<t_ptr_uint>(n)));
    if (copy)
        std::memcpy(copy, buffer, n);
    return copy;
}

t_symbol *project_dictionary_getconformedsym(t_dictionary *d, t_symbol *key)
{
    char *text = project_dictionary_getconformedstring(d, key);
    if (!text)
        return nullptr;
    // gensym interns the text, so the temporary copy can be released straight after and the result
    // compared by pointer, as project_deserialize does with the name.
    t_symbol *s = gensym(text);
    sysmem_freeptr(text);
    return s;
}

// Builds category -> item name -> entry. Each finished dictionary is handed to its parent by
// dictionary_appenddictionary and is not freed here; the caller owns the outermost one.
t_dictionary *project_serialize_contents(t_project *x, long devicemode)
{
    t_dictionary *contents = dictionary_new();
    for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c) {
        const long n = static_cast<long>(linklist_getsize(x->items[c]));
        // A category with no items gets no key, but one whose items are all skipped below is still
        // written as an empty dictionary.
        if (!n)
            continue;
        t_dictionary *category = dictionary_new();
        for (long i = 0; i < n; ++i) {
            auto *item = static_cast<t_dataspec *>(linklist_getindex(x->items[c], i));
            // Items not marked explicit and items in the memory folder stay out of the file. With
            // devicemode set, top-level items are left out too; project_serialize passes 0 and so
            // keeps them.
            if (!item->isexplicit || item->folder == PROJECT_MEMORY_FOLDER || (devicemode && item->toplevel))
                continue;
            t_dictionary *entry = dictionary_new();
            dictionary_appendsym(entry, gensym("kind"), item->kind);
            if (item->local)
                dictionary_appendlong(entry, gensym("local"), 1);
            if (item->toplevel)
                dictionary_appendlong(entry, gensym("toplevel"), 1);
            // "singleton" is written just for an item with a folder of its own; on loading, its
            // paths become the folder passed to createDataspecFound.
            if (item->folder) {
                t_dictionary *singleton = dictionary_new();
                appendPaths(x, singleton, item->folder);
                dictionary_appenddictionary(entry, gensym("singleton"), &singleton->ob);
            }
            dictionary_appenddictionary(category, item->name, &entry->ob);
        }
        dictionary_appenddictionary(contents, project_getcategory(c)->name, &category->ob);
    }
    return contents;
}

t_dictionary *project_serialize_searchpath(t_project *x)
{
    t_dictionary *d = dictionary_new();
    long written = 0;
    const long n = static_cast<long>(linklist_getsize(x->searchpath));
    for (long i = 0; i < n; ++i) {
        auto *e = static_cast<t_projectsearchentry *>(linklist_getindex(x->searchpath, i));
        // The project's own entry is not saved, because project_deserialize puts it back with
        // project_searchpath_addself. Entries without a resolved folder have no path to write.
        if (e->self || !e->folder || e->path == gensym("<none>"))
            continue;
        t_dictionary *entry = dictionary_new();
        appendPaths(x, entry, e->folder);
        dictionary_appendsym(entry, gensym("label"), e->label ? e->label : gensym(""));
        dictionary_appendlong(entry, gensym("recursive"), e->recursive ? 1 : 0);
        dictionary_appendlong(entry, gensym("enabled"), e->enabled ? 1 : 0);
        char key[32];
        // The counter moves only for entries actually written, so keys have no gaps: of three
        // entries with the middle one skipped, the others become "0" and "1".
        std::snprintf(key, sizeof key, "%ld", written++);
        dictionary_appenddictionary(d, gensym(key), &entry->ob);
    }
    return d;
}

// Not a pure read: with a window open, x->viewrect is refreshed from its view before being
// written. The caller owns the returned dictionary. Most keys have a matching read in
// project_deserialize, so a change to a key or its type has to be made on both sides.
t_dictionary *project_serialize(t_project *x)
{
    if (!x)
        return nullptr;
    t_dictionary *d = dictionary_new();
    if (!d)
        return nullptr;
    // A device project is saved without a name, and project_deserialize makes no name comparison
    // for one.
    if (!project_is_device(x))
        dictionary_appendsym(d, gensym("name"), x->name);
    dictionary_appendlong(d, gensym("version"), 1);
    dictionary_appendlong(d, gensym("creationdate"), secondsOf(x->creationdate));
    dictionary_appendlong(d, gensym("modificationdate"), secondsOf(x->modificationdate));
    // Without a window, a first view or a complete four-number rect, the last stored rectangle is
    // written. Live coordinates are cut toward zero, so 10.7 becomes 10 and -10.7 becomes -10.
    if (x->window) {
        t_object *view = nullptr;
        if (object_obex_lookup(x->window, gensym("firstview"), &view) == 0 && view) {
            double r[4] = {};
            if (object_attr_getdouble_array(view, gensym("rect"), 4, r) == 4)
                for (int i = 0; i < 4; ++i)
                    x->viewrect[i] = static_cast<double>(static_cast<long>(r[i]));
        }
    }
    t_atom rect[4];
    for (int i = 0; i < 4; ++i)
        atom_setfloat(rect + i, x->viewrect[i]);
    dictionary_appendatoms(d, gensym("viewrect"), 4, rect);
    dictionary_appendlong(d, gensym("autoorganize"), x->autoorganize);
    dictionary_appendlong(d, gensym("hideprojectwindow"), x->hideprojectwindow);
    dictionary_appendlong(d, gensym("showdependencies"), x->showdependencies);
    dictionary_appendlong(d, gensym("autolocalize"), x->autolocalize);
    if (x->browsertext && *x->browsertext->s_name)
        dictionary_appendsym(d, gensym("browsertext"), x->browsertext);
    dictionary_appenddictionary(d, gensym("contents"), &project_serialize_contents(x, 0)->ob);
    dictionary_appenddictionary(d, gensym("layout"), &dictionary_new()->ob);
    dictionary_appenddictionary(d, gensym("searchpath"), &project_serialize_searchpath(x)->ob);
    dictionary_appendlong(d, gensym("detailsvisible"), x->detailsvisible);
    dictionary_appendlong(d, gensym("azvdtype"), static_cast<t_atom_long>(static_cast<int32_t>(x->azvdtype)));
    dictionary_appendlong(d, gensym("readonly"), x->readonly);
    dictionary_appendlong(d, gensym("devpathtype"), x->devpathtype);
    dictionary_appendsym(d, gensym("devpath"), x->devpath ? x->devpath : gensym("."));
    std::string cover;
    // The encoder is a seam that may be null, so it is tested before the call. The key is left out
    // when there is no image, no encoder or no result.
    if (x->coverimage && coverImageSeams().toBase64 && coverImageSeams().toBase64(x->coverimage, &cover) &&
        !cover.empty())
        dictionary_appendstring(d, gensym("coverimage"), cover.c_str());
    return d;
}

// A null d is accepted, as subDictionary returns null when the section is absent. Entries that are
// not dictionaries or whose folder cannot be found are passed over without stopping the rest.
void project_deserialize_searchpath(t_project *x, t_dictionary *d)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &count, &keys) != 0)
        return;
    for (long i = 0; i < count; ++i) {
        t_dictionary *entry = subDictionary(d, keys[i]->s_name);
        if (!entry)
            continue;
        // "path" takes precedence when an entry has it; project_serialize_searchpath writes
        // "bootpath".
        const char *pathKey = dictionary_hasentry(entry, gensym("path")) ? "path" : "bootpath";
        short folder = folderFromEntry(x, entry, pathKey);
        if (!folder)
            continue;
        char name[MAX_PATH_CHARS] = {};
        if (path_topathname(folder, "", name) != 0)
            continue;
        // Both start at 0, so an entry lacking these keys is added as non-recursive and disabled.
        t_atom_long recursive = 0, enabled = 0;
        readLong(entry, "recursive", &recursive);
        readLong(entry, "enabled", &enabled);
        t_symbol *label = nullptr;
        t_atom a;
        if (dictionary_getatom(entry, gensym("label"), &a) == 0 && a.a_type == ATOM_SYMBOL)
            label = atom_getsym(&a);
        project_searchpath_doadd(x, gensym(name), recursive != 0, -1, enabled != 0, label ? label : gensym(""));
    }
    dictionary_freekeys(d, count, keys);
}

// Rebuilds the items from the file. The category key is used for the warning alone and is not
// passed to createDataspecFound, so items under an unknown category are still loaded.
void project_deserialize_contents(t_project *x, t_dictionary *d)
{
    long count = 0;
    t_symbol **keys = nullptr;
    if (!d || dictionary_getkeys_ordered(d, &count, &keys) != 0)
        return;
    for (long k = 0; k < count; ++k) {
        t_dictionary *category = subDictionary(d, keys[k]->s_name);
        if (!category)
            continue;
        bool known = false;
        for (long c = 0; c < PROJECT_NUM_CATEGORIES; ++c)
            known = known || lowerCase(keys[k]->s_name) == project_getcategory(c)->name->s_name;
        if (!known)
            object_warn(&x->ob, "invalid category %s in project %s", keys[k]->s_name, x->name->s_name);
        long itemCount = 0;
        t_symbol **names = nullptr;
        if (dictionary_getkeys_ordered(category, &itemCount, &names) != 0)
            continue;
        for (long i = 0; i < itemCount; ++i) {
            t_dictionary *entry = subDictionary(category, names[i]->s_name);
            if (!entry)
                continue;
            char conformed[MAX_PATH_CHARS] = {};
            // The name is conformed before it is checked, so isItemName judges the text that will
            // really be used and not the raw key.
            std::snprintf(conformed, sizeof conformed, "%s", names[i]->s_name);
            locatefile_conformname(conformed);
            if (!isItemName(conformed)) {
                object_warn(&x->ob, "invalid item name %s in project %s", conformed, x->name->s_name);
                continue;
            }
            t_symbol *name = gensym(conformed);
            char local = 0, toplevel = 0;
            readFlag(entry, "local", &local);
            readFlag(entry, "toplevel", &toplevel);
            t_symbol *kind = nullptr;
            t_atom a;
            if (dictionary_getatom(entry, gensym("kind"), &a) == 0 && a.a_type == ATOM_SYMBOL)
                kind = atom_getsym(&a);
            short folder = 0;
            if (t_dictionary *singleton = subDictionary(entry, "singleton"))
                folder = folderFromEntry(x, singleton, "bootpath");
            t_dataspec *existing = nullptr;
            // A name the project already holds is not added twice. If that item is present on
            // disk, the entry just updates its flags, ignoring the entry's kind and folder; if it
            // is marked missing, it is deleted and made anew from this entry.
            if (!project_itemname_is_unique(x, name->s_name, &existing) && existing) {
                if (!existing->missing) {
                    // Without this mark project_serialize_contents would skip the item at the next
                    // save, although the file lists it.
                    existing->isexplicit = 1;
                    existing->local = local;
                    existing->toplevel = toplevel;
                    continue;
                }
                project_delete_dataspec(x, existing, 1);
            }
            // createDataspecFound reports here where it found the file, and addDataspecFound
            // starts the watcher there without a second lookup; 0 makes it look the item up.
            short found = 0;
            t_dataspec *item = createDataspecFound(x, name, kind, 1, local, toplevel, folder, &found);
            if (!item)
                continue;
            if (addDataspecFound(x, item, found) != 0) {
                error("project: error adding dataspec for %s (invalid data type)", name->s_name);
                sysmem_freeptr(item);
                continue;
            }
            project_add_dependencies_forspec(x, item);
            // Opening is put off until after the load. The deferred call carries the name, not the
            // item pointer, and looks it up again when it runs, so an item deleted in between is
            // simply not opened.
            if (item->toplevel && project_spec_ispatcher(item) && !x->noautostart)
                defer_low(x, zov::asMethod(+[](t_project *p, t_symbol *s) {
                              t_dataspec *found = nullptr;
                              if (!project_itemname_is_unique(p, s->s_name, &found) && found)
                                  project_open_dataspec(p, found);
                          }),
                          item->name, 0, nullptr);
        }
        dictionary_freekeys(category, itemCount, names);
    }
    dictionary_freekeys(d, count, keys);
}

// The name is checked before any field is changed, so a mismatch leaves the project as it was.
// After that a malformed value falls back or is ignored, and loading goes on.
void project_deserialize(t_project *x, t_dictionary *d)
{
    if (!x || !d)
        return;
    if (project_is_device(x)) {
        t_object *name = nullptr;
        if (!x->owner || object_obex_lookup(x->owner, gensym("##devicename##"), &name) != 0 || !name)
            post("bad name");
    } else if (dictionary_hasentry(d, gensym("name"))) {
        // Symbols are interned, so comparing pointers compares texts. A "name" that is not text
        // gives null and counts as wrong for a named project, whereas a file without the key skips
        // the test.
        t_symbol *name = project_dictionary_getconformedsym(d, gensym("name"));
        if (name != x->name) {
            object_error(&x->ob, "wrong name");
            return;
        }
    }
    if (!x->name || !*x->name->s_name)
        warn("project has invalid name (project_deserialize()): what went wrong?");
    // project_serialize writes version 1. A file marked 2 or higher draws a warning but is still
    // read.
    t_atom_long version = 0;
    if (readLong(d, "version", &version) && version >= 2)
        object_warn(&x->ob, "project %s created with a newer version of Zov", x->name ? x->name->s_name : "");
    t_atom_long seconds = 0;
    if (readLong(d, "creationdate", &seconds))
        systime_secondstodate(seconds, &x->creationdate);
    if (readLong(d, "modificationdate", &seconds))
        systime_secondstodate(seconds, &x->modificationdate);
    long rectCount = 0;
    t_atom *rect = nullptr;
    if (dictionary_getatoms(d, gensym("viewrect"), &rectCount, &rect) == 0 && rectCount == 4) {
        // All four atoms are checked before the first is stored, so a bad rectangle never leaves
        // viewrect half replaced.
        bool numbers = true;
        for (long i = 0; i < 4; ++i)
            numbers = numbers && (rect[i].a_type == ATOM_LONG || rect[i].a_type == ATOM_FLOAT);
        if (numbers)
            for (long i = 0; i < 4; ++i)
                x->viewrect[i] = atom_getfloat(rect + i);
    }
    readFlag(d, "preferlocal", &x->preferlocal);
    readFlag(d, "hideprojectwindow", &x->hideprojectwindow);
    readFlag(d, "showdependencies", &x->showdependencies);
    readFlag(d, "autolocalize", &x->autolocalize);
    readFlag(d, "detailsvisible", &x->detailsvisible);
    t_atom a;
    // Unlike the flags above, this is reset to the empty symbol when the key is absent, matching
    // project_serialize, which omits an empty text.
    x->browsertext = dictionary_getatom(d, gensym("browsertext"), &a) == 0 && a.a_type == ATOM_SYMBOL
                         ? atom_getsym(&a)
                         : gensym("");
    t_atom_long code = 0;
    // Cleared first, so a missing or unknown code leaves 0 and not the previous type.
    x->azvdtype = 0;
    if (readLong(d, "azvdtype", &code))
        for (uint32_t known : kDeviceCodes)
            if (static_cast<uint32_t>(code) == known)
                x->azvdtype = known;
    // A file that does not say otherwise makes the project read-only, so the default is set before
    // readFlag, which leaves it alone on failure.
    x->readonly = 1;
    readFlag(d, "readonly", &x->readonly);
    t_atom_long type = 0;
    readLong(d, "devpathtype", &type);
    t_symbol *devpath = gensym(".");
    if (dictionary_getatom(d, gensym("devpath"), &a) == 0 && a.a_type == ATOM_SYMBOL)
        devpath = atom_getsym(&a);
    project_set_devpathtype(x, type);
    project_set_devpath(x, devpath);
    const char *cover = nullptr;
    if (dictionary_getstring(d, gensym("coverimage"), &cover) == 0 && cover && *cover && coverImageSeams().fromBase64)
        if (t_object *image = coverImageSeams().fromBase64(cover, static_cast<unsigned long>(std::strlen(cover))))
            setCoverImage(x, image);
    if (!project_is_device(x)) {
        object_attr_setdisabled(&x->ob, gensym("devpathtype"), 1);
        object_attr_setdisabled(&x->ob, gensym("devpath"), 1);
    }
    x->folder = project_is_device(x) ? x->folder : project_getprojectfolder(x);
    char autoorganize = 0;
    // Organising is set up only when the file holds the key; otherwise the current setting stays
    // in force.
    if (readFlag(d, "autoorganize", &autoorganize)) {
        x->autoorganize = autoorganize;
        project_organize_setup(x, 0);
    }
    // The order matters: old entries go first, the file's entries are added, the project's own
    // entry follows, and the rebuild puts the result into effect. Contents come last because
    // creating items locates their files. With no "searchpath" section, the project's own entry is
    // still added.
    linklist_clear(x->searchpath);
    project_deserialize_searchpath(x, subDictionary(d, "searchpath"));
    project_searchpath_addself(x);
    project_searchpath_rebuild(x);
    project_deserialize_contents(x, subDictionary(d, "contents"));
}

} // extern "C"
