/* Template folders are the packages' "templates" folders, rebuilt at each menu enumeration,
   which lists their patchers (a table keeps each item's file) and watches each folder once.
   A template's name becomes a file name in the user's templates folder, so a name that is not
   exactly one file-name component ("", ".", "..", one holding '/', ':' or '\', or one too long
   with ".zovpat" added) is refused with an error line: it would write outside that folder. */

#include "patcher/templates.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "box/style.h"
#include "files/fileoperations.h"
#include "files/fsref.h"
#include "files/menuservices.h"
#include "files/pathtable.h"
#include "files/projectservices.h"
#include "files/typelist.h"
#include "kernel/console.h"
#include "kernel/hashtab.h"
#include "kernel/linklist.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributeattributes.h"
#include "object/objects.h"
#include "object/objectutilities.h"
#include "object/translationlookup.h"
#include "patcher/patcher.h"
#include "patcher/patcherrecord.h"
#include "files/dictionaryfiles.h"
#include "files/fileformats.h"

namespace {

// Lists, finds, applies and saves patcher templates. Listing and finding both ask templateFolders
// for the package folders afresh, so a folder added since the last call is seen. Applying reads
// the file into a dictionary, passes the entries of its "patcher" part through a callback that
// sets attributes, then takes over toolbar changes and styles. Saving goes the other way, from
// patcher to memory handle to a file in the library folder. The menu command remembered by
// templates_enumerate is shared with saving, so that a library folder created later can be
// watched. Default names live in memory, one per class namespace.
constexpr size_t kNameBytes = 2048;
constexpr size_t kFileNameLimit = 255; // one component on Linux file systems
constexpr uint32_t kFolderType = 'f' << 24 | 'o' << 16 | 'l' << 8 | 'd';
constexpr uint32_t kJsonType = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';

std::mutex g_lock; // guards the defaults, the command and the table
// Class namespace to template name. An empty symbol as the value means that no default is chosen.
std::map<t_symbol *, t_symbol *> g_defaults;
// The command of the latest enumeration, null before the first one.
t_symbol *g_command = nullptr;
t_hashtab *g_table = nullptr; // the files of the menu's items, made anew at each listing

/* Shown in template menus, so in the interface language. */
t_symbol *noneName() { return gensym_tr("<none>"); }

std::vector<short> templateFolders()
{
    std::vector<short> folders;
    if (t_linklist *list = packages_createsubpathlist("templates", 0)) {
        // The list holds path numbers stored as pointers, not addresses. The cast goes through a
        // pointer-wide integer because C++ does not allow one straight from a pointer to a short.
        // Zero entries are dropped.
        for (t_atom_long i = 0, n = linklist_getsize(list); i < n; ++i)
            if (auto path = static_cast<short>(reinterpret_cast<t_ptr_int>(linklist_getindex(list, i))))
                folders.push_back(path);
        object_free(list);
    }
    return folders;
}

// "lead" becomes "lead.zovpat", while "lead.zovpat" stays as it is, so callers may pass a name
// with or without the suffix. Null and "" both give ".zovpat", so a caller that must refuse empty
// names has to test for them itself.
std::string templateFileName(const char *name)
{
    std::string file = name ? name : "";
    if (file.find(".zovpat") == std::string::npos)
        file += ".zovpat";
    return file;
}

struct ApplyState {
    t_jpatcher *patcher;
};

// Four keys in a template go by another name among the patcher's attributes; other keys pass
// through unchanged. Symbols are unique per string, so comparing pointers compares the names.
t_symbol *renamed(t_symbol *key)
{
    static const std::pair<const char *, const char *> renames[] = {{"bgcolor", "locked_bgcolor"},
                                                                    {"default_fontname", "fontname"},
                                                                    {"default_fontface", "fontface"},
                                                                    {"default_fontsize", "fontsize"}};
    for (const auto &[from, to] : renames)
        if (key == gensym(from))
            return gensym(to);
    return key;
}

/* Makes a subfolder when missing; 0 on failure. */
short folderIn(short parent, const char *name, bool *made = nullptr)
{
    short found = 0;
    if (path_getpath(parent, name, &found) == 0 && found)
        return found;
    if (path_createfolder(parent, name, &found) != 0)
        return 0;
    if (made)
        *made = true;
    return found;
}

} // namespace

