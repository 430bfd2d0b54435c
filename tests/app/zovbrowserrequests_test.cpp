/* The file browser page's requests, the snippet actions' replies, the object-category messages
   and the reference-page readers of the "zov" object, sent as the page and code send them. */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/uistandins.h"
#include "panels/texteditor/jed.h"
#include "panels/texteditor/texteditorstartup.h"
#include "app/zovbrowserrequests.h"
#include "app/zovdocmessages.h"
#include "app/zovobject.h"
#include "app/zovpatchermessages.h"
#include "data/dictionary.h"
#include "files/fsref.h"
#include "files/nametable.h"
#include "files/pathcache.h"
#include "files/pathnames.h"
#include "files/pathtable.h"
#include "graphics/jgraphics.h"
#include "kernel/atomarray.h"
#include "kernel/dispatch.h"
#include "object/attributeapi.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "objects/dictobj.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "testatoms.h"
#include "testconsole.h"

namespace {

namespace fs = std::filesystem;
using zovtest::symbolAtom;


/* A page object: every message it gets, with the dictionary it carried. */
struct Heard {
    std::string message;
    std::string symbol; /* first symbol argument, if any */
    // Not owned: it points to the dictionary in the message, so it can be looked into only while
    // the sender still holds that dictionary. Null when the message carried none.
    t_dictionary *dictionary;
};
std::vector<Heard> g_pageHeard;

struct PageObject {
    t_object ob;
};

void pageAnything(PageObject *, t_symbol *s, long argc, t_atom *argv)
{
    Heard h{s->s_name, "", nullptr};
    // The first symbol is kept but the last dictionary, and one message can give both: a snippet
    // reply holds the action's name and the request.
    for (long i = 0; i < argc; ++i) {
        if (argv[i].a_type == ATOM_SYMBOL && h.symbol.empty())
            h.symbol = argv[i].a_w.w_sym->s_name;
        if (t_dictionary *d = zov::app::dictionaryOfAtom(argv + i))
            h.dictionary = d;
    }
    g_pageHeard.push_back(h);
}

/* Bound to a page name for the test's life. */
struct Page {
    t_object *ob;
    t_symbol *name;
    explicit Page(const char *bound) : name(gensym(bound))
    {
        static t_class *const c = [] {
            t_class *k = class_new("zovbrowser_testpage", nullptr, nullptr, sizeof(PageObject), nullptr, 0);
            class_addmethod(k, zov::asMethod(&pageAnything), "anything", ATOM_VARLIST, 0);
            class_register(gensym("nobox"), k);
            return k;
        }();
        ob = static_cast<t_object *>(object_alloc(c));
        // Messages for the page go to whatever its name's s_thing points to, so from here on this
        // object hears them. The record is cleared so that a test sees only what its own page
        // heard.
        name->s_thing = ob;
        g_pageHeard.clear();
    }
    ~Page()
    {
        // Unbound before it is freed, so the name never points to a dead object.
        name->s_thing = nullptr;
        object_free(ob);
    }
};

t_dictionary *fromJson(const std::string &json)
{
    t_dictionary *d = nullptr;
    char error[512] = "";
    dictobj_dictionaryfromstring(&d, json.c_str(), 1, error);
    return d;
}

// Sends the message with the dictionary as its one atom. The dictionary stays the caller's, which
// lets a test read the marks the handler wrote into it and then free it.
void sendDictionary(const char *message, t_dictionary *d)
{
    t_atom a;
    atom_setobj(&a, d);
    typedmess(zov::app::zovObject(), gensym(message), 1, &a);
}

/* The entries of "filelist" that are dictionaries. */
std::vector<t_dictionary *> fileEntries(t_dictionary *d)
{
    // Atoms that are not dictionaries are passed over, so positions here can differ from those in
    // the list. A filelist that is missing or cannot be read as an atom array gives an empty
    // result. The entries still belong to d.
    std::vector<t_dictionary *> out;
    t_object *list = nullptr;
    long count = 0;
    t_atom *atoms = nullptr;
    if (dictionary_getatomarray(d, gensym("filelist"), &list) != ZOV_ERR_NONE ||
        atomarray_getatoms(reinterpret_cast<t_atomarray *>(list), &count, &atoms) != ZOV_ERR_NONE)
        return out;
    for (long i = 0; i < count; ++i)
        if (t_dictionary *e = zov::app::dictionaryOfAtom(atoms + i))
            out.push_back(e);
    return out;
}

// Returns missing when the key is not there. The default of -99 is a value no handler is expected
// to write, so a key that was never set can be told from one set to 0.
t_atom_long longOf(t_dictionary *d, const char *key, t_atom_long missing = -99)
{
    t_atom_long v = missing;
    dictionary_getlong(d, gensym(key), &v);
    return v;
}

std::string fixtures() { return fs::canonical(ZOV_SUBPATCHER_FIXTURES).string(); }

/* A scratch folder made the default path, given back with the old default at the end. */
struct ScratchFolder {
    // Read by the member initializer, thus before the constructor body changes the default.
    short kept = path_getdefault();
    fs::path dir;
    short path = 0;
    explicit ScratchFolder(const char *tag)
    {
        dir = fs::temp_directory_path() / (std::string(tag) + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        t_fsref ref;
        if (zov::files::fsrefFromRealPath(fs::canonical(dir).string(), true, &ref))
            path = path_fromfsref(&ref);
        path_setdefault(path, 0);
    }
    ~ScratchFolder()
    {
        // The old default comes back before the folder is deleted, so the default never names a
        // folder that is gone.
        path_setdefault(kept, 0);
        fs::remove_all(dir);
    }
    std::string real() const { return fs::canonical(dir).string(); }
};

TEST(ZovBrowserRequests, OpeningMarksTheEntriesItOpenedAndAnswersTheRightPage)
{
    zov::texteditor::installLayer();
    Page files("##virerorud_file##");
    std::ofstream(fs::temp_directory_path() / "zovbrowser_notes.txt") << "plain text";
    const std::string tmp = fs::canonical(fs::temp_directory_path()).string();
    const std::vector<t_object *> before = zov::patcher::topLevelPatchers();
    // Six items: a patcher, a text file, a file that does not exist, an entry whose filename is a
    // number, a plain string, and an entry with no filename. fileEntries drops the string, which
    // leaves the five checked below.
    t_dictionary *request = fromJson(R"({"filelist": [)"
                                     R"({"filename": "adder.zovpat", "path": ")" + fixtures() + R"("},)"
                                     R"({"filename": "zovbrowser_notes.txt", "path": ")" + tmp + R"("},)"
                                     R"({"filename": "zovbrowser_missing.zovpat", "path": ")" + tmp + R"("},)"
                                     R"({"filename": 12}, "not an entry", {"path": ")" + tmp + R"("}]})");
    ASSERT_NE(request, nullptr);
    zovtest::consoleLines();
    sendDictionary("openfiles_from_virerorud", request);

    ASSERT_EQ(g_pageHeard.size(), 1u);
    EXPECT_EQ(g_pageHeard[0].message, "opened_files");
    EXPECT_EQ(g_pageHeard[0].dictionary, request) << "the request itself comes back";
    std::vector<t_dictionary *> entries = fileEntries(request);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(longOf(entries[0], "opened"), 1) << "a patcher opens as a document";
    EXPECT_EQ(longOf(entries[1], "opened"), 1) << "other files open as text";
    for (std::size_t i = 2; i < entries.size(); ++i)
        EXPECT_EQ(longOf(entries[i], "opened"), -99) << "entry " << i << " did not resolve";

    std::vector<t_object *> opened;
    for (t_object *p : zov::patcher::topLevelPatchers())
        if (std::find(before.begin(), before.end(), p) == before.end())
            opened.push_back(p);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(object_attr_getsym(opened[0], gensym("filename")), gensym("adder.zovpat"));
    object_free(opened[0]);
    EXPECT_TRUE(zovtest::consoleTexts().empty());
    t_object *text = zov::texteditor::newestEditor();
    EXPECT_EQ(zov::texteditor::editorText(text), "plain text");
    EXPECT_EQ(object_attr_getsym(text, gensym("filename")), gensym("zovbrowser_notes.txt"));
    object_free(text);
    // Puts an empty layer in place of the one installed at the start, so later tests do not
    // inherit it.
    zov::files::setTextEditorLayer({});

    /* "docs" answers the documentation page, which is not there: nothing opens, no answer */
    dictionary_appendstring(request, gensym("browsertype"), "docs");
    g_pageHeard.clear();
    // The first round left its opened marks in the request, so they cannot show that nothing
    // opened now; the number of patchers is compared instead.
    const std::size_t open = zov::patcher::topLevelPatchers().size();
    auto *const docs = gensym("##virerorud_docs##")->s_thing;
    // An earlier binding of the docs page is set aside and put back, so the page is missing only
    // while the message is handled.
    gensym("##virerorud_docs##")->s_thing = nullptr;
    sendDictionary("openfiles_from_virerorud", request);
    gensym("##virerorud_docs##")->s_thing = docs;
    EXPECT_TRUE(g_pageHeard.empty());
    EXPECT_EQ(zov::patcher::topLevelPatchers().size(), open);
    object_free(request);
    fs::remove(fs::temp_directory_path() / "zovbrowser_notes.txt");
}

/* Requests that lack their dictionary, page or list do nothing and answer nothing. */
TEST(ZovBrowserRequests, IncompleteRequestsAreIgnored)
{
    // Bound so that a mistaken answer would be heard; with no page at all, the empty record at the
    // end would prove nothing.
    Page files("##virerorud_file##");
    struct Case {
        const char *message;
        const char *json; /* null: no atoms at all */
    };
    const Case cases[] = {
        {"openfiles_from_virerorud", nullptr},
        {"openfiles_from_virerorud", R"({"browsertype": "file"})"},
        {"openfiles_from_virerorud", R"({"filelist": "adder.zovpat"})"},
        {"removefiles_from_virerorud", R"({"files": []})"},
        {"tagfiles_from_virerorud", R"({"filelist": []})"},
        {"tagfiles_from_virerorud", R"({"filelist": [], "tags": ""})"},
    };
    for (const Case &c : cases) {
        // Without JSON two forms are sent: no atoms, and one atom that is a symbol and not a
        // dictionary. The temporary vector lives until the call has returned.
        if (!c.json) {
            typedmess(zov::app::zovObject(), gensym(c.message), 0, nullptr);
            typedmess(zov::app::zovObject(), gensym(c.message), 1, std::vector<t_atom>{symbolAtom("x")}.data());
            continue;
        }
        t_dictionary *d = fromJson(c.json);
        ASSERT_NE(d, nullptr) << c.json;
        sendDictionary(c.message, d);
        object_free(d);
    }
    EXPECT_TRUE(g_pageHeard.empty());
}

TEST(ZovBrowserRequests, RemovingForgetsCachedFilesAndLeavesTheDiskAlone)
{
    Page files("##virerorud_file##");
    ScratchFolder scratch("zovbrowser_remove");
    std::ofstream(scratch.dir / "kept.zovpat") << "{}";
    const std::string folder = scratch.real();
    // Puts the file into the path cache, which is what the request is to change; without this the
    // first entry would fare like the second.
    ASSERT_EQ(path_addfile((folder + "/kept.zovpat").c_str()), 0);
    // The third entry repeats the cached name but gives no folder: a name alone must not be enough
    // to remove a file.
    t_dictionary *request = fromJson(R"({"filelist": [{"filename": "kept.zovpat", "path": ")" + folder +
                                     R"("}, {"filename": "never.zovpat", "path": ")" + folder +
                                     R"("}, {"filename": "kept.zovpat"}]})");
    sendDictionary("removefiles_from_virerorud", request);
    ASSERT_EQ(g_pageHeard.size(), 1u);
    EXPECT_EQ(g_pageHeard[0].message, "removed_files");
    std::vector<t_dictionary *> entries = fileEntries(request);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(longOf(entries[0], "removed"), 1);
    EXPECT_EQ(longOf(entries[1], "removed"), -99) << "never in the cache";
    EXPECT_EQ(longOf(entries[2], "removed"), -99) << "no folder given";
    EXPECT_TRUE(fs::exists(scratch.dir / "kept.zovpat"));
    object_free(request);
}

