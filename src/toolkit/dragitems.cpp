/*
 * Builds the items that a drag carries and finds or restarts the single drag object that holds
 * them. Each constructor registers the three item classes on first use and fills a record whose
 * role is read back as an attribute. fileDrag and jdrag_color_tostring ask jdrag_newhash for a
 * drag and add items only when it is fresh, while jdrag_url_tostring compares its text with the
 * first item of the current drag. shortenFileNames works on a drag that already has its items,
 * through their getname and setname methods.
 */
#include "toolkit/dragitems.h"

#include <juce_graphics/juce_graphics.h>

#include <cstring>

#include "files/charset.h"
#include "files/md5.h"
#include "files/searchpath.h"
#include "kernel/symbols.h"
#include "zov/attributeapi.h"
#include "zov/attributeattributes.h"
#include "zov/attributes.h"
#include "zov/classes.h"
#include "zov/filekinds.h"
#include "zov/memory.h"
#include "zov/objects.h"
#include "zov/pathnames.h"
#include "zov/stringobject.h"

namespace zov::toolkit {
namespace {

/* The role comes first in every item record: the role test reads it as an attribute. */
struct t_filedrag {
    t_object ob;
    t_symbol *dragrole;
    t_symbol *name;
    t_symbol *hash;
};

struct t_colordrag {
    t_object ob;
    t_symbol *dragrole;
    // Red, green, blue and alpha, in that order; the "color" attribute exposes these four doubles
    // in place by their offset.
    double color[4];
    t_symbol *hash;
    t_symbol *label;
};

struct t_urldrag {
    // The object header has to stay first, because a pointer to it is cast back to the whole
    // record in jdrag_url_tostring.
    t_object ob;
    t_symbol *dragrole;
    // Owned by the item and released in urlFree. It keeps the full text, prefix included, while
    // objectName holds only what follows "object:".
    t_string *url;
    t_symbol *objectName;
};

t_class *g_fileClass = nullptr;
t_class *g_colorClass = nullptr;
t_class *g_urlClass = nullptr;

t_symbol *fileGetName(t_filedrag *x) { return x->name; }
void fileSetName(t_filedrag *x, t_symbol *name) { x->name = name; }

t_symbol *urlGetName(t_urldrag *x)
{
    // A plain URL answers the empty symbol rather than null, so it counts as an item with an empty
    // name.
    return x->dragrole == gensym("object") ? x->objectName : gensym("");
}

void urlFree(t_urldrag *x)
{
    if (x->url)
        object_free(x->url);
    x->url = nullptr;
}

void addRole(t_class *c, long offset)
{
    class_addattr(c, attr_offset_new("dragrole", gensym("symbol"), 0, nullptr, nullptr, offset));
}

void registerItemClasses()
{
    // The file class stands for all three: they are registered together on the first call, and
    // later calls return here.
    if (g_fileClass)
        return;
    t_class *c = class_new("filedrag", nullptr, nullptr, sizeof(t_filedrag), nullptr, 0, 0);
    addRole(c, offsetof(t_filedrag, dragrole));
    class_addmethod(c, asMethod(&fileGetName), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&fileSetName), "setname", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_fileClass = c;

    c = class_new("colordrag", nullptr, nullptr, sizeof(t_colordrag), nullptr, 0, 0);
    addRole(c, offsetof(t_colordrag, dragrole));
    class_addattr(c, attr_offset_array_new("color", gensym("float64"), 4, 0, nullptr, nullptr, 0,
                                           offsetof(t_colordrag, color)));
    class_attr_addattr_parse(c, "color", "paint", gensym("long"), 0, "1");
    class_addattr(c, attr_offset_new("label", gensym("symbol"), 0, nullptr, nullptr, offsetof(t_colordrag, label)));
    class_register(gensym("nobox"), c);
    g_colorClass = c;

    c = class_new("urldrag", nullptr, asMethod(&urlFree), sizeof(t_urldrag), nullptr, 0, 0);
    addRole(c, offsetof(t_urldrag, dragrole));
    class_addmethod(c, asMethod(&urlGetName), "getname", ATOM_NOTCALLABLE, 0);
    class_register(gensym("nobox"), c);
    g_urlClass = c;
}

bool isAscii(const std::string &s)
{
    // The bytes are read as unsigned; with a signed char, bytes from 0x80 up would be negative and
    // the test would miss them.
    for (unsigned char ch : s)
        if (ch >= 0x80)
            return false;
    return true;
}

/* The program's own text form of a path name (non-ASCII names are conformed). */
std::string conformed(const std::string &path)
{
    if (isAscii(path))
        return path;
    char *out = nullptr;
    long length = 0;
    // When conforming fails, the path is used as it came, so a file is not lost from the drag
    // because of its name.
    if (zovstring_conform(path.c_str(), static_cast<long>(path.size()), &out, &length) != 0 || !out)
        return path;
    std::string s(out, static_cast<std::size_t>(length));
    sysmem_freeptr(out);
    return s;
}

// Finds the folder and file name of a path and asks for the role that belongs to that kind of
// file. It first resolves the path as given, then tries the bare name on the search path; a file
// of no known kind gets the role "file".
t_symbol *kindOf(const std::string &path)
{
    char filename[MAX_PATH_CHARS] = {0};
    short folder = 0;
    if (path_frompathname(path.c_str(), &folder, filename) != 0 || !folder) {
        folder = 0;
        char name[MAX_PATH_CHARS] = {0};
        const std::size_t cut = path.find_last_of('/');
        std::strncpy(name, (cut == std::string::npos ? path : path.substr(cut + 1)).c_str(), sizeof name - 1);
        uint32_t type = 0;
        // filename gets its copy before the lookup, which is handed name as a writable buffer, so
        // it holds the bare name whatever happens to name.
        std::strncpy(filename, name, sizeof filename - 1);
        if (locatefile_extended(name, &folder, &type, nullptr, 0) != 0)
            folder = 0;
    }
    t_symbol *kind = nullptr;
    if (filekind_getname(filename, folder, &kind) != 0 || !kind)
        kind = gensym("file");
    return kind;
}

} // namespace

t_jdrag *fileDrag(const std::vector<std::string> &paths, bool *isNew)
{
    std::string joined;
    for (const std::string &p : paths)
        joined += p;
    // The joined paths are hashed in list order: /a then /b hashes "/a/b", while the reverse order
    // hashes "/b/a" and starts another drag.
    t_symbol *hash = gensym(zov::files::md5Hex(joined.data(), joined.size()).c_str());
    long fresh = 0;
    t_jdrag *drag = jdrag_newhash(hash, &fresh);
    if (isNew)
        *isNew = fresh != 0;
    // A drag that is not fresh already has its items, and adding them again would double them.
    if (!drag || !fresh)
        return drag;
    for (const std::string &p : paths) {
        const std::string name = conformed(p);
        if (t_object *item = filedrag_new(hash, gensym(name.c_str()), kindOf(name)))
            jdrag_additem(&drag->ob, item, 0);
    }
    return drag;
}

void shortenFileNames(t_jdrag *drag)
{
    const long n = jdrag_itemcount(&drag->ob);
    for (long i = 0; i < n; ++i) {
        t_object *item = dragItemObject(&drag->ob, i);
        t_symbol *name = dragItemName(&drag->ob, i);
        // Colour and URL items have no setname method, so they are passed over here.
        if (!item || !name || !understands(item, gensym("setname")))
            continue;
        char filename[MAX_PATH_CHARS] = {0};
        short folder = 0;
        if (path_frompathname(name->s_name, &folder, filename) != 0 || !filename[0]) {
            // With folder back at 0 the test below fails, so a name that can't be resolved keeps
            // its present form.
            folder = 0;
            std::strncpy(filename, name->s_name, sizeof filename - 1);
        }
        char search[MAX_PATH_CHARS] = {0};
        std::strncpy(search, filename, sizeof search - 1);
        short found = 0;
        uint32_t type = 0;
        // Being found is not enough; it must be in the same folder. If the item is /a/x.wav and
        // the search path finds /b/x.wav first, the bare name would open the other file, so the
        // full path stays.
        if (locatefile_extended_flags(search, &found, &type, nullptr, 0, 9) == 0 && folder && found == folder)
            object_method(item, gensym("setname"), gensym(filename));
    }
}

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" {

t_object *filedrag_new(t_symbol *hash, t_symbol *name, t_symbol *kind)
{
    registerItemClasses();
    auto *x = static_cast<t_filedrag *>(object_alloc(g_fileClass));
    if (!x)
        return nullptr;
    x->dragrole = kind ? kind : gensym("file");
    x->name = name ? name : gensym("");
    x->hash = hash;
    return &x->ob;
}

t_object *colordrag_new(t_symbol *hash, t_symbol *label, double r, double g, double b, double a)
{
    registerItemClasses();
    auto *x = static_cast<t_colordrag *>(object_alloc(g_colorClass));
    if (!x)
        return nullptr;
    x->dragrole = gensym("color");
    x->color[0] = r;
    x->color[1] = g;
    x->color[2] = b;
    x->color[3] = a;
    x->hash = hash;
    x->label = label ? label : gensym("");
    return &x->ob;
}

t_object *urldrag_new(const char *url)
{
    registerItemClasses();
    auto *x = static_cast<t_urldrag *>(object_alloc(g_urlClass));
    if (!x)
        return nullptr;
    const char *u = url ? url : "";
    static const char prefix[] = "object:";
    // The comparison leaves out the terminator and covers the 7 characters of "object:". The text
    // "object:foo" gets the role "object" and the name "foo"; other text gets the role "url" and
    // an empty name.
    const bool isObject = std::strncmp(u, prefix, sizeof prefix - 1) == 0;
    x->dragrole = gensym(isObject ? "object" : "url");
    x->url = string_new(u);
    x->objectName = gensym(isObject ? u + sizeof prefix - 1 : "");
    return &x->ob;
}

const char *jdrag_color_tostring(t_symbol *label, double r, double g, double b, double a)
{
    const juce::Colour c = juce::Colour::fromFloatRGBA(static_cast<float>(r), static_cast<float>(g),
                                                       static_cast<float>(b), static_cast<float>(a));
    // The key is the colour rounded to 8 bits a channel and written in hex, opaque red being
    // "ffff0000". Colours that differ by less than this rounding therefore share one drag.
    t_symbol *hash = gensym(c.toString().toRawUTF8());
    long isNew = 0;
    t_jdrag *drag = jdrag_newhash(hash, &isNew);
    if (!drag)
        return "";
    if (isNew) {
        if (t_object *item = colordrag_new(hash, label, r, g, b, a))
            jdrag_additem(&drag->ob, item, 0);
    } else if (t_object *first = dragItemObject(&drag->ob, 0)) {
        // When the same colour is asked for again, only the label is renewed; the item and the
        // actions already offered stay as they are.
        object_attr_setsym(first, gensym("label"), label ? label : gensym(""));
    }
    return jdrag_tostring(&drag->ob);
}

const char *jdrag_url_tostring(const char *url)
{
    const char *u = url ? url : "";
    t_jdrag *current = currentDrag();
    if (t_object *first = current ? dragItemObject(&current->ob, 0) : nullptr) {
        if (object_class(first) == g_urlClass) {
            auto *item = reinterpret_cast<t_urldrag *>(first);
            // The same text as the current URL item keeps the current drag and its actions.
            // jdrag_new would empty both.
            if (item->url && std::strcmp(string_getptr(item->url), u) == 0)
                return jdrag_tostring(&current->ob);
        }
    }
    t_jdrag *drag = jdrag_new();
    if (!drag)
        return "";
    if (t_object *item = urldrag_new(u))
        jdrag_additem(&drag->ob, item, 0);
    return jdrag_tostring(&drag->ob);
}

} // extern "C"
