/* The key-command table: per context (the patcher view asks for "patcher") a table from a key
   symbol to a command definition, one block of atoms: the argument count n, 0, the message,
   then its n arguments. Definitions and instructions are never freed (callers may hold them,
   and a replaced definition stays allocated). Main thread only. */
#include "app/zovcommandmessages.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "app/filepreferences.h"
#include "app/interface.h"
#include "app/openlesson.h"
#include "app/showtour.h"
#include "files/externals.h"
#include "files/uistandins.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "midi/sysmidi.h"
#include "object/obexinit.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "time/deferred.h"
#include "window/drawercontroller.h"
#include "window/magnifier.h"

extern "C" {
char g_zov_optionsdirty = 0;
long g_zov_startuptour = 1;
}

namespace zov::app {

namespace {

using zov::sym;

std::unordered_map<t_symbol *, std::unordered_map<t_symbol *, t_atom *>> g_keyCommands;
std::unordered_map<t_atom *, t_symbol *> g_instructions;
std::unordered_map<t_symbol *, t_symbol *> g_insertKeys; /* class name -> key */

/* Every definition made, for the life of the process: a replaced one stays allocated (a caller
   may still hold it) and reachable, never lost. */
std::vector<t_atom *> &everyDefinition()
{
    static auto *const all = new std::vector<t_atom *>();
    return *all;
}

t_symbol *symbolAt(long argc, t_atom *argv, long i)
{
    return i < argc && atom_gettype(argv + i) == ATOM_SYMBOL ? atom_getsym(argv + i) : nullptr;
}

t_atom *definitionOf(t_symbol *context, t_symbol *key)
{
    auto c = g_keyCommands.find(context);
    if (c == g_keyCommands.end())
        return nullptr;
    auto d = c->second.find(key);
    return d == c->second.end() ? nullptr : d->second;
}

t_zov_err zov_definecommand(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_symbol *key = symbolAt(argc, argv, 0), *context = symbolAt(argc, argv, 1), *message = symbolAt(argc, argv, 2);
    if (argc < 3 || !key || !context || !message)
        return ZOV_ERR_GENERIC;
    const long n = argc - 3;
    auto *definition = reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<t_ptr_uint>((n + 3) * sizeof(t_atom))));
    if (!definition)
        return ZOV_ERR_GENERIC;
    atom_setlong(definition, n);
    atom_setlong(definition + 1, 0);
    std::memcpy(definition + 2, argv + 2, static_cast<std::size_t>(n + 1) * sizeof(t_atom));
    everyDefinition().push_back(definition);
    g_keyCommands[context][key] = definition;
    static t_symbol *const insertobj = sym("insertobj");
    if (message == insertobj)
        if (t_symbol *classname = symbolAt(argc, argv, 3))
            g_insertKeys[classname] = key;
    return ZOV_ERR_NONE;
}

/* The definition a lookup's atoms (context, key) name, or null; the reply starts empty. */
t_atom *askedDefinition(long argc, t_atom *argv, t_atom *rv)
{
    atom_setsym(rv, sym(""));
    t_symbol *context = symbolAt(argc, argv, 0), *key = symbolAt(argc, argv, 1);
    return argc < 2 || !context || !key ? nullptr : definitionOf(context, key);
}

t_zov_err zov_lookupcommand(t_object *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    if (t_atom *definition = askedDefinition(argc, argv, rv))
        atom_setobj(rv, definition);
    return ZOV_ERR_NONE;
}

t_zov_err zov_definecommandinstructions(t_object *, t_symbol *, long argc, t_atom *argv)
{
    t_symbol *context = symbolAt(argc, argv, 0), *key = symbolAt(argc, argv, 1), *text = symbolAt(argc, argv, 2);
    if (argc < 3 || !context || !key || !text)
        return ZOV_ERR_GENERIC;
    if (t_atom *definition = definitionOf(context, key))
        g_instructions[definition] = text;
    return ZOV_ERR_NONE;
}

t_zov_err zov_lookupcommandinstructions(t_object *, t_symbol *, long argc, t_atom *argv, t_atom *rv)
{
    t_atom *definition = askedDefinition(argc, argv, rv);
    auto found = definition ? g_instructions.find(definition) : g_instructions.end();
    if (found != g_instructions.end())
        atom_setsym(rv, found->second);
    return ZOV_ERR_NONE;
}

t_zov_err commandNothing(t_object *, t_symbol *, long, t_atom *) { return ZOV_ERR_NONE; }

/* The program's own search paths, edited in the File Preferences window. */
t_zov_err commandFilePreferences(t_object *, t_symbol *, long, t_atom *)
{
    zov::app::showFilePreferences();
    return ZOV_ERR_NONE;
}

/* The Watchpoints window's show function, bound to its symbol by the view layer. */
t_zov_err commandShowWatchpoints(t_object *, t_symbol *, long, t_atom *)
{
    if (void *bound = gensym("tapcontroller_show")->s_thing)
        reinterpret_cast<void (*)()>(bound)();
    return ZOV_ERR_NONE;
}

