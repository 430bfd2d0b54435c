/*
 * Turns a snippet's name into a file name that is still free in a folder, writes snippet
 * dictionaries there, and finds saved snippets again with queries on the file database's _things
 * table. A save from a view collects boxes and the lines between them, then passes through
 * makeUserSnippetFolder, writeSnippetFile and addToFileDatabase, whose id goes back to the caller.
 * A lookup runs the other way: an id or name becomes an SQL condition, firstText reads one row,
 * and the row's folder and file name are resolved to a path id. Nothing is cached between calls,
 * so each answer reflects the disk and database at that moment.
 */
#include "docs/snippets/snippetfiles.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/zovobject.h"
#include "browser/filedatabase.h"
#include "browser/search.h"
#include "browser/snippetpaths.h"
#include "browserui/panel/unibrowser.h"
#include "docs/markup/layout.h"
#include "docs/snippets/snippetinfo.h"
#include "files/fileoperations.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/patcherview.h"
#include "view/patchercomponent.h"
#include "zov/boxaccessors.h"
#include "zov/database.h"
#include "zov/dictionaryfiles.h"
#include "zov/fileoperations.h"
#include "zov/patcher.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"

namespace zov::docs {

namespace {

/* A file name and its suffix fit 512 bytes with the terminator, and the file system's longest
   name: a longer one could not be written at all. */
constexpr std::size_t kStemBytes = std::min<std::size_t>(503, NAME_MAX - std::char_traits<char>::length(kSnippetSuffix));
// The trailing blank belongs to the prefix: untitledNumbered puts its counter straight after it,
// and "Untitled Snippet" without the blank does not match.
constexpr const char *kUntitled = "Untitled Snippet ";

std::string cut(const std::string &text, std::size_t limit)
{
    std::string out;
    appendCut(out, text.data(), text.size(), limit);
    return out;
}

// "." and ".." are refused as directory names. The test is meant for the stem, after "/" has
// become "-".
bool usableStem(const std::string &stem) { return !stem.empty() && stem != "." && stem != ".."; }

// Tests the file name the snippet would really get, so "a/b" counts as taken when "a-b.zovsnip"
// exists.
bool taken(const std::string &name, short folder) { return path_exists(folder, (snippetFileStem(name) + kSnippetSuffix).c_str()) != 0; }

/* The name's text before a last blank followed by nothing but digits, with the counter. */
std::string numbered(const std::string &name, long i)
{
    // "Kick 3" with counter 1 gives "Kick 1", while "Kick drum" keeps its last word and gives
    // "Kick drum 1". A name ending in a blank loses that blank, because nothing but digits follows
    // it.
    std::string text = name;
    const std::size_t blank = text.rfind(' ');
    if (blank != std::string::npos &&
        text.find_first_not_of("0123456789", blank + 1) == std::string::npos)
        text.erase(blank);
    const std::string suffix = " " + std::to_string(i);
    // The cut leaves room for the suffix first; cutting afterwards could drop the counter from a
    // long name, and the search for a free name would then repeat the same candidate.
    return cut(text, kStemBytes - suffix.size()) + suffix;
}

// Puts the counter after the prefix instead of at the end, replacing one already there: "Untitled
// Snippet 4 (from a)" with counter 2 becomes "Untitled Snippet 2 (from a)".
std::string untitledNumbered(const std::string &name, long i)
{
    std::size_t rest = std::strlen(kUntitled);
    while (rest < name.size() && (std::isdigit(static_cast<unsigned char>(name[rest])) ||
                                  std::isspace(static_cast<unsigned char>(name[rest]))))
        ++rest;
    // rest can lie beyond the name's end. The name "Untitled Snippet" has 16 characters, but its
    // first numbered candidate "Untitled Snippet 1" matches the 17-character prefix and leads
    // here; substr(17) would throw, so the remainder is taken as empty.
    return cut(kUntitled + std::to_string(i) + " " + (rest < name.size() ? name.substr(rest) : std::string()),
               kStemBytes);
}

t_database *fileDatabase() { return reinterpret_cast<t_database *>(zovdb_getdb()); }

/* The first row's first field of a statement, as text ("" for none or null). */
bool firstText(const std::string &sql, std::vector<std::string> *fields, long count)
{
    // False means no database, a failed query, no row, too few columns or a null field. In the
    // last case the fields are still appended, the null ones as "".
    t_database *db = fileDatabase();
    t_db_result *result = nullptr;
    if (!db || db_query_direct(db, &result, sql.c_str()) != 0 || !result || db_result_numrecords(result) <= 0 ||
        db_result_numfields(result) < count) {
        if (result)
            object_free(result);
        return false;
    }
    bool all = true;
    for (long i = 0; i < count; ++i) {
        const char *text = db_result_string(result, 0, i);
        all = all && text;
        fields->emplace_back(text ? text : "");
    }
    // The texts were copied into strings above, so the result can go before they are used.
    object_free(result);
    return all;
}

// The folder's path in the form zovdb_pathname_conform gives, for comparison with the _path
// column. The plain path stands in when conforming leaves the buffer empty, which is why
// conformed[0] is cleared beforehand.
std::string conformedFolder(short folder)
{
    char text[MAX_PATH_CHARS], conformed[MAX_PATH_CHARS];
    conformed[0] = '\0';
    if (!folder || path_topathname(folder, "", text) != 0)
        return {};
    zovdb_pathname_conform(text, conformed);
    return conformed[0] ? conformed : text;
}

} // namespace

// A "/" in the file name would be read as a folder separator, so callers pass names through here
// before they touch the disk.
std::string snippetFileStem(const std::string &name)
{
    std::string stem = name;
    for (char &c : stem)
        if (c == '/')
            c = '-';
    return stem;
}

// Tries the name itself, then counters from 1 upwards, until no file has the resulting name. With
// "Kick" and "Kick 1" on disk, "Kick" gives "Kick 2".
std::string freeSnippetName(const std::string &name, short folder)
{
    std::string candidate = cut(name, kStemBytes);
    if (!usableStem(snippetFileStem(candidate)))
        return {};
    // Each candidate is built from the original name, not from the previous candidate, so counters
    // do not pile up as in "Kick 1 2".
    for (long i = 1; taken(candidate, folder); ++i)
        candidate = candidate.rfind(kUntitled, 0) == 0 ? untitledNumbered(name, i) : numbered(name, i);
    return candidate;
}

// Looks for the existing folder first and creates folders only when that fails. Both spellings of
// the library folder are tried before a new "Library" is made. Without a user folder the answer is
// 0 and nothing is created.
short makeUserSnippetFolder()
{
    if (short existing = zov::browser::userSnippetFolder())
        return existing;
    short library = 0;
    const short home = path_userzovfolder();
    if (!home)
        return 0;
    // A first save makes the library as the collections' first write does: without it no
    // snippet could ever be saved.
    if ((path_getpath(home, "library", &library) != 0 && path_getpath(home, "Library", &library) != 0) || !library)
        if (path_createfolder(home, "Library", &library) != 0 || !library)
            return 0;
    short made = 0;
    return path_createfolder(library, "Snippets", &made) == 0 ? made : 0;
}

const char *textEntry(t_dictionary *d, const char *key)
{
    t_atom a{};
    if (!d || dictionary_getatom(d, gensym(key), &a) != ZOV_ERR_NONE)
        return nullptr;
    // A name may be stored as a symbol or as a string object; numbers and other kinds end in null.
    if (a.a_type == ATOM_SYMBOL)
        return a.a_w.w_sym ? a.a_w.w_sym->s_name : nullptr;
    const char *text = nullptr;
    if (dictionary_entryisstring(d, gensym(key)) && dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE)
        return text;
    return nullptr;
}

t_dictionary *dictionaryEntry(t_dictionary *d, const char *key)
{
    t_object *o = nullptr;
    if (d && dictionary_entryisdictionary(d, gensym(key)) && dictionary_getdictionary(d, gensym(key), &o) == ZOV_ERR_NONE)
        return reinterpret_cast<t_dictionary *>(o);
    return nullptr;
}

std::string fullPathOf(short folder, const char *filename)
{
    char full[MAX_PATH_CHARS];
    if (!folder || path_topathname(folder, filename, full) != 0)
        return {};
    return full;
}

// The row lookup also runs when the file has no full path or zovdb_addfile answers zero or less.
long addToFileDatabase(short folder, const char *filename)
{
    const std::string full = fullPathOf(folder, filename);
    const long id = full.empty() ? 0 : zovdb_addfile(full.c_str(), 0);
    // A database that takes no file may still hold the file's row (one kept by whatever
    // indexes the folder): that row is the snippet's id.
    return id > 0 ? id : snippet_file_to_dbid(filename, folder);
}

bool writeSnippetFile(t_dictionary *file, t_dictionary *info, short folder, std::string *filename)
{
    const char *name = textEntry(info, "name");
    if (!file || !folder || !name || !*name)
        return false;
    // The free name is worked out before the "name" entry is deleted, since name was read from
    // that entry.
    const std::string free = freeSnippetName(name, folder);
    if (free.empty())
        return false;
    // The final name goes into info before the write, so that the saved file carries the name it
    // was saved under. If the write then fails, info and *filename have already changed.
    dictionary_deleteentry(info, gensym("name"));
    dictionary_appendstring(info, gensym("name"), free.c_str());
    *filename = snippetFileStem(free) + kSnippetSuffix;
    return dictionary_write(file, filename->c_str(), folder) == ZOV_ERR_NONE;
}

} // namespace zov::docs

