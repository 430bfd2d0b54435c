/*
 * Fetches a directory of lessons through a transfer object, turns its records into catalogue
 * lessons and installs a lesson's package on request. Control runs through callbacks: a directory
 * read ends in lessonbrowser_addremotelessons, which looks for the covers, and a download ends in
 * lessonbrowser_unzip, which turns the record into an installed lesson. The transfer object and
 * the cache path are shared by these functions, so lessonbrowser_readremotedirectory has to run
 * before a download can start. Replies carry a bare lesson pointer, which the completions look up
 * among the live objects before they use it.
 */
#include "docs/lessons/remotelessons.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "docs/lessons/lessoncatalogue.h"
#include "data/jsonreader.h"
#include "files/projectservices.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "zov/atomaccessors.h"
#include "zov/cachefolder.h"
#include "zov/classes.h"
#include "zov/console.h"
#include "zov/dictionary.h"
#include "zov/dictionaryfiles.h"
#include "zov/notify.h"
#include "zov/pathnames.h"
#include "zov/pathtable.h"
#include "zov/searchpath.h"

namespace {

namespace fs = std::filesystem;

// Made on the first directory read and reused until forgetRemote frees it; while it is null,
// request does nothing.
t_object *g_http = nullptr;
// Kept without a trailing slash, as names are joined to it with "/"; while it is empty nothing is
// downloaded or unpacked.
std::string g_cachePath;
long g_unpacks = 0;

t_symbol *sym(const char *s) { return gensym(s); }

/* The base URL set by "setremotelessonurl": none (nothing is requested) unless it is a secure
   or a local address. */
const char *baseUrl()
{
    // The setting is a symbol hung on another symbol's s_thing, so the returned text belongs to
    // that symbol and callers do not free it.
    auto *bound = reinterpret_cast<t_symbol *>(sym("##remotelessonurl##")->s_thing);
    if (!bound || !bound->s_name)
        return nullptr;
    const char *u = bound->s_name;
    return std::strncmp(u, "https://", 8) == 0 || std::strncmp(u, "file://", 7) == 0 ? u : nullptr;
}

bool remoteDisabled()
{
    auto *bound = reinterpret_cast<t_symbol *>(sym("##remotelessonurl##")->s_thing);
    return bound == sym("disabled");
}

/* A directory's id becomes a folder name: it must be one name. */
bool safeId(t_symbol *id)
{
    if (!id || !id->s_name[0])
        return false;
    // The id names both the folder under "Packages" and the lesson file in it, so a dot name or a
    // separator would point elsewhere: "intro" passes, "../intro" does not.
    const std::string s = id->s_name;
    return s != "." && s != ".." && s.find('/') == std::string::npos && s.find('\\') == std::string::npos;
}

std::string slashPath(short path)
{
    char native[MAX_PATH_CHARS], conformed[MAX_PATH_CHARS];
    if (path_topathname(path, "", native) != 0 ||
        path_nameconform(native, conformed, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return {};
    std::string s = conformed;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

void announce(t_lesson *x) { object_notify(lesson_getheadmaster(), sym("lesson_status_changed"), x); }

/* Sends a request; the dictionary is freed right after (the transfer object copies it). */
void request(const std::string &url, const std::string *out, zovurl_completion done, void *context)
{
    if (!g_http)
        return;
    t_dictionary *d = dictionary_new();
    dictionary_appendsym(d, sym("http_method"), sym("get"));
    dictionary_appendstring(d, sym("url"), url.c_str());
    if (out)
        dictionary_appendstring(d, sym("filename_out"), out->c_str());
    object_method(g_http, sym("set_dictionary"), d, reinterpret_cast<void *>(done), context);
    object_free(d);
}

bool statusOf(t_dictionary *reply, t_atom_long &status)
{
    return reply && dictionary_hasentry(reply, sym("status")) &&
           dictionary_getlong(reply, sym("status"), &status) == ZOV_ERR_NONE;
}

/* A remote record still in the catalogue (a reply may come after its lesson went). */
bool liveRemote(void *lesson)
{
    // The order matters: the pointer may be stale, so it is looked up among the live objects
    // before its remote field is read.
    return lesson && zov::live_object_contains(lesson) && static_cast<t_lesson *>(lesson)->remote;
}

// The empty symbol stands for each failure: no metadata dictionary, no id, or an id that is not a
// symbol.
t_symbol *metadataId(t_dictionary *element)
{
    t_object *meta = nullptr;
    t_atom a;
    if (!dictionary_entryisdictionary(element, sym("metadata")) ||
        dictionary_getdictionary(element, sym("metadata"), &meta) != ZOV_ERR_NONE || !meta ||
        dictionary_getatom(reinterpret_cast<t_dictionary *>(meta), sym("id"), &a) != ZOV_ERR_NONE)
        return sym("");
    return atom_gettype(&a) == ATOM_SYMBOL ? atom_getsym(&a) : sym("");
}

/* The ids of the catalogue's lessons (a lesson without one has the empty id). */
std::set<t_symbol *> catalogueIds()
{
    std::set<t_symbol *> ids;
    t_linklist *lessons = zov::docs::catalogueLessons();
    for (t_atom_long i = 0, n = lessons ? linklist_getsize(lessons) : 0; i < n; ++i) {
        auto *x = static_cast<t_lesson *>(linklist_getindex(lessons, i));
        ids.insert(x->id ? x->id : sym(""));
    }
    return ids;
}

/* The record's locations make names inside the cache folder, or the record is dropped. */
bool safeLocations(const t_lesson *x)
{
    // An empty location is allowed, since a record may come without a cover or an archive; only
    // one that is filled in and gives no usable name fails.
    for (const std::string *location : {x->remoteurl, x->coverurl})
        if (location && !location->empty() && zov::docs::remoteLocalName(*location).empty())
            return false;
    return true;
}

} // namespace

namespace zov::docs {

std::string remoteLocalName(const std::string &location)
{
    // Cuts the first segment: "covers/a/b.png" gives "a/b.png", "b.png" stays whole, and
    // "covers//b.png" gives "/b.png", refused below.
    const size_t slash = location.find('/');
    const std::string name = slash == std::string::npos ? location : location.substr(slash + 1);
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos)
        return {};
    size_t start = 0;
    // The bound includes the end of the name so that a trailing slash is seen: for "a/" the second
    // pass starts at 2, the size, finds an empty segment and refuses the name.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string segment = name.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..")
            return {};
        start = end + 1;
    }
    return name;
}

const std::string &remoteCachePath() { return g_cachePath; }

void forgetRemote()
{
    if (g_http)
        object_free(g_http);
    g_http = nullptr;
    g_cachePath.clear();
}

} // namespace zov::docs

extern "C" {

void lessonbrowser_initremote(void) { g_cachePath = slashPath(zovcache_getpath()); }

void lessonbrowser_readremotedirectory(void)
{
    if (remoteDisabled())
        return;
    const char *base = baseUrl();
    if (!base)
        return;
    lessonbrowser_initremote();
    if (!g_http) {
        t_atom one;
        atom_setlong(&one, 1);
        g_http = static_cast<t_object *>(object_new_typed(sym("box"), sym("zovurl"), 1, &one));
    }
    if (!g_http)
        return;
    object_method(g_http, sym("verbosity"));
    request(std::string(base) + "/remotelessons.json", nullptr, &lessonbrowser_completion_cb, nullptr);
}

void lessonbrowser_completion_cb(void *, t_dictionary *reply, void *)
{
    t_atom_long status = 0;
    const char *body = nullptr;
    if (!statusOf(reply, status) || !dictionary_entryisstring(reply, sym("body")) ||
        dictionary_getstring(reply, sym("body"), &body) != ZOV_ERR_NONE || !body)
        return;
    // 304 (not modified) is taken like 200, as the reply has already shown that it carries a body.
    if (status != 200 && status != 304)
        return;
    t_dictionary *directory = dictionary_fromjson(body);
    if (!directory) {
        cpost("remote lesson dictionary is messed up\n");
        return;
    }
    lessonbrowser_addremotelessons(directory);
    object_free(directory);
}

void lessonbrowser_addremotelessons(t_dictionary *directory)
{
    long count = 0;
    t_atom *records = nullptr;
    if (!directory || dictionary_entryisdictionary(directory, sym("lessons")) ||
        dictionary_getatoms(directory, sym("lessons"), &count, &records) != ZOV_ERR_NONE || !records || count <= 0)
        return;
    zov::docs::CatalogueBatch batch;
    std::set<t_symbol *> ids = catalogueIds();
    for (long i = 0; i < count; ++i) {
        if (atom_gettype(records + i) != ATOM_OBJECT)
            continue;
        auto *element = static_cast<t_dictionary *>(atom_getobj(records + i));
        if (!element || object_classname(element) != sym("dictionary"))
            continue;
        // An installed lesson (or an earlier record) of the id wins: the record is not made.
        t_symbol *id = metadataId(element);
        if (ids.count(id))
            continue;
        // A record without an id arrives here as the empty symbol and is dropped, unless a
        // catalogue lesson without an id has already matched it above.
        if (!safeId(id)) {
            cpost("remote lesson with the id \"%s\" dropped\n", id->s_name);
            continue;
        }
        t_lesson *x = lesson_new();
        if (!x)
            continue;
        // A clone, because the element belongs to the directory, which lessonbrowser_completion_cb
        // frees afterwards. The last argument is 1 for a directory record; lessonbrowser_unzip
        // passes 0 for an installed file.
        lesson_fromdictionary(x, dictionary_clone(element), 1);
        if (!safeLocations(x)) {
            cpost("remote lesson %s dropped: its files would leave the cache folder\n", id->s_name);
            object_free(x);
            continue;
        }
        ids.insert(id);
        lesson_add(x);
        lessonbrowser_getcoverimage(x);
    }
    object_notify(lesson_getheadmaster(), sym("lesson_status_changed"), nullptr);
}

long lessonbrowser_matchid(t_lesson *x, t_symbol *id)
{
    return x && (x->id ? x->id : sym("")) == (id ? id : sym("")) ? 1 : 0;
}

void lessonbrowser_getcoverimage(t_lesson *x)
{
    if (!x || !x->coverurl || x->coverurl->empty())
        return;
    // For "covers/a.png" the name is "a.png": the request goes to the base URL plus
    // "/covers/a.png" and the file to the cache folder as "a.png".
    const std::string name = zov::docs::remoteLocalName(*x->coverurl);
    const char *base = baseUrl();
    if (name.empty())
        return;
    x->fetchedfilename = sym(name.c_str());
    // The cache folder first, then the search path; the default path is given back after.
    const short before = path_getdefault();
    path_setdefault(zovcache_getpath(), 0);
    char file[MAX_PATH_CHARS];
    std::snprintf(file, sizeof file, "%s", name.c_str());
    short path = 0;
    uint32_t type = 0;
    const bool cached = locatefile_extended(file, &path, &type, nullptr, 0) == 0;
    path_setdefault(before, 0);
    if (cached) {
        x->coverimage = x->fetchedfilename;
        lessonbrowser_loadimage(x);
        return;
    }
    // The base URL is tested only now, so a cover already on disk is shown even with no URL set.
    if (!base || g_cachePath.empty())
        return;
    const std::string out = g_cachePath + "/" + name;
    request(std::string(base) + "/" + *x->coverurl, &out, &lessonbrowser_coverimage_completion_cb, x);
}

void lessonbrowser_coverimage_completion_cb(void *, t_dictionary *reply, void *lesson)
{
    t_atom_long status = 0;
    // A lesson that has been removed, or is no longer remote, takes no cover from a late reply.
    if (!liveRemote(lesson) || !statusOf(reply, status) || (status != 200 && status != 301))
        return;
    auto *x = static_cast<t_lesson *>(lesson);
    x->coverimage = x->fetchedfilename;
    lessonbrowser_loadimage(x);
    announce(x);
}

void lessonbrowser_download(t_lesson *x)
{
    if (!x || !x->remote || x->downloading || !x->remoteurl || x->remoteurl->empty())
        return;
    const std::string name = zov::docs::remoteLocalName(*x->remoteurl);
    const char *base = baseUrl();
    if (name.empty() || !base || !g_http || g_cachePath.empty())
        return;
    // Carries the archive's name to lessonbrowser_unzip, which has only the lesson to go by.
    x->fetchedfilename = sym(name.c_str());
    // Set and announced before the request, so that a reply coming during the call would still
    // have the last word on the flag.
    x->downloading = 1;
    announce(x);
    const std::string out = g_cachePath + "/" + name;
    request(std::string(base) + "/" + *x->remoteurl, &out, &lessonbrowser_zipfile_completion_cb, x);
}

void lessonbrowser_zipfile_completion_cb(void *, t_dictionary *reply, void *lesson)
{
    t_atom_long status = 0;
    if (!lesson || !zov::live_object_contains(lesson) || !statusOf(reply, status))
        return;
    auto *x = static_cast<t_lesson *>(lesson);
    if (status == 200 || status == 301)
        lessonbrowser_unzip(x);
    // Cleared for a failed status or unpacking too, so the lesson can be downloaded again, and
    // announced last so that clients see the finished state.
    x->downloading = 0;
    announce(x);
}

void lessonbrowser_unzip(t_lesson *x)
{
    if (!x || !x->fetchedfilename || !safeId(x->id) || g_cachePath.empty())
        return;
    const std::string packages = slashPath(path_userzovfolder()) + "/Packages";
    // Unpacked apart first: only a package holding the lesson's file goes into "Packages", and
    // never over a package already there.
    const fs::path fresh = fs::path(g_cachePath) / ("unpacked-" + std::to_string(++g_unpacks));
    std::error_code error;
    // The counter starts over with each run of the program, so a folder of this number may be left
    // from an earlier one.
    fs::remove_all(fresh, error);
    fs::create_directories(fresh, error);
    if (auto *zip = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("zovzlib"), 0, nullptr))) {
        const std::string source = g_cachePath + "/" + x->fetchedfilename->s_name;
        object_method(zip, sym("unzip"), source.c_str(), fresh.string().c_str());
        object_free(zip);
    }
    const std::string id = x->id->s_name;
    const fs::path target = fs::path(packages) / id;
    // For the id "intro" the archive must hold "intro/lessons/intro.zovlesson"; the folder "intro"
    // then becomes "Packages/intro".
    const fs::path unpacked = fresh / id / "lessons" / (id + ".zovlesson");
    t_dictionary *d = nullptr;
    short path = 0;
    char name[MAX_PATH_CHARS];
    if (fs::is_regular_file(unpacked, error) && !fs::exists(target, error)) {
        fs::create_directories(packages, error);
        // The overloads taking an error code report a failure instead of throwing; a failed move
        // leaves d null, and the lesson stays as it was.
        fs::rename(fresh / id, target, error);
        const std::string file = (target / "lessons" / (id + ".zovlesson")).string();
        if (!error && path_frompathname(file.c_str(), &path, name) == 0 && dictionary_read(name, path, &d) != ZOV_ERR_NONE)
            d = nullptr;
    }
    // Clears whatever the archive held besides the package folder, and the entire content when it
    // was refused.
    fs::remove_all(fresh, error);
    if (!d)
        return;
    x->filename = sym(name);
    x->path = path;
    packages_path_build();
    lesson_fromdictionary(x, d, 0);
}

} // extern "C"