/* Window > Sidebar: the active window's view opens its drawer (the command names no view). */
t_zov_err commandSidebar(t_object *app, t_symbol *, long, t_atom *)
{
    t_object *window = app ? object_attr_getobj(app, gensym("activewindow")) : nullptr;
    t_object *view = window && zgetfn(window, gensym("getassoc"))
                         ? static_cast<t_object *>(object_method(window, gensym("getassoc")))
                         : nullptr;
    if (view && zgetfn(view, gensym("sidebar")))
        object_method(view, gensym("sidebar"));
    return ZOV_ERR_NONE;
}

/* Window > Object Explorer: the floating Explorer, aimed at the active window's view. */
t_zov_err commandObjectExplorer(t_object *app, t_symbol *, long, t_atom *)
{
    t_object *window = app ? object_attr_getobj(app, gensym("activewindow")) : nullptr;
    t_object *view = window && zgetfn(window, gensym("getassoc"))
                         ? static_cast<t_object *>(object_method(window, gensym("getassoc")))
                         : nullptr;
    if (t_object *controller = view ? object_attr_getobj(view, gensym("drawercontroller")) : nullptr)
        drawercontroller_objectexplorer(controller, 0, 0, 0);
    return ZOV_ERR_NONE;
}

t_zov_err zov_newtable(t_object *, t_symbol *, long, t_atom *)
{
    bug("zov_newtable: no longer supported");
    return ZOV_ERR_NONE;
}

t_zov_err zov_optionsdirty(t_object *, t_symbol *, long, t_atom *)
{
    g_zov_optionsdirty = 1;
    return ZOV_ERR_NONE;
}

void *notifySnapToGrid(t_object *patcher, void *)
{
    static t_symbol *const notify = sym("snaptogrid_notify");
    if (zgetfn(patcher, notify))
        object_method(patcher, notify);
    return nullptr;
}

t_zov_err zov_snaptogrid(t_object *, t_atom_long value)
{
    if (value == g_zov_snaptogrid)
        return ZOV_ERR_NONE;
    g_zov_snaptogrid = value;
    jmenu_command_setstate(sym("snaptogrid"), static_cast<long>(value));
    patcher_eachdo(zov::asMethod(&notifySnapToGrid), nullptr);
    return ZOV_ERR_NONE;
}

/* A new untitled text document. */
t_zov_err zov_newtext(t_object *, t_symbol *, long, t_atom *)
{
    if (t_object *editor = zov::files::newTextEditor(nullptr, 0))
        object_attr_setsym(editor, sym("title"), jwind_nextuntitled());
    return ZOV_ERR_NONE;
}

/* A new untitled patcher in a window of its own, unlocked for editing; patchers are made on
   the main thread. */
void newPatcherNow() { jpatcher_newdefault(); }

t_zov_err zov_newpatcher(t_object *, t_symbol *, long, t_atom *)
{
    defer(nullptr, zov::asMethod(&newPatcherNow), nullptr, 0, nullptr);
    return ZOV_ERR_NONE;
}

/* A command that only calls a service of another layer, whatever its atoms. */
template <void (*Service)()>
t_zov_err callService(t_object *, t_symbol *, long, t_atom *)
{
    Service();
    return ZOV_ERR_NONE;
}

/* The Preferences window inspects the application object's preference attributes: the
   inspector layer's "singleinspector", one window per object, brought to the front when asked
   again. */
t_zov_err zov_preferences(t_object *x, t_symbol *, long, t_atom *)
{
    if (class_findbyname(sym("nobox"), sym("singleinspector")))
        object_new(sym("nobox"), sym("singleinspector"), x);
    return ZOV_ERR_NONE;
}

/* The start-up tour shows only while its preference is on, unless forced. */
t_zov_err zov_startuptour(t_object *x, t_symbol *s, long, t_atom *)
{
    if (s != sym("forcestartuptour") && !g_zov_startuptour)
        return ZOV_ERR_NONE;
    zov_showtour(x, sym("zov_startuptour.zovtour"));
    return ZOV_ERR_NONE;
}

/* Appends an engine to the "videoengine" preference's choices; a list already holding 32
   entries or more is left as it is. The engine is appended even when the list names it. */
t_zov_err zov_installvideoengine(t_object *x, t_symbol *, long argc, t_atom *argv)
{
    static t_symbol *const videoengine = sym("videoengine"), *const enumvals = sym("enumvals");
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_SYMBOL && atom_getsym(argv + 1) != sym("mac"))
        return ZOV_ERR_NONE;
    long count = 0;
    t_atom *old = nullptr;
    if (object_attr_attr_getvalueof(x, videoengine, enumvals, &count, &old) != ZOV_ERR_NONE)
        return ZOV_ERR_GENERIC;
    if (count < 32) {
        t_atom list[32];
        for (long i = 0; i < count; ++i)
            list[i] = old[i];
        list[count] = argv[0];
        object_attr_attr_setvalueof(x, videoengine, enumvals, count + 1, list);
    }
    if (old)
        sysmem_freeptr(old);
    return ZOV_ERR_NONE;
}

