/* The view's edit commands ("cut", "copy", "copycompressed", "paste", "contextualpaste",
   "clr", "dup", "selectall", "route", "inspector") with their enablers, the browser panels'
   commands the browser layer names, the command dispatch that lets an
   owner take a command first, and "updatecommand", which answers whether a command is enabled.
   A command reaches the view as a message of its name (a key equivalent, a menu) or through
   "command". */
#include "editing/clipboard.h"
#include "editing/clipboardtext.h"
#include "editing/controller.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/messagetrace.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/commands.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "view/boxcomponent.h"
#include "view/browserpanelseam.h"
#include "view/inspectorseam.h"
#include "view/patchercomponent.h"
#include "view/patcherview.h"
#include "view/patcherviewwindow.h"

namespace zov::view {

namespace {

using zov::sym;

bool focusedBoxUnderstands(PatcherComponent *canvas, const char *message)
{
    BoxComponent *b = canvas->getFocusedChildBoxComponent();
    return b && zgetfn(b->box, sym(message));
}

/* Command functions: (view, command, atoms, result). */
t_zov_err cutCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *)
{
    if (PatcherComponent *c = canvasOf(view))
        c->menu_cut();
    return ZOV_ERR_NONE;
}

t_zov_err copyCommand(t_object *view, t_symbol *s, long, t_atom *, t_atom *)
{
    if (PatcherComponent *c = canvasOf(view))
        c->menu_copy(s == sym("copycompressed"));
    return ZOV_ERR_NONE;
}

t_zov_err pasteCommand(t_object *view, t_symbol *s, long, t_atom *, t_atom *)
{
    if (PatcherComponent *c = canvasOf(view))
        c->menu_paste(s == sym("contextualpaste"));
    return ZOV_ERR_NONE;
}

t_zov_err clearCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *)
{
    if (PatcherComponent *c = canvasOf(view))
        c->menu_clear();
    return ZOV_ERR_NONE;
}

t_zov_err dupCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *)
{
    if (PatcherComponent *c = canvasOf(view))
        c->menu_dup();
    return ZOV_ERR_NONE;
}

t_zov_err selectAllCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *)
{
    if (PatcherComponent *c = canvasOf(view))
        c->menu_selectall();
    return ZOV_ERR_NONE;
}

/* Enablers: (view, command) -> enabled. */
long copyEnabled(t_object *view, t_symbol *s)
{
    PatcherComponent *c = canvasOf(view);
    if (!c)
        return 0;
    if (BoxComponent *edited = c->getCurrentEditBox())
        return edited->canCutOrCopyTextEditing();
    if (c->getLocked()) {
        if (s == sym("copy"))
            return focusedBoxUnderstands(c, "bcopy");
        if (s == sym("cut"))
            return focusedBoxUnderstands(c, "bcut");
        return 0;
    }
    return c->boxselectcount() > 0;
}

long cutEnabled(t_object *view, t_symbol *s) { return msg_debug_canstep() ? 0 : copyEnabled(view, s); }

long dupEnabled(t_object *view, t_symbol *s)
{
    PatcherComponent *c = canvasOf(view);
    return c && c->getCurrentEditBox() ? 1 : copyEnabled(view, s);
}

long pasteEnabled(t_object *view, t_symbol *)
{
    PatcherComponent *c = canvasOf(view);
    if (!c)
        return 0;
    if (c->getCurrentEditBox()) {
        const t_atom_long types = jclipboard_datatypes();
        return (types & CLIPBOARD_TYPE_TEXT) && !(types & CLIPBOARD_TYPE_PATCHER);
    }
    if (c->getLocked())
        return focusedBoxUnderstands(c, "bpaste");
    return (jclipboard_datatypes() & (CLIPBOARD_TYPE_PATCHER | CLIPBOARD_TYPE_MESSAGETEXT)) != 0;
}

long clearEnabled(t_object *view, t_symbol *)
{
    PatcherComponent *c = canvasOf(view);
    if (!c || msg_debug_canstep())
        return 0;
    if (c->getCurrentEditBox())
        return 1;
    if (c->getLocked())
        return focusedBoxUnderstands(c, "bclear");
    return c->boxselectcount() > 0 || c->lineselectcount() > 0;
}

/* A locked view selects nothing; an empty patcher has nothing to select. */
long selectAllEnabled(t_object *view, t_symbol *)
{
    PatcherComponent *c = canvasOf(view);
    if (!c)
        return 0;
    if (c->getCurrentEditBox())
        return 1;
    t_object *p = patcherview_get_patcher(view);
    return !c->getLocked() && p && jpatcher_get_firstobject(p) != nullptr;
}