short snippet_getuserfolder(void) { return zov::browser::userSnippetFolder(); }

long snippet_pathisreadonly(short path) { return zov::browser::snippetFolderIsReadonly(path) ? 1 : 0; }

long snippet_verify_filename(const char *name, char *out, short folder)
{
    if (!out)
        return -1;
    out[0] = '\0';
    const std::string free = zov::docs::freeSnippetName(name ? name : "", folder);
    if (free.empty())
        return -1;
    const std::string stem = zov::docs::snippetFileStem(free);
    // The stem is at most 503 bytes, because freeSnippetName cuts to kStemBytes and swapping "/"
    // for "-" keeps the length; with its terminator it fits out's 512 bytes.
    std::memcpy(out, stem.c_str(), stem.size() + 1);
    return 0;
}

// Answers 0 both when nothing was written and when the file was written but the database has no id
// for it, so 0 alone does not prove that the save failed.
long snippet_savetouserfolder(t_dictionary *file, t_dictionary *info)
{
    const short folder = zov::docs::makeUserSnippetFolder();
    std::string filename;
    if (!folder || !zov::docs::writeSnippetFile(file, info, folder, &filename))
        return 0;
    return zov::docs::addToFileDatabase(folder, filename.c_str());
}

// Both outputs are cleared first, so they hold an empty name and folder 0 after any failure.
long snippet_locate(t_dictionary *snippet, char *name, short *folder)
{
    if (name)
        name[0] = '\0';
    if (folder)
        *folder = 0;
    if (!snippet)
        return -1;
    t_atom_long id = 0;
    std::string condition;
    const char *wanted = zov::docs::textEntry(snippet, "name");
    // A non-zero id decides alone: when no row matches it, the name is not tried. An id of 0
    // counts as absent and falls back to the name.
    if (dictionary_getlong(snippet, gensym("id"), &id) == ZOV_ERR_NONE && id != 0)
        condition = " AND _id IS " + std::to_string(id);
    else if (wanted)
        condition = " AND _name IS \"" + zov::browser::doubled(wanted, '"') + "\"";
    else
        return -1;
    std::vector<std::string> row;
    if (!zov::docs::firstText("SELECT _filename, _path FROM _things WHERE _kind IS 'snippetfile' AND _status IS ''" +
                                  condition,
                              &row, 2))
        return -1;
    const std::string full = row[1] + "/" + row[0];
    char found[MAX_PATH_CHARS];
    short path = 0;
    // The joined path must fit the path buffers, and the file name found must fit the caller's 512
    // bytes with its terminator, or strcpy below would overrun it.
    if (row[0].empty() || full.size() >= MAX_PATH_CHARS || path_frompathname(full.c_str(), &path, found) != 0 ||
        !path || std::strlen(found) >= 512)
        return -1;
    if (name)
        std::strcpy(name, found);
    if (folder)
        *folder = path;
    return 0;
}

