/* The toolkit's own launcher hands the address to a shell inside double quotes, so "$(...)" or
   a backtick in an address from a patcher would run as a command. The launcher here starts
   xdg-open directly with the address as one argument of its vector. */

#include "app/zovdocmessages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>

#include "app/application.h"
#include "app/zovbrowserrequests.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "files/fileoperations.h"
#include "files/filehandle.h"
#include "files/nametable.h"
#include "files/pathtable.h"
#include "files/relativepath.h"
#include "graphics/jgraphics.h"
#include "kernel/memory.h"
#include "kernel/classicutilities.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "files/charset.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "kernel/dispatch.h"
#include "object/atomaccessors.h"
#include "object/atomformats.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "time/inputstate.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/deferred.h"

extern char **environ;

namespace zov::app {

namespace {

using zov::sym;

constexpr const char *supportPage = "https://zov.ostrand.example/support";
constexpr const char *communityPage = "https://zov.ostrand.example/community";
// No closing slash here, because the path that zov_docmenu_testing appends begins with one.
constexpr const char *releaseSite = "https://zov.ostrand.example";

// The deferred half of zov_launchbrowser. The posted number is -1 when the program runs headless,
// EINVAL for an address that is empty or starts with a dash, and otherwise the error of the failed
// process start.
void *zov_dolaunch_browser(void *, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 1 || !argv || argv[0].a_type != ATOM_SYMBOL || !argv[0].a_w.w_sym)
        return nullptr;
    const int err = launchBrowser(argv[0].a_w.w_sym->s_name);
    if (err != 0)
        post("Zov could not launch URL. err = %d", err);
    return nullptr;
}

void zov_launchbrowser(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    // The deferred function takes its count as a short. Without the limit a count of 40000 would
    // arrive as -25536 and be taken for no arguments at all.
    defer_medium(x, asMethod(&zov_dolaunch_browser), s, static_cast<short>(std::min<long>(argc, 32767)), argv);
}

// Goes through the typed "launchbrowser" message instead of calling the launcher, so the menu
// pages get the same deferral as an address sent by a patcher.
void sendLaunch(t_object *x, const std::string &address)
{
    t_atom a;
    atom_setsym(&a, gensym(address.c_str()));
    object_method_typed(x, sym("launchbrowser"), 1, &a, nullptr);
}

void zov_supportpage(t_object *x, t_symbol *, long, t_atom *) { sendLaunch(x, supportPage); }
void zov_communitypage(t_object *x, t_symbol *, long, t_atom *) { sendLaunch(x, communityPage); }

void zov_docmenu_testing(t_object *x, t_symbol *, long, t_atom *)
{
    // The version holds one decimal part per four bits, and the unsigned cast keeps a high bit
    // from spreading as a sign. 0x0851 gives 8, 5 and 1, so the page is
    // "/support/version_8_5_1.html"; the top four bits are not used.
    const long version = static_cast<unsigned short>(zovversion());
    char path[96];
    std::snprintf(path, sizeof path, "/support/version_%ld_%ld_%ld.html", (version >> 8) & 0xf, (version >> 4) & 0xf,
                  version & 0xf);
    sendLaunch(x, std::string(releaseSite) + path);
}

/* The documentation window stand-in. */
struct UniBrowser {
    // The header has to stay the first field, since the object system treats a pointer to this
    // struct as a t_object.
    t_object ob;
    t_symbol *page;
    long newWindow;
};

std::mutex g_docLock;
std::vector<DocWindowRequest> g_docRequests; /* guarded by g_docLock */

// Reads the atoms in the layout showDocWindow builds: the page at index 0 and the new-window flag
// at index 2. A first atom that is no symbol is recorded as an empty page name. The class is
// looked up once, at the first construction, which can only come after its registration.
void *unibrowser_new(t_symbol *, long argc, t_atom *argv)
{
    static t_class *const c = class_findbyname(sym("nobox"), sym("unibrowser"));
    auto *x = static_cast<UniBrowser *>(object_alloc(c));
    if (!x)
        return nullptr;
    x->page = argc > 0 && argv[0].a_type == ATOM_SYMBOL ? argv[0].a_w.w_sym : nullptr;
    x->newWindow = argc > 2 ? static_cast<long>(atom_getlong(argv + 2)) : 0;
    std::lock_guard<std::mutex> guard(g_docLock);
    g_docRequests.push_back({x->page ? x->page->s_name : "", x->newWindow});
    return x;
}

// Stays null when another class already had the name or when registration failed; openDocWindow
// relies on that to leave a real window alone.
t_class *g_uniBrowserStandIn = nullptr; /* set once, before any window is made */

// The check for an existing class runs a single time, at the first openDocWindow, so a real
// "unibrowser" class has to be registered before then to be the one used.
void registerUniBrowserStandIn()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (class_findbyname(sym("nobox"), sym("unibrowser")))
            return;
        t_class *c = class_new("unibrowser", asMethod(&unibrowser_new), nullptr, sizeof(UniBrowser), nullptr,
                               ATOM_VARLIST, 0);
        if (c && class_register(sym("nobox"), c) == 0)
            g_uniBrowserStandIn = c;
    });
}

