/*
 * Resolves the help and reference names of objects and classes and judges which method records a
 * reference page hides. The openers that take an object get its class name through namedClass and
 * pass it to the openers that take a name, which map it or report on it. installReferenceServices
 * hooks these functions into the object system, the boxes and the built-in objects, which reach
 * them through their service tables. The hooked start-up and shut-down functions own the one piece
 * of shared state, the class-information table.
 */
#include "docs/reference/referencepages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/zovdocmessages.h"
#include "app/zovobject.h"
#include "box/boxseams.h"
#include "files/charset.h"
#include "files/nametable.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/hashtab.h"
#include "kernel/symbols.h"
#include "object/attributeapi.h"
#include "object/eventcontext.h"
#include "object/neighbourservices.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "objects/objectsseams.h"
#include "parameters/objectparameter.h"

namespace {

t_hashtab *g_classInformation = nullptr; /* main thread: made at start-up, freed at shut-down */

/* The word the video extension writes second in the objects it makes ("vor" and a version),
   by which its bridge tells them from other objects. */
constexpr t_ptr_uint kVideoObjectWord = 0x766f7201;

// size counts the terminator: a 256-byte buffer takes 255 characters and the rest is cut. Null
// text gives an empty string.
void copyTruncated(char *out, std::size_t size, const char *text)
{
    std::snprintf(out, size, "%s", text ? text : "");
}

// Writes name only when it answers true, so callers must test the answer before they use it.
bool namedClass(t_object *x, t_symbol **name)
{
    t_symbol *s = x ? object_classname(x) : nullptr;
    if (!s || s == gensym(""))
        return false;
    *name = s;
    return true;
}

// Asks the video extension for the object behind x and picks the group class from what that
// object's class offers. The 3D test runs last and overwrites the first choice, so an object that
// passes both tests gets "vor.group-gl".
t_symbol *videoFallback(t_object *x)
{
    if (!obex_vor_init())
        return nullptr;
    // The getter is an atomic pointer that may still be null; the acquire load makes what was
    // written before its release visible here.
    zov::VorObGet get = ptr_zov_vor_obex_vorob_get.load(std::memory_order_acquire);
    t_object *ob = get ? get(x) : nullptr;
    if (!ob || reinterpret_cast<t_ptr_uint *>(ob)[1] != kVideoObjectWord)
        return nullptr;
    t_class *c = object_class(ob);
    if (!c)
        return nullptr;
    t_symbol *chosen = nullptr;
    if (class_adornment_get(c, gensym("vor_mop")))
        chosen = gensym("vor.group-mop");
    // A lookup that yields method_false counts as having no such method, so a test against null
    // alone would not do.
    method gl = zgetfn(ob, gensym("this_is_the_vor_class3d"));
    if (gl && gl != reinterpret_cast<method>(&method_false))
        chosen = gensym("vor.group-gl");
    return chosen;
}

// A second call keeps the existing table instead of leaking it.
void refpageInit()
{
    if (!g_classInformation)
        g_classInformation = hashtab_new(0);
}

// The pointer is cleared after the free, so a repeated call skips the table; "killjargon" is sent
// whether or not there was one.
void refpageFree()
{
    if (g_classInformation) {
        object_free(g_classInformation);
        g_classInformation = nullptr;
    }
    if (t_object *zov = zov::app::zovObject())
        object_method(zov, gensym("killjargon"));
}

} // namespace

namespace zov::docs {

bool classInformationTableExists() { return g_classInformation != nullptr; }

// The parameter test comes first, so a video object that is also a parameter gets
// "paraminspector".
t_symbol *fallbackReferenceClass(t_object *x)
{
    if (!x)
        return nullptr;
    if (object_parameter_is_parameter(x))
        return gensym("paraminspector");
    return videoFallback(x);
}

// Each service table is read, changed and written back whole, so entries filled in by others
// survive.
void installReferenceServices()
{
    NeighbourServices services = neighbourServices();
    services.refpageInit = &refpageInit;
    services.refpageFree = &refpageFree;
    setNeighbourServices(services);
    box::BoxServices box = box::boxServices();
    box.openHelp = &object_openhelp;
    box.openReference = &object_openrefpage;
    box.openQuery = &object_openquery;
    box::setBoxServices(box);
    objects::ObjectsSeams objects = objects::objectsSeams();
    objects.openHelp = &classname_openhelp;
    objects::setObjectsSeams(objects);
}

} // namespace zov::docs