const ZovMessage commandRows[] = {
    {"installvideoengine", zov::asMethod(&zov_installvideoengine), {ATOM_VARLIST}},
    {"definecommand", zov::asMethod(&zov_definecommand), {ATOM_VARLIST}},
    {"lookupcommand", zov::asMethod(&zov_lookupcommand), {ATOM_VARLIST_RESULT}},
    {"definecommandinstructions", zov::asMethod(&zov_definecommandinstructions), {ATOM_VARLIST}},
    {"lookupcommandinstructions", zov::asMethod(&zov_lookupcommandinstructions), {ATOM_VARLIST_RESULT}},
    {"newtable", zov::asMethod(&zov_newtable), {ATOM_VARLIST}},
    {"optionsdirty", zov::asMethod(&zov_optionsdirty), {ATOM_VARLIST}},
    {"snaptogrid", zov::asMethod(&zov_snaptogrid), {ATOM_LONG}},
    {"newtext", zov::asMethod(&zov_newtext), {ATOM_VARLIST}},
    {"runtime_newtext", zov::asMethod(&zov_newtext), {ATOM_VARLIST}},
    {"openastext", zov::asMethod(&callService<&zov::files::openTextFileDialog>), {ATOM_VARLIST}},
    {"midisetup", zov::asMethod(&callService<&sysmidi_setup>), {ATOM_VARLIST}},
    {"install", zov::asMethod(&callService<&Install>), {ATOM_VARLIST}},
    {"openlesson", zov::asMethod(&zov_openlesson), {ATOM_VARLIST}},
    {"magnifier", zov::asMethod(&callService<&magnifier_toggle>), {ATOM_VARLIST}},
    {"preferences", zov::asMethod(&zov_preferences), {ATOM_VARLIST}},
    {"showtour", zov::asMethod(&zov_showtour), {ATOM_SYMBOL}},
    {"startuptour", zov::asMethod(&zov_startuptour), {ATOM_VARLIST}},
    {"forcestartuptour", zov::asMethod(&zov_startuptour), {ATOM_VARLIST}},
    {"checkforupdates", zov::asMethod(&callService<&sparkle_checkforupdates>), {ATOM_VARLIST}},
    {"traceautostep", zov::asMethod(&commandNothing), {ATOM_LONG}},
    {"newpatcher", zov::asMethod(&zov_newpatcher), {ATOM_VARLIST}},
    /* commands whose windows or documents this program does not have */
    {"newjpatcher", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"newproj", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"newtimeline", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"template", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"templatebyname", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"newfromclipboard", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"traceenable", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"tracedisable", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"tracestep", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"tracecontinue", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"traceabort", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"tracepause", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"cascade", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"tilehorizontally", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"tilevertically", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"restoreall", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"filepreferences", zov::asMethod(&commandFilePreferences), {ATOM_VARLIST}},
    {"defaults", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"debugpanel", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"showwelcomescreen", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"showdebugger", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"showmatrixprobe", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"showwiretaps", zov::asMethod(&commandNothing), {ATOM_VARLIST}},
    {"showwatchpoints", zov::asMethod(&commandShowWatchpoints), {ATOM_VARLIST}},
    {"sidebar", zov::asMethod(&commandSidebar), {ATOM_VARLIST}},
    {"objectexplorer", zov::asMethod(&commandObjectExplorer), {ATOM_VARLIST}},
};



} // namespace

std::unordered_map<t_symbol *, t_symbol *> &insertKeys() { return g_insertKeys; }

ZovMessageRows zovCommandRows() { return {commandRows, std::size(commandRows)}; }

} // namespace zov::app

extern "C" {

t_symbol *interface_lookupinsertobj(t_symbol *classname)
{
    auto &keys = zov::app::insertKeys();
    auto found = keys.find(classname);
    return found == keys.end() ? nullptr : found->second;
}

long interface_keycommand_enabled(t_atom *definition, t_symbol *name_space)
{
    if (!definition || atom_gettype(definition + 2) != ATOM_SYMBOL)
        return 0;
    t_symbol *m = atom_getsym(definition + 2);
    if (m == gensym("keycommandmenu") || m == gensym("zoomkey") || name_space == gensym("box"))
        return 1;
    if (m == gensym("insertobj"))
        return atom_getlong(definition) >= 1 && atom_gettype(definition + 3) == ATOM_SYMBOL &&
                       class_findbyname(name_space, atom_getsym(definition + 3))
                   ? 1
                   : 0;
    return 0;
}

} // extern "C"