extern "C" {

void templates_enumerate(t_object *menu, t_symbol *command)
{
    const std::vector<short> folders = templateFolders();
    t_hashtab *table = nullptr;
    {
        // Covers just the shared command and table. The menu calls below run without the lock, on
        // the table pointer copied out here. With no folders to list, the previous table is kept.
        std::lock_guard<std::mutex> hold(g_lock);
        g_command = command;
        if (!folders.empty()) {
            zov::files::freeFileTable(g_table);
            g_table = hashtab_new(0);
        }
        table = g_table;
    }
    for (size_t i = 0; i < folders.size(); ++i) {
        jmenu_enumerate_path(menu, command, folders[i], i == 0 ? 3 : 11, nullptr, TYPELIST_PATCHERS, table, nullptr);
        if (!jcommand_iswatchingpath(command, folders[i]))
            jcommand_watchpath(command, folders[i], 0);
    }
}

void templates_getfilenames(long *count, t_symbol ***names)
{
    // Both outputs are cleared before any check, so each early return below leaves a valid empty
    // result.
    if (count)
        *count = 0;
    if (names)
        *names = nullptr;
    if (!count || !names)
        return;
    uint32_t types[TYPELIST_MAX];
    short typeCount = 0;
    typelist_make(types, TYPELIST_PATCHERS, &typeCount);
    std::vector<t_symbol *> found;
    for (short folder : templateFolders()) {
        t_folderstate *state = path_openfolder(folder);
        if (!state)
            continue;
        uint32_t type = 0;
        char name[kNameBytes];
        while (path_foldernextfile(state, &type, name, 0)) {
            if (type == kFolderType || !typelist_included(type, types, typeCount))
                continue;
            // Shortens the name in place, using the same type list that let the file through.
            fileformat_stripsuffix(name, types, typeCount);
            found.push_back(gensym(name));
        }
        path_closefolder(state);
    }
    if (found.empty())
        return;
    symbolarray_sort(static_cast<long>(found.size()), found.data());
    // Inserted after sorting so that it stays first whatever the other names are.
    found.insert(found.begin(), noneName());
    *names = reinterpret_cast<t_symbol **>(sysmem_newptr(sizeof(t_symbol *) * found.size()));
    if (!*names)
        return;
    std::copy(found.begin(), found.end(), *names);
    *count = static_cast<long>(found.size());
}

// Gives the empty symbol, not null, for a namespace without a default.
t_symbol *templates_getdefaultname(t_symbol *classnamespace)
{
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = g_defaults.find(classnamespace);
    return it == g_defaults.end() ? gensym("") : it->second;
}

void templates_setdefaultname(t_symbol *name, t_symbol *classnamespace)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_defaults[classnamespace] = !name || name == noneName() ? gensym("") : name;
}

// The caller's name buffer must hold kNameBytes characters. Folders are tried in list order and
// the first one holding the file wins. When no folder has it, name has already been overwritten
// but path is left alone.
long templates_find(t_symbol **templatename, char *name, short *path)
{
    if (!templatename || !*templatename || !name || !path)
        return -1;
    const std::string file = templateFileName((*templatename)->s_name);
    // The size test leaves room for the terminator: at most 2047 characters plus the zero fill the
    // 2048 bytes copied into name.
    if (!zov::files::isSingleComponent(file.c_str()) || file.size() >= kNameBytes)
        return -1;
    std::memcpy(name, file.c_str(), file.size() + 1);
    for (short folder : templateFolders()) {
        if (path_exists(folder, name)) {
            *path = folder;
            return 0;
        }
    }
    return -1;
}

// Runs once per entry of the template's "patcher" dictionary. Entries that the patcher would not
// save and that are not style attributes are skipped, so boxes, lines and other content in a
// template are not taken for settings. It returns 0 in either case.
long templates_applyattribute_cb(t_dictionary_entry *entry, void *state)
{
    auto *s = static_cast<ApplyState *>(state);
    t_symbol *key = dictionary_entry_getkey(entry);
    auto *patcher = reinterpret_cast<t_object *>(s->patcher);
    t_symbol *attr = renamed(key);
    // The patcher marks the attributes it writes itself "selfsave" rather than "save"; a
    // template holds both kinds.
    const bool saved = object_attr_get(patcher, attr) && (object_attr_attr_getlong(patcher, attr, gensym("save")) ||
                                                          object_attr_attr_getlong(patcher, attr, gensym("selfsave")));
    if (!saved && !object_attr_isstyleattr(patcher, attr))
        return 0;
    t_atom *values = nullptr;
    long count = 0;
    dictionary_entry_getvalues(entry, &count, &values);
    if (count > 0)
        object_attr_setvalueof(patcher, attr, count, values);
    // These two fields are written directly, after the attribute has been set, so this value is
    // the one that remains. Only an integer 2 turns them on: 2 gives 1, while 1, 0 or a float 2.0
    // gives 0.
    if (key == gensym("gridonopen") || key == gensym("gridsnaponopen")) {
        const bool on = count > 0 && values[0].a_type == ATOM_LONG && values[0].a_w.w_long == 2;
        (key == gensym("gridonopen") ? s->patcher->gridonopen : s->patcher->gridsnaponopen) = on ? 1 : 0;
    }
    return 0;
}