extern "C" {

t_atom_long object_getrefpagefilename(t_object *x, char *buffer)
{
    t_object *patcher = nullptr;
    t_symbol *name_space = nullptr;
    // The patcher is used only when the lookup succeeds; a null x, a missing patcher and an empty
    // name space all end up as "box".
    if (x && object_obex_lookup(x, gensym("#P"), &patcher) == ZOV_ERR_NONE && patcher)
        name_space = object_attr_getsym(patcher, gensym("classnamespace"));
    if (!name_space || name_space == gensym(""))
        name_space = gensym("box");
    return object_getrefpagefilename_ext(x, name_space, buffer);
}

t_atom_long object_getrefpagefilename_ext(t_object *x, t_symbol *, char *buffer)
{
    static t_symbol *const refpagename = gensym("refpagename");
    method m = x && buffer ? zgetfn(x, refpagename) : nullptr;
    if (!m)
        return 0;
    buffer[0] = '\0';
    return reinterpret_cast<t_atom_long>(m(x, buffer));
}

void object_gethelpfilename(t_object *, char *) {}

struct dictionary *object_refpage_get_class_info(t_class *) { return nullptr; }

struct dictionary *object_refpage_get_fallback_dictionary_item(t_object *x, void *, void *)
{
    t_symbol *generic = zov::docs::fallbackReferenceClass(x);
    return generic ? static_cast<struct dictionary *>(object_refpage_get_class_info_fromclassname(generic)) : nullptr;
}

// Answers 1 when the record is flagged "undocumented" or "obsolete" for everyone, or when its
// "undocumentedfor" list holds the help name of x. For example, with the list "a b" the method is
// hidden for an object whose help name is "b" and shown for one named "c".
long object_refpage_method_is_undocumented(t_object *x, t_object *method)
{
    static t_symbol *const undocumented = gensym("undocumented");
    static t_symbol *const obsolete = gensym("obsolete");
    static t_symbol *const undocumentedfor = gensym("undocumentedfor");
    if (!method)
        return 0;
    if (object_attr_getlong(method, undocumented) || object_attr_getlong(method, obsolete))
        return 1;
    t_symbol *names[32] = {};
    long count = object_attr_getsym_array(method, undocumentedfor, 32, names);
    ::method helpname = count > 0 && x ? zgetfn(x, gensym("helpname")) : nullptr;
    if (!helpname)
        return 0;
    char help[256] = {};
    helpname(x, help);
    // Ends the text even if the method filled all 256 bytes.
    help[sizeof help - 1] = '\0';
    if (!help[0])
        return 0;
    // Symbols are interned, so equal names are the same pointer and the loop needs no string
    // compare.
    t_symbol *mine = gensym(help);
    for (long i = 0; i < count && i < 32; ++i)
        if (names[i] == mine)
            return 1;
    return 0;
}

long object_refpage_method_is_groupreference(t_object *, t_object *method)
{
    static t_symbol *const groupreference = gensym("groupreference");
    return method && object_attr_getlong(method, groupreference) ? 1 : 0;
}

void object_openhelp(t_object *x)
{
    // Must be matched by eventcontext_end, so nothing in between may return early.
    eventcontext_begin(12, 0, 0, x);
    char help[1024] = {};
    object_gethelpfilename(x, help);
    t_symbol *name = nullptr;
    if (namedClass(x, &name))
        classname_openhelp(name->s_name);
    eventcontext_end();
}

// The name reported is the first of these that exists: the entry in the name table, the file name
// of the class if it is already loaded, the name as given. The class is only looked up, not
// loaded.
void classname_openhelp(const char *name)
{
    if (!name)
        return;
    char resolved[1024] = {};
    char help[256] = {};
    t_class *loaded = nullptr;
    if (nametab_helpname(help, gensym(name)) && help[0])
        copyTruncated(resolved, sizeof resolved, help);
    else if ((loaded = class_getifloaded(gensym("box"), gensym(name))) && loaded->c_filename)
        copyTruncated(resolved, sizeof resolved, loaded->c_filename->s_name);
    else
        copyTruncated(resolved, sizeof resolved, name);
    error("no help file found for %s", resolved);
}

void object_openrefpage(t_object *x)
{
    char page[1024] = {};
    object_getrefpagefilename(x, page);
    t_symbol *name = nullptr;
    if (namedClass(x, &name))
        classname_openrefpage(name->s_name);
}

void classname_openrefpage(const char *name)
{
    char page[512];
    copyTruncated(page, sizeof page, name ? object_refpage_objname2objname(gensym(name))->s_name : "");
}

// out must have room for 512 bytes. A mapped name "abc" becomes "ulk_abc" in the two
// code-generation name spaces and stays "abc" elsewhere; a null name counts as empty.
void classname_refpagename(t_symbol *name_space, const char *name, char *out)
{
    const char *mapped = name ? object_refpage_objname2objname(gensym(name))->s_name : "";
    if (name_space == gensym("dsp.ulk") || name_space == gensym("vor.ulk"))
        std::snprintf(out, 512, "ulk_%s", mapped);
    else
        copyTruncated(out, 512, mapped);
}

void classname_openrefpage_ext(t_symbol *name_space, const char *name)
{
    char page[512];
    classname_refpagename(name_space, name, page);
}

long openhelp(const char *) { return -1; }

long openrefpage(const char *) { return -1; }

void openrefbar(const char *) {}

void object_openquery(t_object *) {}

void classname_openquery(const char *name)
{
    if (!name)
        return;
    // One byte can become three ("%XX"), so a name of 4 bytes needs at most 12 and the terminator.
    std::string encoded(std::strlen(name) * 3 + 1, '\0');
    charset_urlencode(name, encoded.data());
    char address[1024];
    std::snprintf(address, sizeof address, "#search/%s", encoded.c_str());
    /* A cut must not leave half of a "%XX". */
    std::size_t length = std::strlen(address);
    // Looks at the last two characters: an end of "%" or "%2" is removed, while a whole "%20" has
    // its sign third from the end and stays.
    for (std::size_t back = 1; back <= 2 && back <= length; ++back)
        if (address[length - back] == '%')
            address[length - back] = '\0';
    t_atom page;
    atom_setsym(&page, gensym(address));
    zov::app::openDocWindow(1, &page);
}

// The answer is the same with and without names, so callers must preset count and names to tell
// the cases apart.
t_zov_err class_attr_getnames(t_class *c, long *count, t_symbol ***names)
{
    if (!c || (zov::classFlags(c) & CLASS_FLAG_NOATTRIBUTES) || !c->c_attributes)
        return ZOV_ERR_NONE;
    hashtab_getkeys(c->c_attributes, count, names);
    return ZOV_ERR_NONE;
}

} // extern "C"