/* Makes the documentation window showing page (none for its start page). */
void showDocWindow(t_symbol *page, long newWindow)
{
    t_atom a[3];
    if (page)
        atom_setsym(a, page);
    else
        atom_setsym(a, sym(""));
    atom_setlong(a + 1, 0);
    atom_setlong(a + 2, newWindow);
    zov::app::openDocWindow(3, a);
}

// The key is read at the moment of the call. For "htmlref" that is when the deferred part runs,
// not when the message arrived.
long optionWindowFlag() { return OptionKeyDown() ? 1 : 0; }

bool isSymbolAtom(const t_atom *a) { return a && a->a_type == ATOM_SYMBOL && a->a_w.w_sym; }

std::string urlEncoded(const std::string &text)
{
    // Leaves room for every byte to grow into a three-character "%XX" plus the terminator, so a
    // 5-byte name gets 16 bytes. The resize afterwards cuts the string back to the text actually
    // written.
    std::string out(text.size() * 3 + 1, '\0');
    charset_urlencode(text.c_str(), out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Tries the name as a file on the search path first and shows it in the documentation window; only
// a name with no file behind it is tested for an address scheme and passed to the browser. A name
// that is neither answers -1. "opendoc" asks for a new window, while the other callers leave that
// to the Option key.
t_zov_err zov_showdoc(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    const long newWindow = s == sym("opendoc") ? 1 : optionWindowFlag();
    if (argc < 1 || !argv || !isSymbolAtom(argv)) {
        error("zov showdoc needs URL/filename and optional style arg");
        return -1;
    }
    std::string name = argv[0].a_w.w_sym->s_name;
    // The anchor is the third atom; the second, the style, is accepted but not used.
    t_symbol *anchor = argc > 2 && isSymbolAtom(argv + 2) ? argv[2].a_w.w_sym : nullptr;
    if (name.size() >= MAX_PATH_CHARS)
        return -1;
    // The lookup takes a writable buffer, so it gets a copy and name keeps the text from which the
    // page address is built.
    char buf[MAX_PATH_CHARS];
    std::strncpy(buf, name.c_str(), sizeof buf - 1);
    buf[sizeof buf - 1] = 0;
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(buf, &path, &type, nullptr, 0) == 0) {
        // With no object bound to this symbol the found file still counts as handled, and no
        // window is opened.
        if (!sym("##virerorud_docs##")->s_thing)
            return ZOV_ERR_NONE;
        std::string prefix = "#documentation/";
        // The suffix picks the kind of page: "foo.zovref.xml" becomes "#zovobject/foo", while
        // "bar.zovvig.xml" keeps its suffix and becomes "#documentation/bar.zovvig.xml".
        if (const std::size_t at = name.find(".zovref.xml"); at != std::string::npos) {
            name.resize(at);
            prefix = "#zovobject/";
        }
        if (anchor)
            name += std::string("#") + anchor->s_name;
        showDocWindow(gensym((prefix + urlEncoded(name)).c_str()), newWindow);
        return ZOV_ERR_NONE;
    }
    for (const char *scheme : {"http:", "https:", "file:", "ftp:"}) {
        if (name.find(scheme) != std::string::npos) {
            t_atom a;
            atom_setsym(&a, argv[0].a_w.w_sym);
            object_method_typed(x, sym("launchbrowser"), 1, &a, nullptr);
            return ZOV_ERR_NONE;
        }
    }
    return -1;
}

// The deferred half of zov_htmlref: finds the object's reference file and passes its full path
// name to zov_showdoc. It passes "showdoc" as the message whatever was received, so the Option key
// decides about a new window. A name too long for the buffer ends in the same console text as a
// file not found.
void *zov_dohtml_ref(void *x, t_symbol *, short argc, t_atom *argv)
{
    if (argc < 1 || !argv || !isSymbolAtom(argv))
        return nullptr;
    const char *object = argv[0].a_w.w_sym->s_name;
    std::string file = std::string(object) + ".zovref.xml";
    char buf[MAX_PATH_CHARS];
    char full[MAX_PATH_CHARS];
    short path = 0;
    uint32_t type = 0;
    if (file.size() < sizeof buf) {
        std::strcpy(buf, file.c_str());
        if (locatefile_extended(buf, &path, &type, nullptr, 0) == 0 && path_topathname(path, buf, full) == 0) {
            t_atom a;
            atom_setsym(&a, gensym(full));
            zov_showdoc(static_cast<t_object *>(x), sym("showdoc"), 1, &a);
            return nullptr;
        }
    }
    post("Zov could not locate %s.zovref.xml", object);
    post("Please make sure that the xml object ");
    post("reference is in the Zov search path.");
    return nullptr;
}

void zov_htmlref(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    defer_medium(x, asMethod(&zov_dohtml_ref), s, static_cast<short>(std::min<long>(argc, 32767)), argv);
}

// A missing page name, or an atom that is no symbol, turns into the empty symbol. "openunibrowser"
// forces a new window.
void zov_showbrowserwindow(t_object *, t_symbol *s, long argc, t_atom *argv)
{
    t_symbol *page = argc > 0 && argv && isSymbolAtom(argv) ? argv[0].a_w.w_sym : sym("");
    showDocWindow(page, s == sym("openunibrowser") ? 1 : optionWindowFlag());
}

t_atom_long zov_reference(t_object *x, t_symbol *s, long, t_atom *)
{
    auto *window = reinterpret_cast<t_object *>(object_attr_getobj(x, sym("activewindow")));
    // The active window gets the first chance, and its answer becomes the result. The method test
    // comes first because a window need not have a "reference" method.
    if (window && zgetfn(window, sym("reference")))
        return reinterpret_cast<t_atom_long>(object_method(window, sym("reference"), s));
    showDocWindow(nullptr, optionWindowFlag());
    return 0;
}

// The message's own name is the page's file name: "docnew" shows
// "#documentation/docnew.zovvig.xml". "docintro" is the exception and passes no page.
void zov_docmenu_zovvig(t_object *, t_symbol *s, long, t_atom *)
{
    t_symbol *page = s == sym("docintro") ? nullptr
                                          : gensym((std::string("#documentation/") + s->s_name + ".zovvig.xml").c_str());
    showDocWindow(page, optionWindowFlag());
}

// As with the zovvig pages, the message name is the file name: "zovindex" shows
// "#documentation/zovindex.zovtut.xml".
void zov_docmenu_zovtut(t_object *, t_symbol *s, long, t_atom *)
{
    showDocWindow(gensym((std::string("#documentation/") + s->s_name + ".zovtut.xml").c_str()), optionWindowFlag());
}

/* The reference page of an object name as a file name, "" when it would not fit the name
   buffers of the lookups. */
std::string refPageFile(const char *object)
{
    // The object's name is first mapped to the name its page goes by, so "jpatcher" without a help
    // name of its own gives "patcher.zovref.xml".
    std::string file = std::string(object_refpage_objname2objname(gensym(object))->s_name) + ".zovref.xml";
    return file.size() < MAX_FILENAME_CHARS ? file : std::string();
}

/* The whole file, or false when it cannot be opened or read. */
bool readWholeFile(const char *name, short path, std::string &text)
{
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, PATH_READ_PERM) != 0)
        return false;
    t_ptr_uint size = 0;
    bool read = sysfile_geteof(fh, &size) == ZOV_ERR_NONE;
    if (read) {
        text.assign(size, '\0');
        t_ptr_uint count = size;
        read = sysfile_read(fh, &count, text.data()) == ZOV_ERR_NONE;
        // A read may deliver fewer bytes than the file size, so the text is cut to the count that
        // came back; after a failed read it is emptied. An empty file counts as read, with empty
        // text.
        text.resize(read ? count : 0);
    }
    sysfile_close(fh);
    return read;
}

