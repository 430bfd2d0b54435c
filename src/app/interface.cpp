/* The interface file: start-up, the loader in its fixed key order, the platform variants and
   the kept "interface" dictionary.

   interface_init (which loads the file once per process) and jmenu_init start it; the loader is
   jmenu_interface_fromfile, _fromjsonfile, _fromdictionary and _getdictionary. Entries are read
   without converting them: a text is interned from its string (the kept dictionary still holds
   the string), arrays of entries are walked as they are. */
#include "app/interface.h"

#include <atomic>
#include <map>
#include <mutex>
#include <cstring>
#include <string>

#include "app/colortable.h"
#include "app/interfaceinternal.h"
#include "app/interfacetranslation.h"
#include "data/stringobject.h"
#include "files/dictionaryfiles.h"
#include "files/fileoperations.h"
#include "files/searchpath.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

extern "C" {
t_atom_long g_zov_snaptogrid = 0;
}

namespace zov::app {

namespace {

constexpr uint32_t jsonType = 'J' << 24 | 'S' << 16 | 'O' << 8 | 'N';
constexpr uint32_t textType = 'T' << 24 | 'E' << 16 | 'X' << 8 | 'T';
constexpr std::size_t maxFileName = 511;

using zov::sym;

t_symbol *emptySymbol()
{
    static t_symbol *const empty = gensym("");
    return empty;
}

/* Main thread only: everything here is built at start-up. */
bool g_menusInitialised = false;
bool g_interfaceLoaded = false;
/* s_jmenu_interface_dictionary: kept for the process; a later file's replaces it (builders are
   handed entries for the time of the call only, so nothing else points into it). */
t_dictionary *g_interface = nullptr;

/* Entries kept for a menu layer installed after the file was read; never destroyed, so that
   what no layer took stays reachable to the end of the process rather than lost at exit. */
std::vector<std::pair<InterfaceEntry, t_dictionary *>> &keptEntries()
{
    static auto *const kept = new std::vector<std::pair<InterfaceEntry, t_dictionary *>>();
    return *kept;
}
std::atomic<InterfaceBuilder> g_builder{nullptr};

void keepEntry(InterfaceEntry kind, t_dictionary *entry)
{
    if (t_dictionary *copy = dictionary_clone(entry))
        keptEntries().emplace_back(kind, copy);
}

/* The label of each menu of the interface files read, by its id; the last file's wins. */
std::mutex g_menuLabelsLock; // guards g_menuLabels
std::map<t_symbol *, t_symbol *> g_menuLabels;

void rememberMenuLabel(t_dictionary *menu)
{
    t_symbol *id = entrySymbol(menu, sym("id"));
    t_symbol *label = entrySymbol(menu, sym("label"));
    if (!label)
        label = entrySymbol(menu, sym("label_mac"));
    if (!id || !label || !label->s_name[0])
        return;
    std::lock_guard<std::mutex> hold(g_menuLabelsLock);
    g_menuLabels[id] = translated(label);
}

void build(InterfaceEntry kind, t_dictionary *entry)
{
    InterfaceBuilder builder = g_builder.load(std::memory_order_acquire);
    (builder ? builder : &buildInterfaceEntryByDefault)(kind, entry);
}

/* Each dictionary element of an array entry, in order; other elements are skipped. */
template <typename F>
void forEachDictionary(t_dictionary *d, const char *key, F f)
{
    for (const t_atom &a : entryAtoms(d, sym(key), false))
        if (t_dictionary *element = dictionaryIn(a))
            f(element);
}

void linkSymbols()
{
    static const char *const names[] = {"",        "-",      "zov",     "number",        "index",
                                        "name",    "window", "helpmenu", "updatecommand", "getassoc",
                                        "getptr",  "owner",  "<apple>", "preferences"};
    for (const char *name : names)
        gensym(name);
}

} // namespace

VariantKey::VariantKey(const char *name)
    : key(gensym(name)), mac(gensym((std::string(name) + "_mac").c_str()))
{
}

/* A string value is interned from its text and left in place: turning it into a symbol in
   the dictionary would also free the string object, work nobody needs while loading. */
t_symbol *valuesSymbol(long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return emptySymbol();
    if (atom_gettype(argv) == ATOM_SYMBOL)
        return atom_getsym(argv);
    if (t_string *text = zov::data::stringInAtom(argv)) {
        const char *chars = string_getptr(text);
        return gensym(chars ? chars : "");
    }
    return emptySymbol();
}

const char *valuesText(long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return "";
    if (atom_gettype(argv) == ATOM_SYMBOL)
        return atom_getsym(argv)->s_name;
    /* A text of one comma or semicolon reads back as that separator (the shortcut ","). */
    if (atom_gettype(argv) == ATOM_COMMA)
        return ",";
    if (atom_gettype(argv) == ATOM_SEMICOLON)
        return ";";
    t_string *text = zov::data::stringInAtom(argv);
    const char *chars = text ? string_getptr(text) : nullptr;
    return chars ? chars : "";
}

t_symbol *entrySymbol(t_dictionary *d, t_symbol *key)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!d || dictionary_getatoms_ext(d, key, 0, &argc, &argv) != ZOV_ERR_NONE)
        return nullptr;
    return valuesSymbol(argc, argv);
}

std::vector<t_atom> entryAtoms(t_dictionary *d, t_symbol *key, bool convert)
{
    long argc = 0;
    t_atom *argv = nullptr;
    if (!d || dictionary_getatoms_ext(d, key, convert ? 1 : 0, &argc, &argv) != ZOV_ERR_NONE || !argv || argc < 1)
        return {};
    return std::vector<t_atom>(argv, argv + argc);
}