/* The owner takes a command it has a method for, answering through the result; a non-zero
   long answer means it handled it. Otherwise the class's command runs. */
t_zov_err dispatch(t_object *view, t_symbol *s, long argc, t_atom *argv, t_atom *rv)
{
    t_atom ignored;
    if (!rv)
        rv = &ignored;
    atom_setlong(rv, 0);
    t_object *owner = object_attr_getobj(view, sym("owner"));
    if (owner && zgetfn(owner, s)) {
        object_attr_setobj(owner, sym("activeview"), view);
        const t_zov_err err = object_method_typed(owner, s, argc, argv, rv);
        object_attr_setobj(owner, sym("activeview"), nullptr);
        if (err == ZOV_ERR_NONE && atom_gettype(rv) == ATOM_LONG && atom_getlong(rv) != 0)
            return static_cast<t_zov_err>(atom_getlong(rv));
    }
    return object_handlecommand(view, s, argc, argv, rv);
}

/* A command sent as a plain message (a key equivalent, a menu item with its id). */
void commandMessage(t_object *view, t_symbol *s, long argc, t_atom *argv)
{
    t_atom rv;
    dispatch(view, s, argc, argv, &rv);
}

/* "command" with the command's name and its atoms. */
void namedCommand(t_object *view, t_symbol *, long argc, t_atom *argv)
{
    if (argc >= 1 && atom_gettype(argv) == ATOM_SYMBOL)
        commandMessage(view, atom_getsym(argv), argc - 1, argv + 1);
}

t_object *controllerOfView(t_object *view)
{
    t_object *p = patcherview_get_patcher(view);
    return p ? jpatcher_get_controller(p) : nullptr;
}

long askController(t_object *view, const char *message)
{
    t_object *c = controllerOfView(view);
    return c ? static_cast<long>(reinterpret_cast<t_atom_long>(object_method(c, sym(message)))) : 0;
}

/* "route": the selected cords routed around the boxes by the controller, as one undo step. */
t_zov_err routeCommand(t_object *view, t_symbol *, long, t_atom *, t_atom *)
{
    PatcherComponent *canvas = canvasOf(view);
    t_object *controller = controllerOfView(view);
    if (!canvas || !controller || canvas->getLocked() || canvas->getCurrentEditBox())
        return ZOV_ERR_NONE;
    long count = 0;
    t_atom *cords = canvas->getSelectedLines().getSelectedObjects(count);
    if (count > 0)
        object_method_typed(controller, sym("route"), count, cords, nullptr);
    sysmem_freeptr(cords);
    return ZOV_ERR_NONE;
}

long routeEnabled(t_object *view, t_symbol *)
{
    PatcherComponent *c = canvasOf(view);
    return c && !c->getLocked() && !c->getCurrentEditBox() && c->lineselectcount() > 0;
}

/* "updatecommand" (command, handled flag of the caller): 0 while an edit is open; an owner
   answering it decides; then undo and redo by the history, the registered enablers, and -1
   (cannot tell) for commands the view does not enable. */
t_atom_long updateCommand(t_object *view, t_symbol *name, long *)
{
    if (!name)
        return 0;
    // Asked for every item at each toolbar and menu refresh: the names are looked up once.
    static t_symbol *const ownerName = sym("owner"), *const update = sym("updatecommand"),
                           *const activeView = sym("activeview"), *const undo = sym("undo"), *const redo = sym("redo");
    t_object *c = controllerOfView(view);
    if (c && jpatchercontroller_insidetransaction(c))
        return 0;
    t_object *owner = object_attr_getobj(view, ownerName);
    if (owner && zgetfn(owner, update)) {
        long handled = 0;
        object_attr_setobj(owner, activeView, view);
        const auto answer = reinterpret_cast<t_atom_long>(object_method(owner, update, name, &handled));
        object_attr_setobj(owner, activeView, nullptr);
        if (handled)
            return answer;
    }
    // Typing undoes even with an empty history: undo enters it first, as one step.
    if (name == undo) {
        PatcherComponent *canvas = canvasOf(view);
        return askController(historyView(view, "canundo"), "canundo") || (canvas && canvas->hasTypingToEnter()) ? 1 : 0;
    }
    if (name == redo)
        return askController(historyView(view, "canredo"), "canredo") ? 1 : 0;
    method enabler = nullptr;
    if (object_getenabler(view, name, &enabler) == ZOV_ERR_NONE && enabler)
        return object_commandenabled(view, name);
    return -1;
}