/* The picture "<page>.png" beside the page (in its "images" folder), else on the search path,
   as base-64 PNG text; "" without one. */
std::string pagePicture(const std::string &page, short pagePath)
{
    char name[MAX_FILENAME_CHARS];
    // The 4 is the length of ".png", and the equal case is refused to leave room for the
    // terminator.
    if (page.size() + 4 >= sizeof name)
        return {};
    std::snprintf(name, sizeof name, "%s.png", page.c_str());
    short path = 0;
    short images = 0;
    if (path_getpath(pagePath, "images", &images) == 0 && path_exists(images, name))
        path = images;
    // Path id 0 means the "images" folder had no such file; only then is the search path tried.
    uint32_t type = 0;
    if (!path && locatefile_extended(name, &path, &type, nullptr, 0) != 0)
        return {};
    t_jsurface *picture = jgraphics_image_surface_create_from_file(name, path);
    if (!picture)
        return {};
    char *base64 = nullptr;
    long size = 0;
    jgraphics_write_image_surface_to_base64(picture, 0, &base64, &size);
    jgraphics_surface_destroy(picture);
    // The length comes from size and not from a terminator. The string takes its own copy, so the
    // buffer can be freed right after.
    std::string text = base64 && size > 0 ? std::string(base64, static_cast<std::size_t>(size)) : std::string();
    if (base64)
        sysmem_freeptr(base64);
    return text;
}