// Matches folder and file name exactly against rows with an empty _status. The folder is conformed
// first so that its text can equal the stored _path.
long snippet_file_to_dbid(const char *filename, short folder)
{
    const std::string conformed = zov::docs::conformedFolder(folder);
    if (!filename || conformed.empty())
        return 0;
    std::vector<std::string> row;
    if (!zov::docs::firstText("SELECT _id FROM _things WHERE _kind = 'snippetfile' AND _status = '' AND _path = \"" +
                                  zov::browser::doubled(conformed.c_str(), '"') + "\" AND _filename = \"" +
                                  zov::browser::doubled(filename, '"') + "\"",
                              &row, 1))
        return 0;
    return std::strtol(row[0].c_str(), nullptr, 10);
}

// For "cycle~" this looks up the snippet "cycle~ Example". The temporary dictionary has no id, so
// snippet_locate goes by name.
long snippet_exists_forobjectname(const char *name)
{
    if (!name || !*name)
        return 0;
    t_dictionary *snippet = dictionary_new();
    dictionary_appendstring(snippet, gensym("name"), (std::string(name) + " Example").c_str());
    char found[MAX_PATH_CHARS];
    short folder = 0;
    const bool exists = snippet_locate(snippet, found, &folder) == 0 && folder;
    object_free(snippet);
    return exists ? 1 : 0;
}