InspectorOpener g_inspectorOpener = nullptr; /* set at start-up, before any view */

/* "inspector" (boxes, or none for the selection): the inspector window shows them; without the
   inspector layer the command is disabled. */
t_zov_err inspectorCommand(t_object *view, t_symbol *, long argc, t_atom *argv, t_atom *)
{
    if (g_inspectorOpener)
        g_inspectorOpener(view, argc, argv);
    return ZOV_ERR_NONE;
}

long inspectorEnabled(t_object *, t_symbol *) { return g_inspectorOpener ? 1 : 0; }

t_zov_err findCommand(t_object *view, t_symbol *s, long, t_atom *, t_atom *)
{
    runFindCommand(view, s);
    return ZOV_ERR_NONE;
}

long findEnabled(t_object *view, t_symbol *s) { return findCommandEnabled(view, s) ? 1 : 0; }

BrowserPanelCommands g_panelCommands; /* set once at start-up */

t_zov_err panelCommand(t_object *view, t_symbol *s, long, t_atom *, t_atom *)
{
    if (g_panelCommands.toggle)
        g_panelCommands.toggle(view, s);
    return ZOV_ERR_NONE;
}

long panelEnabled(t_object *view, t_symbol *s) { return g_panelCommands.enabled ? g_panelCommands.enabled(view, s) : 0; }

/* A command a higher layer makes real (Edit > Save Snippet... and File > Save As Template..., the
   browser layer's) or that only an owner answers (Browse > Back and Forward, the documentation
   window's): understood and disabled until that layer replaces it or the owner takes it, so a
   window without it answers its menu. */
t_zov_err laterCommand(t_object *, t_symbol *, long, t_atom *, t_atom *) { return ZOV_ERR_NONE; }
long laterEnabled(t_object *, t_symbol *) { return 0; }

} // namespace

void setBrowserPanelCommands(const BrowserPanelCommands &commands) { g_panelCommands = commands; }

std::span<const char *const> browserPanelCommandNames()
{
    static const char *const names[] = {"browser_objects", "browser_audio", "browser_video",     "browser_images",
                                        "browser_snippet", "browselantic",  "browsekvel",        "browsecollections",
                                        "browser_plugin",  "browseulkdsp",  "browseulkvor",      "browseulkop_dsp",
                                        "browseulkop_vor"};
    return names;
}

void setInspectorOpener(InspectorOpener opener) { g_inspectorOpener = opener; }

void addCommandRows(t_class *c)
{
    struct Command {
        const char *name;
        t_zov_err (*run)(t_object *, t_symbol *, long, t_atom *, t_atom *);
        long (*enabled)(t_object *, t_symbol *);
    };
    static const Command commands[] = {
        {"cut", &cutCommand, &cutEnabled},           {"copy", &copyCommand, &copyEnabled},
        {"copycompressed", &copyCommand, &copyEnabled}, {"paste", &pasteCommand, &pasteEnabled},
        {"contextualpaste", &pasteCommand, &pasteEnabled}, {"clr", &clearCommand, &clearEnabled},
        {"dup", &dupCommand, &dupEnabled},           {"selectall", &selectAllCommand, &selectAllEnabled},
        {"route", &routeCommand, &routeEnabled},     {"inspector", &inspectorCommand, &inspectorEnabled},
        {"find", &findCommand, &findEnabled},         {"findnext", &findCommand, &findEnabled},
        {"findprev", &findCommand, &findEnabled},    {"savesnippet", &laterCommand, &laterEnabled},
        {"saveastemplate", &laterCommand, &laterEnabled}, {"browser_back", &laterCommand, &laterEnabled},
        {"browser_fwd", &laterCommand, &laterEnabled},
    };
    for (const Command &k : commands) {
        class_addcommand(c, asMethod(k.run), asMethod(k.enabled), asMethod(&dispatch), k.name);
        // Senders pass plain atoms (a menu item's id) and want no result: the name's method
        // takes a plain list and dispatches.
        class_addmethod(c, asMethod(&commandMessage), k.name, ATOM_VARLIST, 0);
    }
    for (const char *name : browserPanelCommandNames()) {
        class_addcommand(c, asMethod(&panelCommand), asMethod(&panelEnabled), asMethod(&dispatch), name);
        class_addmethod(c, asMethod(&commandMessage), name, ATOM_VARLIST, 0);
    }
    class_addmethod(c, asMethod(&namedCommand), "command", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&updateCommand), "updatecommand", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::view