// Answers a dictionary even when there is nothing to put in it: a bad argument, a missing page or
// an empty file gives an empty one, and null comes back only when none could be made. The caller
// frees it. This differs from htmlForXmlDoc, which answers null on failure.
t_dictionary *refxmlForObject(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = dictionary_new();
    if (!d || argc < 1 || !argv || !isSymbolAtom(argv))
        return d;
    const std::string file = refPageFile(argv[0].a_w.w_sym->s_name);
    char name[MAX_FILENAME_CHARS];
    short path = 0;
    uint32_t type = 0;
    std::string xml;
    // The copy sits inside the condition so that it runs only for a name known to fit, and before
    // the lookup that needs it.
    if (file.empty() || (std::strcpy(name, file.c_str()), locatefile_extended(name, &path, &type, nullptr, 0) != 0) ||
        !readWholeFile(name, path, xml))
        return d;
    /* the text is cut at a zero byte, as a terminated read of the file would be */
    xml.resize(std::strlen(xml.c_str()));
    if (xml.empty())
        return d;
    dictionary_appendstring(d, gensym("xml"), escapeForPage(xml).c_str());
    // The picture goes by the mapped page name, not the name asked for: "patcher.zovref.xml" leads
    // to "patcher.png".
    const std::string picture = pagePicture(file.substr(0, file.size() - std::strlen(".zovref.xml")), path);
    if (!picture.empty())
        dictionary_appendstring(d, gensym("image"), picture.c_str());
    return d;
}