t_dictionary *dictionaryIn(const t_atom &a)
{
    static t_symbol *const dictionaryClass = gensym("dictionary");
    if (atom_gettype(&a) != ATOM_OBJECT)
        return nullptr;
    void *object = atom_getobj(&a);
    return object && object_classname(object) == dictionaryClass ? static_cast<t_dictionary *>(object) : nullptr;
}

void buildInterfaceEntryByDefault(InterfaceEntry kind, t_dictionary *entry)
{
    if (kind == InterfaceEntry::Color)
        jcolor_fromdictionary(entry);
    else
        keepEntry(kind, entry);
}

void setInterfaceBuilder(InterfaceBuilder builder) { g_builder.store(builder, std::memory_order_release); }

const char *interfaceMenuLabel(t_symbol *menu)
{
    std::lock_guard<std::mutex> hold(g_menuLabelsLock);
    auto found = menu ? g_menuLabels.find(menu) : g_menuLabels.end();
    return found == g_menuLabels.end() ? nullptr : found->second->s_name;
}

std::vector<std::pair<InterfaceEntry, t_dictionary *>> takeKeptInterfaceEntries()
{
    return std::exchange(keptEntries(), {});
}

} // namespace zov::app

using namespace zov::app;

extern "C" {

void interface_linkfunctions(void)
{
    static const char *const names[] = {"openrecent", "tracestep", "tracecontinue", "traceabort",
                                        "tracepause", "getassoc", "traceenable", "tracedisable",
                                        "resume", "removeallwiretaps", "minimize", "restore",
                                        "refresh", "prev", "openrecentproject", "newproj"};
    for (const char *name : names)
        gensym(name);
}

void interface_init(void)
{
    gensym("g_zov_snaptogrid")->s_thing = reinterpret_cast<t_object *>(&g_zov_snaptogrid);
    interface_linkfunctions();
    if (g_interfaceLoaded)
        return;
    short folder = 0;
    if (path_sysnameinpath("interfaces", &folder) != 0) {
        cpost("no interfaces folder, you are in serious trouble!\n");
        return;
    }
    g_interfaceLoaded = true;
    jmenu_init();
    jmenu_interface_fromfile("zovinterface.json", folder);
    jmenu_command_setid(gensym("quit"), quitCommandId);
    jmenu_command_setid(gensym("about"), aboutCommandId);
    jmenu_command_setid(gensym("preferences"), preferencesCommandId);
}

void jmenu_init(void)
{
    if (g_menusInitialised)
        return;
    g_menusInitialised = true;
    makeCommandClass();
    makeCommandGroupClass();
    linkSymbols();
}

t_zov_err jmenu_interface_fromfile(const char *name, short path)
{
    if (!name)
        return -1;
    std::string copy(name, strnlen(name, maxFileName));
    t_fileinfo info{};
    if (path_fileinfo(copy.c_str(), path, &info) != 0)
        return -1;
    if (info.type != jsonType && info.type != textType)
        return 0;
    return jmenu_interface_fromjsonfile(copy.c_str(), path);
}

t_zov_err jmenu_interface_fromjsonfile(const char *name, short path)
{
    t_dictionary *file = nullptr;
    t_zov_err err = dictionary_read(name, path, &file);
    if (err != ZOV_ERR_NONE || !file) {
        if (file)
            object_free(file);
        return err != ZOV_ERR_NONE ? err : -1;
    }
    t_object *found = nullptr;
    err = dictionary_getdictionary(file, gensym("interface"), &found);
    auto *interface = err == ZOV_ERR_NONE && found && object_classname(found) == gensym("dictionary")
                          ? reinterpret_cast<t_dictionary *>(found)
                          : nullptr;
    if (interface) {
        /* the file's dictionary is this call's alone until it is kept */
        buildInterface(interface, true);
        dictionary_chuckentry(file, gensym("interface"));
        if (g_interface)
            object_free(g_interface);
        g_interface = interface;
    } else if (err == ZOV_ERR_NONE) {
        err = ZOV_ERR_GENERIC;
    }
    object_free(file);
    if (!interface)
        return err;
    return ZOV_ERR_NONE;
}

t_zov_err jmenu_interface_fromdictionary(t_dictionary *d)
{
    buildInterface(d, false);
    return ZOV_ERR_NONE;
}

t_dictionary *jmenu_interface_getdictionary(void) { return g_interface; }

} // extern "C"

void zov::app::buildInterface(t_dictionary *d, bool privateEntry)
{
    if (!d)
        return;
    jmenu_init();
    forEachDictionary(d, "colors", [](t_dictionary *e) { build(InterfaceEntry::Color, e); });
    fillDataViewSchemeColours();
    forEachDictionary(d, "commands", [privateEntry](t_dictionary *e) { commandFromDictionary(e, privateEntry); });
    forEachDictionary(d, "menus", [](t_dictionary *e) {
        rememberMenuLabel(e);
        build(InterfaceEntry::Menu, e);
    });
    t_object *menubar = nullptr;
    if (dictionary_getdictionary(d, gensym("menubar"), &menubar) == ZOV_ERR_NONE) {
        t_atom a;
        atom_setobj(&a, menubar);
        if (t_dictionary *bar = dictionaryIn(a))
            build(InterfaceEntry::MenuBar, bar);
    }
    forEachDictionary(d, "controls", [](t_dictionary *e) { build(InterfaceEntry::Control, e); });
    forEachDictionary(d, "commandgroups", [](t_dictionary *e) { jcommandgroup_fromdictionary(e); });
    forEachDictionary(d, "toolbars", [](t_dictionary *e) { build(InterfaceEntry::Toolbar, e); });
    forEachDictionary(d, "toolbargroups", [](t_dictionary *e) { build(InterfaceEntry::ToolbarGroup, e); });
}
