/*
 * Handles the application's menu upkeep and window commands. A table pairs message names with
 * methods, and applicationRows hands it out for registration. When a menu is shown, the update
 * functions refresh its enumerated items and answer for single commands, partly from the debugger,
 * scheduler and wiretap state and partly from attributes of the application object named like the
 * command. Commands that act on the windows do their work first and then pass their first argument
 * on to the custom menu bar.
 */
#include "menus/applicationrows.h"

#include "app/cluewindow.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "menus/clippings.h"
#include "menus/generated.h"
#include "menus/jmenu.h"
#include "menus/runcommand.h"
#include "menus/windowlist.h"
#include "menus/windowmenu.h"
#include "messaging/messagetrace.h"
#include "messaging/wiretap.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/objects.h"
#include "time/scheduler.h"
#include "window/jwind.h"
#include "window/toplevelwindow.h"

namespace {

using zov::sym;

/* After a window command: a custom menu bar hears which Window-menu item ran it. */
void menubarProcess(long argc, t_atom *argv)
{
    // Without a leading long the menu bar hears nothing, so these commands also work when sent
    // with no arguments.
    if (argc > 0 && atom_gettype(argv) == ATOM_LONG)
        interface_menubar_process(atom_getlong(argv));
}

void eachWindow(const char *message)
{
    // The lambda captures nothing; the message symbol, looked up once before the walk, reaches it
    // through the untyped argument.
    windowlist_traverse([](t_object *w, void *m) { object_method(w, static_cast<t_symbol *>(m)); }, sym(message));
}

t_zov_err zov_listwindows(t_object *, t_jmenu *menu, t_jcommand *command)
{
    interface_listwindows(menu, command);
    return ZOV_ERR_NONE;
}

t_zov_err zov_listcolors(t_object *, t_jmenu *menu, t_jcommand *command)
{
    if (!menu || !command)
        return ZOV_ERR_NONE;
    // Both ends count, so this adds 159 - 143 + 1 = 17 items. They share one command name and have
    // empty text, which leaves the icon index to tell them apart.
    for (long index = 143; index <= 159; ++index)
        sysmenu_cmdid_seticonindex(jmenu_addenum2(menu, command->c_name, "", nullptr), index);
    return ZOV_ERR_NONE;
}

t_zov_err zov_listfonts(t_object *, t_jmenu *, t_jcommand *) { return ZOV_ERR_NONE; }

/* "window", "subwindow": the item's text, its id and value; the id picks the window. */
t_zov_err zov_window(t_object *, t_symbol *, long argc, t_atom *argv)
{
    // The id is the second atom: a text followed by 5 selects window 5, while a text alone selects
    // nothing and still reports no error.
    if (argc > 1 && atom_gettype(argv + 1) == ATOM_LONG)
        interface_selectwindow_fromcmd(atom_getlong(argv + 1));
    return ZOV_ERR_NONE;
}

t_zov_err zov_hidesubs(t_object *, t_symbol *, long argc, t_atom *argv)
{
    windowlist_hidesubwindows();
    menubarProcess(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err zov_closeall(t_object *, t_symbol *, long argc, t_atom *argv)
{
    jwind_closeall();
    menubarProcess(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err zov_minimizeall(t_object *, t_symbol *, long argc, t_atom *argv)
{
    eachWindow("minimize");
    menubarProcess(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err zov_bringalltofront(t_object *, t_symbol *, long argc, t_atom *argv)
{
    eachWindow("bringtofront");
    menubarProcess(argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err zov_showclue(t_object *, t_symbol *, long argc, t_atom *argv)
{
    jclue_show();
    menubarProcess(argc, argv);
    return ZOV_ERR_NONE;
}

// asMethod casts the signature away, so the compiler cannot check a row against its function. Here
// the ATOM_NOTCALLABLE rows take raw pointers, and the ATOM_VARLIST rows take a symbol, a count
// and atoms; keep the two in step when changing either.
const zov::app::ZovMessage rows[] = {
    {"updatemenu", zov::asMethod(&zov_updatemenu), {ATOM_NOTCALLABLE}},
    {"updatecommand", zov::asMethod(&zov_updatecommand), {ATOM_NOTCALLABLE}},
    {"listwindows", zov::asMethod(&zov_listwindows), {ATOM_NOTCALLABLE}},
    {"listcolors", zov::asMethod(&zov_listcolors), {ATOM_NOTCALLABLE}},
    {"listfonts", zov::asMethod(&zov_listfonts), {ATOM_NOTCALLABLE}},
    {"window", zov::asMethod(&zov_window), {ATOM_VARLIST}},
    {"subwindow", zov::asMethod(&zov_window), {ATOM_VARLIST}},
    {"hidesubs", zov::asMethod(&zov_hidesubs), {ATOM_VARLIST}},
    {"closeall", zov::asMethod(&zov_closeall), {ATOM_VARLIST}},
    {"minimizeall", zov::asMethod(&zov_minimizeall), {ATOM_VARLIST}},
    {"bringalltofront", zov::asMethod(&zov_bringalltofront), {ATOM_VARLIST}},
    {"showclue", zov::asMethod(&zov_showclue), {ATOM_VARLIST}},
};

} // namespace

namespace zov::menus {

zov::app::ZovMessageRows applicationRows() { return {rows, std::size(rows)}; }

} // namespace zov::menus

extern "C" {

void zov_updatemenu(t_object *x, t_jm *menu)
{
    // A null menu, or one with no t_jmenu behind it, skips only this step; the window step below
    // does not depend on it.
    if (t_jmenu *shown = menu ? zov::menus::menuOfPlatform(menu) : nullptr)
        interface_update_enuerated_menus(shown);
    if (!zov::window::insideTitleSet())
        interface_setmenus_forwindow(static_cast<t_object *>(object_attr_getobj(x, sym("activewindow"))), menu);
}

// With no application or no active window the answer is 1; a window without the method gives 0;
// otherwise the window decides for itself.
t_atom_long zov_reference_enable(t_symbol *command)
{
    static t_symbol *const referenceEnable = sym("reference_enable");
    auto *application = static_cast<t_object *>(sym("zov")->s_thing);
    t_object *window = application ? object_attr_getobj(application, sym("activewindow")) : nullptr;
    if (!window)
        return 1;
    if (!zgetfn(window, referenceEnable))
        return 0;
    return reinterpret_cast<t_atom_long>(object_method(window, referenceEnable, command));
}

t_atom_long zov_updatecommand(t_object *x, t_symbol *command, void *)
{
    /* Asked for every item of a menu each time it opens: the names are interned once. */
    static const struct {
        t_symbol *openrecent = sym("openrecent"), *openrecentproject = sym("openrecentproject"),
                 *subwindow = sym("subwindow"), *subwindow2 = sym("subwindow2"), *tracestep = sym("tracestep"),
                 *tracecontinue = sym("tracecontinue"), *traceabort = sym("traceabort"),
                 *tracepause = sym("tracepause"), *resume = sym("resume"),
                 *removeallwiretaps = sym("removeallwiretaps"), *reference = sym("reference");
    } n;
    if (!command)
        return -1;
    // No return here: these four go on to the attribute lookup at the end.
    if (command == n.openrecent || command == n.openrecentproject || command == n.subwindow ||
        command == n.subwindow2)
        jmenu_command_invalidate(command, nullptr, nullptr);
    if (command == n.tracestep || command == n.tracecontinue || command == n.traceabort)
        return msg_debug_canstep();
    if (command == n.tracepause)
        return msg_debug_canpause();
    if (command == n.resume)
        return zov::time::schedulerStopped() ? 1 : 0;
    // The count itself is the answer, so three wiretaps give 3, not 1; callers must test for
    // nonzero.
    if (command == n.removeallwiretaps)
        return wiretap_count();
    if (command == n.reference)
        return zov_reference_enable(command);
    // Starting from zero and null leaves the array to the attribute call; it is released below.
    long argc = 0;
    t_atom *argv = nullptr;
    if (!object_attr_get(x, command) || object_attr_getvalueof(x, command, &argc, &argv) != ZOV_ERR_NONE)
        return -1;
    // Only a long sets the item's state: an attribute holding 1 sets state 1, and a float leaves
    // it alone. The function returns -1 either way, so the state travels through this call and not
    // the result.
    if (argc > 0 && argv && atom_gettype(argv) == ATOM_LONG)
        jmenu_command_setstate(command, static_cast<long>(atom_getlong(argv)));
    if (argv)
        sysmem_freeptr(argv);
    return -1;
}

} // extern "C"