/* A folder's full path name in the program's own form, or "". */
std::string folderName(short path)
{
    // An empty file name makes the conversion yield the folder itself.
    char name[MAX_PATH_CHARS];
    return path_topathname(path, "", name) == 0 ? name : "";
}

/* A path name in the slash style without a closing slash, or "". */
std::string slashName(const std::string &name)
{
    char slash[MAX_PATH_CHARS];
    if (name.empty() || path_nameconform(name.c_str(), slash, PATH_STYLE_SLASH, PATH_TYPE_BOOT) != 0)
        return {};
    std::string text = slash;
    // Stops at one character so that the root "/" survives, while "/usr/share/" becomes
    // "/usr/share".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/* A style-sheet parameter: the text between double quotes, ending in "/", percent-encoded. */
std::string quotedFolder(const std::string &prefix, const std::string &folder)
{
    std::string text = folder;
    if (text.empty() || text.back() != '/')
        text += '/';
    return "\"" + prefix + urlEncoded(text) + "\"";
}

// Falls back to "." when the target is empty, when the conversion fails and when the result is
// empty, so the parameter built from it names some folder in each case.
std::string relativeFolder(short base, const std::string &target)
{
    char out[MAX_PATH_CHARS] = "";
    if (target.empty() || path_torelativepath(base, target.c_str(), out) != 0)
        return ".";
    return out[0] ? out : ".";
}

// Turns a reference, vignette or tutorial file into HTML by running the "zovxslt" object over it.
// Other names, a file not found, a missing class or folder, and a failed conversion all answer
// null. The caller frees the dictionary.
t_dictionary *htmlForXmlDoc(t_symbol *document)
{
    if (!document || std::strlen(document->s_name) >= MAX_FILENAME_CHARS)
        return nullptr;
    std::string name = document->s_name;
    // Only reference names go through the name mapping, and whatever follows the suffix is
    // dropped. "jpatcher.zovref.xml" can thus be served from "patcher.zovref.xml".
    if (const std::size_t at = name.find(".zovref.xml"); at != std::string::npos) {
        name = refPageFile(name.substr(0, at).c_str());
        if (name.empty())
            return nullptr;
    } else if (name.find(".zovvig.xml") == std::string::npos && name.find(".zovtut.xml") == std::string::npos) {
        return nullptr;
    }
    char file[MAX_FILENAME_CHARS];
    // Fits in either case: the document's length was tested at the top, and refPageFile answers an
    // empty name for one that is too long.
    std::strcpy(file, name.c_str());
    short path = 0;
    uint32_t type = 0;
    if (locatefile_extended(file, &path, &type, nullptr, 0) != 0)
        return nullptr;
    if (!class_findbyname(sym("nobox"), sym("zovxslt")))
        return nullptr;
    auto *processor = static_cast<t_object *>(object_new(sym("nobox"), sym("zovxslt")));
    if (!processor)
        return nullptr;
    short interfaces = 0;
    short sheets = 0;
    t_dictionary *d = nullptr;
    if (path_sysnameinpath("interfaces", &interfaces) == 0 && path_getpath(interfaces, "xslt", &sheets) == 0) {
        const std::string folder = folderName(path);
        const std::string sheetFolder = folderName(sheets);
        short docs = 0;
        short pages = 0;
        // The reference page folder is optional; without it the factorydir parameter falls back to
        // "./".
        const bool factory = path_sysnameinpath("docs", &docs) == 0 && path_getpath(docs, "refpages", &pages) == 0;
        const std::string thisdir = quotedFolder("", relativeFolder(path, sheetFolder));
        const std::string xsltdir = quotedFolder("", relativeFolder(sheets, folder));
        const std::string factorydir = quotedFolder("", factory ? relativeFolder(sheets, folderName(pages)) : ".");
        const std::string fileurl = quotedFolder("file://", slashName(folder));
        const std::string full = slashName(folder) + "/" + file;
        // Name and value pairs closed by a null pointer. The values point into the strings above,
        // which therefore have to live until the "xsltproc" call returns.
        const char *parameters[] = {"thisdir", thisdir.c_str(), "xsltdir", xsltdir.c_str(), "factorydir",
                                    factorydir.c_str(), "fileurl", fileurl.c_str(), nullptr};
        // The returned text belongs to this function and is released below even when no dictionary
        // could be made for it.
        if (auto *html = static_cast<char *>(object_method(processor, sym("xsltproc"), full.c_str(), parameters))) {
            d = dictionary_new();
            if (d)
                dictionary_appendstring(d, gensym("html"), html);
            sysmem_freeptr(html);
        }
    }
    object_free(processor);
    return d;
}

t_dictionary *zov_htmlforxmldoc(t_object *, t_symbol *, long argc, t_atom *argv)
{
    return argc > 0 && argv && isSymbolAtom(argv) ? htmlForXmlDoc(argv[0].a_w.w_sym) : nullptr;
}

std::mutex g_snippetLock;
SnippetAction g_snippetAction = nullptr; /* guarded by g_snippetLock */

/* The page's snippet actions: "error" is written into the request and the file page hears
   "snippet_callback" with the message name and the request. */
void zov_snippet_action_frombrowser(t_object *, t_symbol *s, long argc, t_atom *argv)
{
    t_dictionary *request = argc > 0 ? dictionaryOfAtom(argv) : nullptr;
    if (!request)
        return;
    t_object *page = zovReceiver(sym("##virerorud_file##"));
    t_object *snippet = nullptr;
    // Remains -1 when the request has no "snippet" dictionary or when no action is set.
    long result = -1;
    // The entry arrives as a plain object, so its class is checked before the cast to a dictionary
    // below.
    if (dictionary_getdictionary(request, sym("snippet"), &snippet) == ZOV_ERR_NONE && snippet &&
        object_classname(snippet) == sym("dictionary")) {
        SnippetAction action;
        {
            // The pointer is copied under the lock and called after its release, so an action may
            // itself call setSnippetAction without a deadlock.
            std::lock_guard<std::mutex> guard(g_snippetLock);
            action = g_snippetAction;
        }
        if (action)
            result = action(s, reinterpret_cast<t_dictionary *>(snippet));
    }
    // Written into the sender's own request before the page is tested, so the result is there even
    // when no file page is bound.
    dictionary_appendlong(request, sym("error"), result);
    if (!page)
        return;
    t_atom a[2];
    atom_setsym(a, s);
    atom_setobj(a + 1, request);
    object_method_typed(page, sym("snippet_callback"), 2, a, nullptr);
}

void docNothing(t_object *, t_symbol *, long, t_atom *) {}
void zov_openrefbar(t_object *, t_symbol *) {}

// Several names share a handler that tells them apart by the message symbol. For the zovvig and
// zovtut rows that symbol is also the page's file name, so renaming such a row changes the page it
// opens.
const ZovMessage docRows[] = {
    {"launchbrowser", asMethod(&zov_launchbrowser), {ATOM_VARLIST}},
    {"launch_browser", asMethod(&zov_launchbrowser), {ATOM_VARLIST}},
    {"htmlref", asMethod(&zov_htmlref), {ATOM_VARLIST}},
    {"html_ref", asMethod(&zov_htmlref), {ATOM_VARLIST}},
    {"showdoc", asMethod(&zov_showdoc), {ATOM_VARLIST}},
    {"opendoc", asMethod(&zov_showdoc), {ATOM_VARLIST}},
    {"openweb", asMethod(&zov_showweb), {ATOM_VARLIST}},
    {"showunibrowser", asMethod(&zov_showbrowserwindow), {ATOM_VARLIST}},
    {"openunibrowser", asMethod(&zov_showbrowserwindow), {ATOM_VARLIST}},
    {"reference", asMethod(&zov_reference), {ATOM_VARLIST}},
    {"docintro", asMethod(&zov_docmenu_zovvig), {ATOM_VARLIST}},
    {"docnew", asMethod(&zov_docmenu_zovvig), {ATOM_VARLIST}},
    {"doctesting", asMethod(&zov_docmenu_testing), {ATOM_VARLIST}},
    {"docuvra", asMethod(&zov_docmenu_zovvig), {ATOM_VARLIST}},
    {"shortcuts", asMethod(&zov_docmenu_zovvig), {ATOM_VARLIST}},
    {"keycommands", asMethod(&zov_docmenu_zovvig), {ATOM_VARLIST}},
    {"zovindex", asMethod(&zov_docmenu_zovtut), {ATOM_VARLIST}},
    {"sivoindex", asMethod(&zov_docmenu_zovtut), {ATOM_VARLIST}},
    {"vorindex", asMethod(&zov_docmenu_zovtut), {ATOM_VARLIST}},
    {"supportpage", asMethod(&zov_supportpage), {ATOM_VARLIST}},
    {"communitypage", asMethod(&zov_communitypage), {ATOM_VARLIST}},
    /* Code calls these two with object_method and frees the dictionary they answer; a typed
       message would drop it, so they are not reachable from patchers. */
    {"refxmlforobject", asMethod(&refxmlForObject), {ATOM_NOTCALLABLE}},
    {"htmlforxmldoc", asMethod(&zov_htmlforxmldoc), {ATOM_NOTCALLABLE}},
    {"refgen", asMethod(&docNothing), {ATOM_VARLIST}},
    {"ref_generate", asMethod(&docNothing), {ATOM_VARLIST}},
    {"snippet_edit", asMethod(&zov_snippet_action_frombrowser), {ATOM_VARLIST}},
    {"snippet_open", asMethod(&zov_snippet_action_frombrowser), {ATOM_VARLIST}},
    {"snippet_copy", asMethod(&zov_snippet_action_frombrowser), {ATOM_VARLIST}},
    {"snippet_duplicate", asMethod(&zov_snippet_action_frombrowser), {ATOM_VARLIST}},
    {"snippet_delete", asMethod(&zov_snippet_action_frombrowser), {ATOM_VARLIST}},
    {"openrefbar", asMethod(&zov_openrefbar), {ATOM_SYMBOL}},
};

} // namespace