// Returns -1 when the template can't be found or read. A file without a "patcher" dictionary
// changes nothing and still returns 0.
long templates_applyattributes(t_jpatcher *patcher, t_symbol **templatename)
{
    char name[kNameBytes];
    short path = 0;
    if (!patcher || templates_find(templatename, name, &path) != 0)
        return -1;
    t_dictionary *d = nullptr;
    if (dictionary_read(name, path, &d) != 0 || !d)
        return -1;
    t_object *inner = nullptr;
    if (dictionary_getdictionary(d, gensym("patcher"), &inner) == 0 && inner) {
        // Part of d, so it is used only before d is freed and is not freed separately.
        auto *p = reinterpret_cast<t_dictionary *>(inner);
        ApplyState state{patcher};
        dictionary_funall(p, zov::asMethod(&templates_applyattribute_cb), &state);
        jpatcher_toolbarmods_fromdictionary(patcher, p);
        jpatcher_definestylesfromdictionary(patcher, p, nullptr);
    }
    object_free(d);
    return 0;
}

// Walks down to Packages/Zov/templates under the user folder, creating what is missing, and
// returns 0 as soon as one level fails. Either spelling of the first folder is accepted, because
// file systems that respect case treat them as two names; only if neither exists is "Packages"
// made.
short templates_getlibrarypath(void)
{
    const short user = path_systemzovfolder();
    if (!user)
        return 0;
    short packages = 0;
    if (path_getpath(user, "Packages", &packages) != 0 || !packages)
        if (path_getpath(user, "packages", &packages) != 0 || !packages)
            packages = folderIn(user, "Packages");
    const short zov = packages ? folderIn(packages, "Zov") : 0;
    bool made = false;
    const short templates = zov ? folderIn(zov, "templates", &made) : 0;
    // A folder made just now did not exist when the menu last set up its watches, so it is added
    // here. Before the first enumeration there is no command yet, and that enumeration will do it.
    if (templates && made) {
        std::lock_guard<std::mutex> hold(g_lock);
        if (g_command)
            jcommand_watchpath(g_command, templates, 0);
    }
    return templates;
}

long templates_savepatcher(t_jpatcher *patcher, t_symbol **templatename, long makedefault)
{
    if (!patcher || !templatename || !*templatename)
        return -1;
    const char *text = (*templatename)->s_name;
    const std::string file = templateFileName(text);
    // The raw text is tested as well as the file name, because the suffix hides bad names: ""
    // turns into ".zovpat" and "." into "..zovpat", both plain file names. The limit counts the
    // suffix, so a name without it may have 248 bytes, 248 + 7 = 255.
    if (!text[0] || !zov::files::isSingleComponent(file.c_str()) || file.size() > kFileNameLimit ||
        !zov::files::isSingleComponent(text)) {
        error("%s: can't save a template under this name", text);
        return -1;
    }
    // Comes after the name check, so a refused name creates no folders.
    const short folder = templates_getlibrarypath();
    if (!folder) {
        error("%s: can't create templates folder", text);
        return -1;
    }
    // The whole patcher is written to memory first; if that fails, no file has been created. From
    // here on each way out must free the handle.
    t_handle h = sysmem_newhandle(0);
    if (!h || jpatcher_savetohandle(patcher, h) != ZOV_ERR_NONE) {
        if (h)
            sysmem_freehandle(h);
        error("%s: can't save template", text);
        return -1;
    }
    t_filehandle fh = nullptr;
    short err = path_createsysfile(file.c_str(), folder, kJsonType, &fh);
    if (!err) {
        err = static_cast<short>(sysfile_writetextfile(fh, h, 1));
        // Closes the file after a failed write too; the write's error is kept in err and reported
        // below.
        sysfile_close(fh);
    }
    sysmem_freehandle(h);
    if (err) {
        error("%s: error %d saving template", text, static_cast<int>(err));
        return err;
    }
    // Reached only after a successful write, so a failed save never replaces the current default.
    if (makedefault)
        templates_setdefaultname(*templatename, patcher->classnamespace);
    return 0;
}

long templates_loaddefault(t_symbol *classnamespace)
{
    t_symbol *name = templates_getdefaultname(classnamespace);
    char file[kNameBytes];
    short path = 0;
    if (name && name->s_name[0])
        templates_find(&name, file, &path);
    return 0;
}

long templates_load(t_symbol *, short) { return 0; }

} // extern "C"