TEST(ZovBrowserRequests, TaggingWithoutAFileDatabaseReportsFailure)
{
    Page docs("##virerorud_docs##");
    // The browsertype sends the answer to the docs page, which is why that name is bound here and
    // not the file page's.
    t_dictionary *request = fromJson(R"({"browsertype": "docs", "tags": "drums", "filelist": [{"filename": "a"}]})");
    sendDictionary("tagfiles_from_virerorud", request);
    ASSERT_EQ(g_pageHeard.size(), 1u);
    EXPECT_EQ(g_pageHeard[0].message, "tagged_files");
    // A written 0, not the -99 of a missing key: the failure is reported in the request itself.
    EXPECT_EQ(longOf(request, "tagged"), 0);
    const char *tags = nullptr;
    dictionary_getstring(request, gensym("tags"), &tags);
    EXPECT_STREQ(tags, "drums") << "no new tag text replaces it";

    /* in English the page needs no translation */
    object_method(zov::app::zovObject(), gensym("gettranslation_from_virerorud"), request);
    EXPECT_FALSE(dictionary_hasentry(request, gensym("translation")));
    object_free(request);
}

long g_snippetAnswer = 0;
std::vector<std::string> g_snippetActions;
// Takes the place of the real snippet code and writes down the action's name and the snippet's
// name, so snippet_edit on Loop leaves "snippet_edit Loop".
long recordSnippetAction(t_symbol *action, t_dictionary *snippet)
{
    const char *name = nullptr;
    dictionary_getstring(snippet, gensym("name"), &name);
    g_snippetActions.push_back(std::string(action->s_name) + " " + (name ? name : ""));
    return g_snippetAnswer;
}