/* The address reaches the box as one symbol, set after the box is made: written into the box
   text it would be parsed, and "@..." words in it could choose another class or attributes. */
void zov_showweb(t_object *, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv || !isSymbolAtom(argv)) {
        error("zov showweb needs URL/filename");
        return;
    }
    // Zero and null make atom_setparse allocate the atoms; they are freed as soon as the
    // dictionary has been filled from them.
    long count = 0;
    t_atom *atoms = nullptr;
    atom_setparse(&count, &atoms,
                  "@defrect 50.0 50.0 600.0 700.0 @title \"Web Page\" @bgcolor 1.0 1.0 1.0 1.0 @noedit 1 "
                  "@presentation 0 @workspacedisabled 1 @lefttoolbarpinned 2 @righttoolbarpinned 2 "
                  "@toptoolbarpinned 2 @bottomtoolbarpinned 2");
    t_dictionary *d = dictionary_new();
    attr_args_dictionary(d, static_cast<short>(count), atoms);
    sysmem_freeptr(atoms);
    t_atom a;
    atom_setobj(&a, d);
    auto *patcher = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("jpatcher"), 1, &a));
    // Released before the test for a failed patcher, so both outcomes free it.
    object_free(d);
    if (!patcher)
        return;
    jpatcher_set_locked(patcher, 1);
    if (t_object *box = newobject_sprintf(patcher, "@zovclass jweb @patching_rect 0.0 0.0 600.0 700.0 @scrollbars 1 "
                                                   "@autosize 1"))
        object_attr_setsym(box, sym("url"), argv[0].a_w.w_sym);
    // Shown last, when the patcher is locked and the box has its address.
    object_method(patcher, sym("vis"));
}