void snippet_showbrowserforname(const char *filename)
{
    // The file browser can show the snippet through its page server, or, without one, from
    // its own page.
    if (!filename || (!zov::app::zovReceiver(gensym("##virerorud_file##")) &&
                      zov::browserui::unibrowser_state(gensym("file")).base.empty()))
        return;
    // For "Kick.zovsnip" the first argument is "#browse/false/kind/snippet/Kick.zovsnip"; the
    // second names the "file" browser.
    t_atom args[2];
    atom_setsym(&args[0], gensym((std::string("#browse/false/kind/snippet/") + filename).c_str()));
    atom_setsym(&args[1], gensym("file"));
    object_new_typed(gensym("nobox"), gensym("unibrowser"), 2, args);
}

void snippet_showbrowserforid(long id)
{
    std::vector<std::string> row;
    if (zov::docs::firstText("SELECT _filename FROM _things WHERE _id = " + std::to_string(id), &row, 1))
        snippet_showbrowserforname(row[0].c_str());
}

long patcherview_savesnippetwithname(t_object *view, const char *name, long, long *id)
{
    zov::view::PatcherComponent *canvas = view ? zov::view::canvasOf(view) : nullptr;
    if (!canvas || !name || !*name)
        return -1;
    t_object *patcher = canvas->patcher;
    long count = 0;
    t_atom *boxes = canvas->getSelectedBoxes().getSelectedObjects(count);
    // With nothing selected, the selection's array is released and the patcher's full list of
    // boxes takes its place.
    if (count <= 0) {
        sysmem_freeptr(boxes);
        boxes = nullptr;
        count = 0;
        jpatcher_getboxes(reinterpret_cast<t_jpatcher *>(patcher), &count, &boxes);
    }
    std::vector<t_object *> chosen;
    for (long i = 0; i < count; ++i)
        if (t_object *box = static_cast<t_object *>(atom_getobj(&boxes[i])))
            chosen.push_back(box);
    // A line is kept when both its boxes are saved; a line to a box left out would have an end
    // that the file does not contain.
    std::vector<t_object *> lines;
    for (t_object *line = jpatcher_get_firstline(patcher); line; line = jpatchline_get_nextline(line))
        if (std::find(chosen.begin(), chosen.end(), jpatchline_get_box1(line)) != chosen.end() &&
            std::find(chosen.begin(), chosen.end(), jpatchline_get_box2(line)) != chosen.end())
            lines.push_back(line);

    t_dictionary *file = dictionary_new();
    t_dictionary *inner = dictionary_new();
    t_dictionary *info = dictionary_new();
    // The name goes in before jpatcher_getsnippetinfo, which would otherwise write its default
    // name.
    dictionary_appendstring(info, gensym("name"), name);
    jpatcher_getsnippetinfo(patcher, view, info, count, boxes);
    jpatcher_appendboxestodictionary(reinterpret_cast<t_jpatcher *>(patcher), inner,
                                     static_cast<long>(chosen.size()), chosen.data());
    if (!lines.empty())
        jpatcher_appendlinestodictionary(reinterpret_cast<t_jpatcher *>(patcher), inner,
                                         static_cast<long>(lines.size()), lines.data());
    // info is nested in inner and inner in file, so freeing file at the end is the only release
    // here. info is still passed on by itself, because writeSnippetFile rewrites its name.
    dictionary_appenddictionary(inner, gensym("snippetinfo"), reinterpret_cast<t_object *>(info));
    dictionary_appenddictionary(file, gensym("patcher"), reinterpret_cast<t_object *>(inner));
    sysmem_freeptr(boxes);

    const short folder = zov::docs::makeUserSnippetFolder();
    std::string filename;
    const bool written = folder && zov::docs::writeSnippetFile(file, info, folder, &filename);
    if (written && id)
        *id = zov::docs::addToFileDatabase(folder, filename.c_str());
    object_free(file);
    return written ? 0 : -1;
}
