/*
 * Sends arbitrary bytes through the three file browser requests and the reference page reader, and
 * checks the answers against rules worked out here. prepare must run first: it fills the sandbox
 * and makes the page objects that the other functions rely on. For each request, sendOne predicts
 * the outcome from the parsed dictionary, calls the handler, and compares the replies logged by
 * the bound pages and the marks left in the entries. State is kept in globals, so one exercise
 * runs at a time.
 */
#include "browserrequestexercise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "app/zovbrowserrequests.h"
#include "app/zovdocmessages.h"
#include "data/dictionary.h"
#include "files/fsref.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "kernel/atomarray.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "objects/dictobj.h"
#include "patcher/patcher.h"

namespace zovtest::browserrequests {

namespace {

namespace fs = std::filesystem;

std::string g_folder;      /* real path of the sandbox */
std::string g_folderName;  /* its path name in the program's form */
short g_path = 0;
std::map<std::string, std::string> g_files; /* name to contents */
t_object *g_filePage = nullptr;
t_object *g_docsPage = nullptr;

/* The two pages are bound while an exercise runs, and the names given back after. */
struct PagesBound {
    // The member initialisers run before the constructor's body, so the earlier bindings are saved
    // before they are replaced.
    void *file = gensym("##virerorud_file##")->s_thing;
    void *docs = gensym("##virerorud_docs##")->s_thing;
    PagesBound()
    {
        gensym("##virerorud_file##")->s_thing = g_filePage;
        gensym("##virerorud_docs##")->s_thing = g_docsPage;
    }
    ~PagesBound()
    {
        gensym("##virerorud_file##")->s_thing = file;
        gensym("##virerorud_docs##")->s_thing = docs;
    }
};

// The dictionary is kept only to compare its address with the request's. It is null when the reply
// was anything but a single object atom.
struct Reply {
    std::string message;
    void *dictionary;
};
std::vector<Reply> g_replies;

struct PageObject {
    t_object ob;
};

// Logs each message that reaches a page. Both pages write to the same list, so a reply sent to
// both would count twice and fail the size check in sendOne.
void pageAnything(PageObject *, t_symbol *s, long argc, t_atom *argv)
{
    g_replies.push_back({s->s_name, argc == 1 && argv[0].a_type == ATOM_OBJECT ? argv[0].a_w.w_obj : nullptr});
}

t_object *newPage()
{
    // A static local, so the class is built and registered on the first call and shared by the
    // later ones.
    static t_class *const c = [] {
        t_class *k = class_new("zovbrowserfuzz_page", nullptr, nullptr, sizeof(PageObject), nullptr, 0);
        class_addmethod(k, zov::asMethod(&pageAnything), "anything", ATOM_VARLIST, 0);
        class_register(gensym("nobox"), k);
        return k;
    }();
    return static_cast<t_object *>(object_alloc(c));
}

std::string readFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string substituted(std::string text)
{
    const std::string marker = "$SANDBOX";
    // The search goes on after the inserted name, so a folder name that itself held the marker
    // could not loop for ever. With the marker at 5 and a name of 12 characters, the next search
    // starts at 17.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + g_folderName.size()))
        text.replace(at, marker.size(), g_folderName);
    return text;
}

bool isString(t_dictionary *d, const char *key)
{
    const char *text = nullptr;
    return dictionary_hasentry(d, gensym(key)) && dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE && text;
}

// Collects the dictionaries in "filelist" and leaves out items of other kinds. isList tells a
// missing or wrongly typed list from an empty one: an empty array gives true with no entries, and
// such a request still expects an answer.
std::vector<t_dictionary *> entriesOf(t_dictionary *request, bool *isList)
{
    std::vector<t_dictionary *> out;
    t_object *list = nullptr;
    *isList = dictionary_hasentry(request, gensym("filelist")) &&
              dictionary_getatomarray(request, gensym("filelist"), &list) == ZOV_ERR_NONE && list &&
              object_classname(list) == gensym("atomarray");
    long count = 0;
    t_atom *atoms = nullptr;
    if (*isList && atomarray_getatoms(reinterpret_cast<t_atomarray *>(list), &count, &atoms) == ZOV_ERR_NONE)
        for (long i = 0; i < count; ++i)
            if (t_dictionary *e = zov::app::dictionaryOfAtom(atoms + i))
                out.push_back(e);
    return out;
}

using Handler = void (*)(t_object *, t_symbol *, long, t_atom *);

struct Request {
    const char *message;
    Handler handler;
    const char *reply;
    const char *mark;                  /* the key each earning entry gets */
    // An empty list asks for nothing, so every entry earns the mark, as in the
    // "tagfiles_from_virerorud" row.
    std::vector<const char *> needs;   /* the strings an entry needs to earn it */
};

// The handler writes its marks into the dictionary it is given, so everything the checks need to
// know about the request is read before the call.
int sendOne(const Request &r, const std::string &json)
{
    int marks = 0;
    t_dictionary *d = nullptr;
    char error[512] = "";
    dictobj_dictionaryfromstring(&d, json.c_str(), 1, error);
    if (!d) {
        t_atom a;
        // Bytes that do not parse are still sent, as a symbol of at most 256 characters, to see
        // that the handler keeps silent on an argument of the wrong type.
        atom_setsym(&a, gensym(json.substr(0, 256).c_str()));
        g_replies.clear();
        r.handler(nullptr, gensym(r.message), 1, &a);
        EXPECT_TRUE(g_replies.empty()) << "not a dictionary: no answer";
        return 0;
    }
    bool isList = false;
    std::vector<t_dictionary *> entries = entriesOf(d, &isList);
    std::vector<bool> marked, earns;
    for (t_dictionary *e : entries) {
        // The input may already carry the mark. Such an entry is noted here so that it is neither
        // checked nor counted as the handler's work.
        marked.push_back(dictionary_hasentry(e, gensym(r.mark)) != 0);
        bool all = true;
        for (const char *key : r.needs)
            all = all && isString(e, key);
        earns.push_back(all);
    }
    const char *tags = nullptr;
    // isString comes first, so tags is known to be non-null when its first character is read. An
    // empty text counts as no tags.
    const bool tagsGiven = isString(d, "tags") && dictionary_getstring(d, gensym("tags"), &tags) == ZOV_ERR_NONE && *tags;
    const bool complete = isList && (std::strcmp(r.message, "tagfiles_from_virerorud") != 0 || tagsGiven);
    // Remembers which patchers were open, so that the clean-up below frees only those this request
    // opened.
    const std::vector<t_object *> before = zov::patcher::topLevelPatchers();

    g_replies.clear();
    t_atom a;
    atom_setobj(&a, d);
    r.handler(nullptr, gensym(r.message), 1, &a);

    EXPECT_EQ(g_replies.size(), complete ? 1u : 0u) << r.message;
    if (complete && !g_replies.empty()) {
        EXPECT_EQ(g_replies[0].message, r.reply);
        EXPECT_EQ(g_replies[0].dictionary, static_cast<void *>(d)) << "the request itself comes back";
    }
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (!marked[i] && dictionary_hasentry(entries[i], gensym(r.mark))) {
            EXPECT_TRUE(earns[i]) << r.message << ": entry " << i << " marked without its names";
            ++marks;
        }
    if (complete && std::strcmp(r.message, "tagfiles_from_virerorud") == 0) {
        // Starts at -1 so that a "tagged" count the handler never wrote fails the check instead of
        // passing as 0.
        t_atom_long tagged = -1;
        dictionary_getlong(d, gensym("tagged"), &tagged);
        EXPECT_EQ(tagged, 0) << "no file database holds tags";
    }
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (std::find(before.begin(), before.end(), p) == before.end())
            object_free(p);
    // Freed last, because the checks above still read entries that were taken from it.
    object_free(d);
    return marks;
}

} // namespace

void prepare(const std::string &realFolder)
{
    g_folder = realFolder;
    // The folder must exist before fs::canonical is called below, which throws for a missing path.
    fs::create_directories(g_folder);
    g_files = {{"patch.zovpat", R"({"patcher": {"fileversion": 1, "rect": [0.0, 0.0, 200.0, 100.0], "boxes": [], "lines": []}})"},
               {"notes.txt", "plain text"},
               {"sentinel.txt", "never touched"}};
    for (const auto &[name, contents] : g_files)
        std::ofstream(fs::path(g_folder) / name, std::ios::binary) << contents;
    t_fsref ref;
    if (zov::files::fsrefFromRealPath(fs::canonical(g_folder).string(), true, &ref))
        g_path = path_fromfsref(&ref);
    char name[MAX_PATH_CHARS] = "";
    path_topathname(g_path, "", name);
    g_folderName = name;
    // Trailing slashes go, so "$SANDBOX/notes.txt" does not get a double slash. The size test
    // keeps a bare "/" from becoming empty.
    while (g_folderName.size() > 1 && g_folderName.back() == '/')
        g_folderName.pop_back();
    g_filePage = newPage();
    g_docsPage = newPage();
}

int exercise(const std::string &bytes)
{
    int marks = 0;
    PagesBound bound;
    const std::string json = substituted(bytes);
    const Request requests[] = {
        {"openfiles_from_virerorud", &zov_openfiles_from_virerorud, "opened_files", "opened", {"filename"}},
        {"removefiles_from_virerorud", &zov_removefiles_from_virerorud, "removed_files", "removed",
         {"filename", "path"}},
        {"tagfiles_from_virerorud", &zov_tagfiles_from_virerorud, "tagged_files", "tagged", {}},
    };
    // sendOne parses the text anew for each request, so marks made by one handler are not seen by
    // the next.
    for (const Request &r : requests)
        marks += sendOne(r, json);
    // A file that was removed reads as empty, and none of the sandbox files is empty, so a
    // deletion shows up here as well as an edit.
    for (const auto &[name, contents] : g_files)
        EXPECT_EQ(readFile(fs::path(g_folder) / name), contents) << name << " changed";
    return marks;
}

void exerciseReferencePage(const std::string &bytes)
{
    const short kept = path_getdefault();
    path_setdefault(g_path, 0);
    std::ofstream(fs::path(g_folder) / "zovfuzzpage.zovref.xml", std::ios::binary) << bytes;
    t_atom a;
    atom_setsym(&a, gensym("zovfuzzpage"));
    t_dictionary *d = zov_refxmlforobject(nullptr, gensym("refxmlforobject"), 1, &a);
    // The default folder is put back before the first ASSERT, which would otherwise return and
    // leave the sandbox as the default.
    path_setdefault(kept, 0);
    ASSERT_NE(d, nullptr);
    // Without a zero byte, find gives npos and substr keeps the whole input.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::string escaped;
    for (char c : text) {
        // Quotes and backslashes each get a backslash in front: a"b\c is expected as a\"b\\c.
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    const char *xml = nullptr;
    if (text.empty()) {
        EXPECT_FALSE(dictionary_hasentry(d, gensym("xml")));
    } else {
        ASSERT_EQ(dictionary_getstring(d, gensym("xml"), &xml), ZOV_ERR_NONE);
        EXPECT_EQ(std::string(xml), escaped);
    }
    EXPECT_FALSE(dictionary_hasentry(d, gensym("image"))) << "no picture beside the page";
    object_free(d);
}

} // namespace zovtest::browserrequests