ZovMessageRows zovDocRows() { return {docRows, std::size(docRows)}; }

// Puts a backslash before each backslash and double quote, so that say "hi" becomes say \"hi\".
// Other characters, line ends included, pass unchanged.
std::string escapeForPage(const std::string &text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

// Null removes the action, after which snippet messages report -1. A replaced action may still be
// running when this returns, because it is called outside the lock.
void setSnippetAction(SnippetAction action)
{
    std::lock_guard<std::mutex> guard(g_snippetLock);
    g_snippetAction = action;
}

void openDocWindow(long argc, t_atom *argv)
{
    // Has to come before the object is made, so that the class name resolves even when no real
    // window class exists.
    registerUniBrowserStandIn();
    auto *window = static_cast<t_object *>(object_new_typed(sym("nobox"), sym("unibrowser"), argc, argv));
    /* A real window lives on its own until the user closes it; the stand-in shows nothing and
       has recorded the request, so it goes at once. */
    if (window && g_uniBrowserStandIn && object_class(window) == g_uniBrowserStandIn)
        object_free(window);
}

// Hands over the requests in the order they were recorded and leaves the list empty, so each one
// is delivered once.
std::vector<DocWindowRequest> takeDocWindowRequests()
{
    std::lock_guard<std::mutex> guard(g_docLock);
    std::vector<DocWindowRequest> taken;
    taken.swap(g_docRequests);
    return taken;
}

// In a headless run nothing is started and the answer is -1.
int launchBrowser(const char *address)
{
    if (headless())
        return -1;
    return spawnBrowser(address);
}

int spawnBrowser(const char *address)
{
    // xdg-open would read an argument with a leading dash as an option instead of an address.
    if (!address || !*address || address[0] == '-')
        return EINVAL;
    std::string arg(address);
    char name[] = "xdg-open";
    char *args[] = {name, arg.data(), nullptr};
    pid_t pid = 0;
    // The error number is the return value itself, not errno. A 0 means only that the process
    // started; whether xdg-open then managed to open the address is not reported. The program name
    // is looked up on PATH, and the child gets this process's environment.
    const int err = posix_spawnp(&pid, name, nullptr, nullptr, args, environ);
    if (err != 0)
        return err;
    /* the launcher returns at once once the browser has the address; reap it off this thread */
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return 0;
}

} // namespace zov::app

// The entry for C callers. They own the returned dictionary and have to free it.
extern "C" t_dictionary *zov_refxmlforobject(t_object *x, t_symbol *s, long argc, t_atom *argv)
{
    return zov::app::refxmlForObject(x, s, argc, argv);
}

extern "C" t_dictionary *zov_dohtmlforxmldoc(t_symbol *name) { return zov::app::htmlForXmlDoc(name); }

// Maps an object name to the name its reference page goes by: the recorded help name if there is
// one, else "patcher" for "jpatcher", else the name itself. A null name gives the empty symbol, so
// a caller can read the result's text without a test.
extern "C" t_symbol *object_refpage_objname2objname(t_symbol *name)
{
    if (!name)
        return gensym("");
    // Tested before the help name lookup, so these three keep their own pages whatever help name
    // is recorded for them.
    if (name == gensym("vor.qt.movie") || name == gensym("vor.qt.grab") || name == gensym("vor.qt.record"))
        return name;
    char help[MAX_FILENAME_CHARS];
    if (nametab_helpname(help, name) && help[0])
        return gensym(help);
    return name == gensym("jpatcher") ? gensym("patcher") : name;
}