TEST(ZovSnippetActions, EveryRequestGetsItsErrorAndTheCallback)
{
    Page files("##virerorud_file##");
    struct Case {
        const char *message;
        const char *json;
        bool installed;
        long error; /* -99: no reply at all */
    };
    // An error of -1 comes about in three ways: no action is installed, the request has no
    // snippet, or its snippet is a text and not a dictionary. All three still get a callback; only
    // the message with no atoms stays unanswered.
    const Case cases[] = {
        {"snippet_open", R"({"snippet": {"name": "Loop"}})", false, -1},
        {"snippet_copy", R"({"other": 1})", true, -1},
        {"snippet_edit", R"({"snippet": {"name": "Loop"}})", true, 0},
        {"snippet_delete", R"({"snippet": "Loop"})", true, -1},
        {"snippet_duplicate", nullptr, true, -99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        g_pageHeard.clear();
        // The list of actions grows over the whole loop, so each case counts from its own start:
        // one more call when the error is 0, none otherwise.
        const std::size_t acted = g_snippetActions.size();
        zov::app::setSnippetAction(c.installed ? &recordSnippetAction : nullptr);
        if (!c.json) {
            typedmess(zov::app::zovObject(), gensym(c.message), 0, nullptr);
            EXPECT_TRUE(g_pageHeard.empty());
            continue;
        }
        t_dictionary *d = fromJson(c.json);
        sendDictionary(c.message, d);
        EXPECT_EQ(longOf(d, "error"), c.error);
        ASSERT_EQ(g_pageHeard.size(), 1u);
        EXPECT_EQ(g_pageHeard[0].message, "snippet_callback");
        EXPECT_EQ(g_pageHeard[0].symbol, c.message);
        EXPECT_EQ(g_pageHeard[0].dictionary, d);
        EXPECT_EQ(g_snippetActions.size() - acted, c.error == 0 ? 1u : 0u);
        object_free(d);
    }
    EXPECT_EQ(g_snippetActions, (std::vector<std::string>{"snippet_edit Loop"}));
    zov::app::setSnippetAction(nullptr);
}

std::vector<std::string> g_categoryCalls;
void addToCategory(t_symbol *o, t_symbol *c) { g_categoryCalls.push_back(std::string("add ") + o->s_name + " " + c->s_name); }
void setBadge(t_symbol *c, t_symbol *b) { g_categoryCalls.push_back(std::string("badge ") + c->s_name + " " + b->s_name); }

TEST(ZovPatcherMessages, CategoryMessagesReachTheCategoryStoreInOrder)
{
    t_atom two[] = {symbolAtom("metro"), symbolAtom("Timing")};
    typedmess(zov::app::zovObject(), gensym("addobjecttocategory"), 2, two); // nothing installed: nothing happens
    // The first function serves addobjecttocategory, the second setbadgeforcategory. The message
    // sent before this is not kept for later, as the single add in the result shows.
    zov::app::setObjectCategories({&addToCategory, &setBadge});
    typedmess(zov::app::zovObject(), gensym("addobjecttocategory"), 2, two);
    t_atom badge[] = {symbolAtom("Timing"), symbolAtom("clock")};
    typedmess(zov::app::zovObject(), gensym("setbadgeforcategory"), 2, badge);
    zov::app::setObjectCategories({});
    EXPECT_EQ(g_categoryCalls, (std::vector<std::string>{"add metro Timing", "badge Timing clock"}));
}

TEST(ZovDocMessages, ReferencePageNamesFollowTheObjectNameTable)
{
    // The alias goes to the third name, zovref_help, not to the second. vor.qt.movie gets a table
    // entry too, yet must keep its own name, so the table does not decide for it; zovref_plain and
    // vor.qt.grab get no entry here and come back unchanged.
    nametab_add(gensym("zovref_alias"), gensym("zovref_file"), gensym("zovref_help"));
    nametab_add(gensym("vor.qt.movie"), gensym("vorfile"), gensym("vorhelp"));
    const std::pair<const char *, const char *> cases[] = {
        {"jpatcher", "patcher"},          {"vor.qt.movie", "vor.qt.movie"}, {"zovref_alias", "zovref_help"},
        {"zovref_plain", "zovref_plain"}, {"vor.qt.grab", "vor.qt.grab"},
    };
    for (const auto &[name, page] : cases)
        EXPECT_EQ(object_refpage_objname2objname(gensym(name)), gensym(page)) << name;
}

// Calls the method untyped, because the typed call is refused, and so passes by hand what the
// handler takes: the selector again, the count and the atoms. The caller frees the dictionary it
// gets.
t_dictionary *refxml(const char *object)
{
    t_atom a = symbolAtom(object);
    return static_cast<t_dictionary *>(object_method(zov::app::zovObject(), gensym("refxmlforobject"), gensym("refxmlforobject"), 1L, &a));
}

std::string stringOf(t_dictionary *d, const char *key)
{
    const char *text = nullptr;
    return dictionary_getstring(d, gensym(key), &text) == ZOV_ERR_NONE && text ? text : "";
}

TEST(ZovDocMessages, RefxmlforobjectEscapesThePageAndAddsItsPicture)
{
    ScratchFolder scratch("zovbrowser_refxml");
    // In the file the text reads a\b "q"; in the reply each backslash and each quote has a
    // backslash before it, giving a\\b \"q\".
    const std::string page = "<c74object name=\"zovrefobj\">a\\b \"q\"</c74object>";
    std::ofstream(scratch.dir / "zovrefobj.zovref.xml") << page;
    std::ofstream(scratch.dir / "zovrefbare.zovref.xml") << "<c74object/>";
    // Opened and closed at once, which leaves a file of no length: it exists but has no page to
    // give.
    std::ofstream(scratch.dir / "zovrefempty.zovref.xml");
    fs::create_directories(scratch.dir / "images");
    t_jsurface *picture = jgraphics_image_surface_create(JGRAPHICS_FORMAT_ARGB32, 4, 3);
    ASSERT_NE(picture, nullptr);
    short images = 0;
    ASSERT_EQ(path_getpath(scratch.path, "images", &images), 0);
    ASSERT_EQ(jgraphics_image_surface_writepng(picture, "zovrefobj.png", images, 72), 0);
    jgraphics_surface_destroy(picture);

    /* the dictionary is the caller's: a patcher's message, which could not free it, is refused */
    t_atom name = symbolAtom("zovrefobj");
    EXPECT_NE(object_method_typed(zov::app::zovObject(), gensym("refxmlforobject"), 1, &name, nullptr), ZOV_ERR_NONE);
    EXPECT_NE(object_method_typed(zov::app::zovObject(), gensym("htmlforxmldoc"), 1, &name, nullptr), ZOV_ERR_NONE);

    t_dictionary *full = refxml("zovrefobj");
    EXPECT_EQ(stringOf(full, "xml"), "<c74object name=\\\"zovrefobj\\\">a\\\\b \\\"q\\\"</c74object>");
    const std::string image = stringOf(full, "image");
    ASSERT_FALSE(image.empty());
    // The base64 text is decoded again instead of being compared as text; the width of 4 ties it
    // to the picture written above.
    t_jsurface *back = jgraphics_image_surface_create_from_base64(image.c_str(), image.size());
    ASSERT_NE(back, nullptr) << "the picture reads back";
    EXPECT_EQ(jgraphics_image_surface_get_width(back), 4);
    jgraphics_surface_destroy(back);
    object_free(full);

    struct Case {
        const char *object;
        std::vector<std::string> keys;
    };
    // An empty page and an unknown object both give a dictionary with neither key, not null, so a
    // caller has to look for xml before using it.
    for (const Case &c : {Case{"zovrefbare", {"xml"}}, Case{"zovrefempty", {}}, Case{"zovref_none", {}}}) {
        t_dictionary *d = refxml(c.object);
        ASSERT_NE(d, nullptr) << c.object;
        std::vector<std::string> keys;
        for (const char *k : {"xml", "image"})
            if (dictionary_hasentry(d, gensym(k)))
                keys.push_back(k);
        EXPECT_EQ(keys, c.keys) << c.object;
        object_free(d);
    }
}

/* A style-sheet processor made by name that records what it was asked. */
struct Processor {
    t_object ob;
};
std::vector<std::string> g_xsltArgs;
// Processors made and not yet freed. It has to be back at 0 after a request, also after one that
// fails, or a processor was left behind.
int g_processorsAlive = 0;
void *processorNew()
{
    // Looked up on the first call, by which time the class is registered, since this function is
    // reached through it; later calls reuse the pointer.
    static t_class *c = class_findbyname(gensym("nobox"), gensym("zovxslt"));
    ++g_processorsAlive;
    return object_alloc(c);
}
void processorFree(Processor *) { --g_processorsAlive; }
// The parameters are names and values in turn, ended by a null pointer. The result must outlive
// the call, so it is copied from the local array into memory from sysmem_newptr: 8 bytes, 7
// characters and the closing zero.
char *processorRun(Processor *, const char *document, const char **parameters)
{
    g_xsltArgs = {document};
    for (const char **p = parameters; *p; ++p)
        g_xsltArgs.push_back(*p);
    const char html[] = "<html/>";
    char *out = sysmem_newptr(sizeof html);
    std::copy(html, html + sizeof html, out);
    return out;
}

// The same untyped call as in refxml. Null means that no page could be made; otherwise the caller
// frees the dictionary.
t_dictionary *htmlFor(const char *name)
{
    t_atom a = symbolAtom(name);
    return static_cast<t_dictionary *>(object_method(zov::app::zovObject(), gensym("htmlforxmldoc"), gensym("htmlforxmldoc"), 1L, &a));
}

/* The style sheets' folder, made in the support folder (found first) for the test's life. */
struct SheetFolder {
    // Set only if the folder was created here. The destructor deletes just that, so an interfaces
    // folder that was there before is left alone.
    fs::path made;
    SheetFolder()
    {
        char name[MAX_PATH_CHARS];
        char slash[MAX_PATH_CHARS];
        const short support = path_getsupportpath();
        if (!support || path_topathname(support, "", name) != 0 ||
            path_nameconform(name, slash, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
            return;
        const fs::path interfaces = fs::path(slash) / "interfaces";
        if (!fs::exists(interfaces)) {
            made = interfaces;
            fs::create_directories(interfaces / "xslt");
        }
    }
    ~SheetFolder()
    {
        if (!made.empty())
            fs::remove_all(made);
    }
};

TEST(ZovDocMessages, HtmlforxmldocHandsThePageToTheProcessorWithItsFolders)
{
    ScratchFolder scratch("zovbrowser_xslt");
    std::ofstream(scratch.dir / "zovhtml.zovvig.xml") << "<vignette/>";
    std::ofstream(scratch.dir / "zovhtml.txt") << "x";

    // Has to come before the registration below, which lasts for the rest of the program.
    EXPECT_EQ(htmlFor("zovhtml.zovvig.xml"), nullptr) << "no processor class";
    if (!class_findbyname(gensym("nobox"), gensym("zovxslt"))) {
        t_class *c = class_new("zovxslt", zov::asMethod(&processorNew), zov::asMethod(&processorFree),
                               sizeof(Processor), nullptr, 0);
        class_addmethod(c, zov::asMethod(&processorRun), "xsltproc", ATOM_NOTCALLABLE, 0);
        class_register(gensym("nobox"), c);
    }
    g_xsltArgs.clear();
    EXPECT_EQ(htmlFor("zovhtml.txt"), nullptr) << "not a documentation file";
    EXPECT_EQ(htmlFor("zovhtml_missing.zovvig.xml"), nullptr);
    SheetFolder sheets;
    ASSERT_FALSE(sheets.made.empty()) << "the support folder holds no interfaces of its own";
    EXPECT_TRUE(g_xsltArgs.empty());
    EXPECT_EQ(g_processorsAlive, 0);

    t_dictionary *d = htmlFor("zovhtml.zovvig.xml");
    EXPECT_EQ(g_processorsAlive, 0) << "the processor is freed";
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(stringOf(d, "html"), "<html/>");
    object_free(d);
    // The page's path, then four pairs of name and value: 1 + 2 * 4 = 9, so the names stand at the
    // odd places.
    ASSERT_EQ(g_xsltArgs.size(), 9u);
    EXPECT_EQ(g_xsltArgs[0], scratch.real() + "/zovhtml.zovvig.xml");
    EXPECT_EQ((std::vector<std::string>{g_xsltArgs[1], g_xsltArgs[3], g_xsltArgs[5], g_xsltArgs[7]}),
              (std::vector<std::string>{"thisdir", "xsltdir", "factorydir", "fileurl"}));
    // Each path leads from one folder to the other. With the sheets in /s/interfaces/xslt and the
    // page in /t/p, sheetsRelative is ../../s/interfaces/xslt and docRelative is ../../../t/p;
    // thisdir gets the first and xsltdir the second. The quotes and the closing slash are part of
    // the values.
    const std::string sheetsRelative = fs::relative(sheets.made / "xslt", scratch.real()).string();
    const std::string docRelative = fs::relative(scratch.real(), sheets.made / "xslt").string();
    EXPECT_EQ(g_xsltArgs[2], "\"" + sheetsRelative + "/\"");
    EXPECT_EQ(g_xsltArgs[4], "\"" + docRelative + "/\"");
    EXPECT_EQ(g_xsltArgs[6], "\"./\"") << "no factory pages: the sheets' own folder";
    EXPECT_EQ(g_xsltArgs[8], "\"file://" + scratch.real() + "/\"");
}

} // namespace
