/* The receiver of a command, the message forms, the enable protocol and the state, text and
   enable operations by command name.

   jmenuitem_process reads everything it needs of the item (text, check mark, value) before it
   sends: a receiver may rebuild the menu (freeing the item) or close its window. The target
   window is put back afterwards without being touched; a window object freed while it was the
   target reads as none (zov::window::isWindowObject). */
#include "menus/runcommand.h"

#include <string>

#include "kernel/dispatch.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/commands.h"
#include "kernel/linklist.h"
#include "object/eventcontext.h"
#include "object/objects.h"
#include "window/jwind.h"

namespace zov::menus {

namespace {

using zov::sym;

t_object *g_targetWindow = nullptr; /* s_jmenu_targetwind */
// Whether the target was a live window object when it was set. Only such a target is checked again
// on reading; another kind of object would fail that check and wrongly read as none.
bool g_targetIsWindow = false;
t_object *g_popupTarget = nullptr;

// Finds who gets the command: the window itself for "window", the window's "getassoc" object for
// "owner", otherwise the object bound to the target symbol. Null means nobody can take it, and
// jmenuitem_process then returns -1.
t_object *receiverOf(t_jcommand *command, t_object *window)
{
    static t_symbol *const windowTarget = sym("window");
    static t_symbol *const owner = sym("owner");
    if (!command->c_target)
        return nullptr;
    if (command->c_target == windowTarget)
        return window;
    if (command->c_target == owner && window) {
        auto *assoc = zgetfn(window, sym("getassoc")) ? static_cast<t_object *>(object_method(window, sym("getassoc")))
                                                       : nullptr;
        // A view shown for an owner (the console) leaves the owner's commands to it.
        t_object *viewOwner = assoc ? object_attr_getobj(assoc, sym("owner")) : nullptr;
        // The view's owner is preferred only if it has a method for this very command; otherwise
        // the view's own object receives it.
        if (viewOwner && zgetfn(viewOwner, command->c_name))
            return viewOwner;
        return assoc;
    }
    return static_cast<t_object *>(command->c_target->s_thing);
}

/* A message with atoms: a declared command runs through its command function, a method that
   takes none is called directly. */
void sendTo(t_object *receiver, t_symbol *message, short argc, t_atom *argv)
{
    method command = nullptr;
    if (object_getcommand(receiver, message, &command) == ZOV_ERR_NONE && command) {
        t_atom result;
        atom_setlong(&result, 0);
        object_handlecommand(receiver, message, argc, argv, &result);
        return;
    }
    // A method registered as not callable with atoms gets none of them, so a toggle's 0 or 1 does
    // not reach it.
    t_messlist *m = object_mess(receiver, message);
    if (m && m->m_type[0] == ATOM_NOTCALLABLE) {
        object_method(receiver, message);
        return;
    }
    typedmess(receiver, message, argc, argv);
}

/* The items of a command (the id table), visited over a copy: a visit may free none, but the
   table may not change while it is walked. */
template <typename F>
bool forEachItemOf(t_symbol *name, F f)
{
    // The result tells whether the command exists, not whether an item was visited: a known
    // command without items still gives true.
    t_jcommand *command = jcommand_lookup(name);
    if (!command)
        return false;
    for (t_jmenuitem *item : itemsWithIds())
        if (item->i_command == command)
            f(item, command);
    return true;
}

void showText(t_jmenuitem *item, const char *text)
{
    if (item->i_parent)
        jm_settext(item->i_parent->m_platform, item->i_position, text);
    item->i_replacedtext = 1;
}

} // namespace

// Saves the target together with its window flag, so nested runs each put back a matching pair
// when they end.
TargetWindow::TargetWindow(t_object *window) : previous_(g_targetWindow), previousWasWindow_(g_targetIsWindow)
{
    g_targetWindow = window;
    g_targetIsWindow = window && zov::window::isWindowObject(window);
}

TargetWindow::~TargetWindow()
{
    g_targetWindow = previous_;
    g_targetIsWindow = previousWasWindow_;
}

t_object *popupTarget() { return g_popupTarget; }

void setPopupTarget(t_object *target) { g_popupTarget = target; }

// The state is stored on the command as well as shown on its items, because a toggle run without
// an item reads it from there.
t_zov_err setCommandState(t_symbol *name, long state)
{
    t_jcommand *command = jcommand_lookup(name);
    if (!command)
        return -1;
    command->c_state = state;
    forEachItemOf(name, [state](t_jmenuitem *item, t_jcommand *) {
        if (item->i_parent)
            jm_checkitem(item->i_parent->m_platform, item->i_position, state);
    });
    return 0;
}

t_zov_err enableCommand(t_symbol *name, long enable) { return jcommand_enable(jcommand_lookup(name), enable); }

// Copies an on/off attribute of the owner, named like the command, into the command's check mark.
// Any nonzero value counts as 1, so an attribute of 5 gives state 1. The items are walked only
// when the state differs, but the result is true either way.
bool showOwnerState(t_jcommand *command, t_object *owner)
{
    static t_symbol *const ownerTarget = sym("owner");
    if (!command || !owner || command->c_target != ownerTarget || !(command->c_flags & JCOMMAND_FLAG_TOGGLE) ||
        !object_attr_get(owner, command->c_name))
        return false;
    const long state = object_attr_getlong(owner, command->c_name) != 0 ? 1 : 0;
    if (command->c_state != state)
        setCommandState(command->c_name, state);
    return true;
}

} // namespace zov::menus

using namespace zov::menus;

extern "C" {

t_object *jmenu_gettargetwind(void)
{
    if (g_targetIsWindow && !zov::window::isWindowObject(g_targetWindow))
        return nullptr;
    return g_targetWindow;
}

// Clears only the current target, not one saved by an outer TargetWindow; a freed window put back
// from there is caught by the check in jmenu_gettargetwind.
void jmenu_cleartargetwind(t_object *window)
{
    if (window && g_targetWindow == window)
        g_targetWindow = nullptr;
}

t_object *interface_gettopwindow(void)
{
    auto *application = static_cast<t_object *>(sym("zov")->s_thing);
    return application ? static_cast<t_object *>(object_attr_getobj(application, sym("activewindow"))) : nullptr;
}

t_object *interface_gettopnonfloatingwindow(void)
{
    auto *application = static_cast<t_object *>(sym("zov")->s_thing);
    return application ? static_cast<t_object *>(object_attr_getobj(application, sym("activenonfloatingwindow")))
                       : nullptr;
}

// Sends one of three forms: a toggle gets its new state, a plain command gets the id, and a
// command with an enumerate message gets text, id and value. The item may be null, as from a
// toolbar. A result of 0 means the message was sent; -1 means there was no command or no receiver.
t_atom_long jmenuitem_process(t_jmenuitem *item, t_jcommand *command, t_atom_long id, t_object *window)
{
    if (!command)
        return -1;
    std::string text;
    long checked = 0;
    t_atom_long value = 0;
    bool inMenu = item && item->i_parent;
    if (inMenu) {
        char buffer[256];
        jm_gettext(item->i_parent->m_platform, item->i_position, buffer);
        text = buffer;
        jm_getcheck(item->i_parent->m_platform, item->i_position, &checked);
        value = item->i_value;
    }
    t_symbol *name = command->c_name;
    t_object *receiver = receiverOf(command, window);
    if (!receiver)
        return -1;
    TargetWindow target(window);
    t_atom args[3];
    if (command->c_flags & JCOMMAND_FLAG_TOGGLE) {
        /* a toggle run from a toolbar has no item: its state is the command's own */
        if (!item)
            checked = command->c_state != 0;
        // The new state is the opposite of the one shown: a checked item sends 0, an unchecked one
        // 1.
        atom_setlong(args, checked ? 0 : 1);
        sendTo(receiver, name, 1, args);
        if (!(command->c_flags & JCOMMAND_FLAG_NOOPTIONSDIRTY))
            if (auto *application = static_cast<t_object *>(sym("zov")->s_thing))
                typedmess(application, sym("optionsdirty"), 0, nullptr);
        return 0;
    }
    if (*command->c_enummsg->s_name == '\0') {
        t_symbol *message = name;
        // The text on show decides the message. If the label is "Show" and the inverse label
        // "Hide", an item reading "Hide" sends the inverse message, provided there is one. Without
        // an item the command's own name is sent.
        if (*command->c_invmsg->s_name && inMenu && text == command->c_invlabel->s_name)
            message = command->c_invmsg;
        atom_setlong(args, id);
        sendTo(receiver, message, 1, args);
        return 0;
    }
    // Without an item in a menu the text is empty and the value 0, so only the id tells the
    // receiver what was meant.
    atom_setsym(args, gensym(text.c_str()));
    atom_setlong(args + 1, id);
    atom_setlong(args + 2, value);
    typedmess(receiver, name, 3, args);
    return 0;
}

t_atom_long jmenu_command_process(t_jcommand *command, t_atom_long id, t_object *window)
{
    t_jmenuitem *item = jmenuitem_fromid(id);
    // An item that belongs to another command is dropped, so its text and check mark cannot be
    // taken for this command's.
    return jmenuitem_process(item && item->i_command == command ? item : nullptr, command, id, window);
}

t_atom_long jmenu_process(t_atom_long id, t_object *window)
{
    t_jcommand *command = jcommand_fromid(id);
    if (!command)
        return -1;
    // Opened only once the command is known, so that each begin is matched by the end below.
    eventcontext_begin(2, 256, 0, window);
    t_atom_long result = jmenu_command_process(command, id, window);
    eventcontext_end();
    return result;
}

short interface_process(t_atom_long id, t_object *window) { return static_cast<short>(jmenu_process(id, window)); }

t_atom_long jmenu_processitem(t_jmenu *menu, long position, t_object *window)
{
    if (!menu || !menu->m_items)
        return 0;
    for (t_jmenuitem *item : *menu->m_items)
        if (item != sharedSeparator() && item->i_position == position && item->i_command) {
            // The walk must stop after this call, as the receiver may have rebuilt the menu and
            // its item list. The id sent is 0 and the outcome is discarded: the function returns 0
            // in every case.
            jmenuitem_process(item, item->i_command, 0, window);
            break;
        }
    return 0;
}

// Asks the receiver's "updatecommand" method about the command. The result is -1 when there is
// nobody to ask: no target, nothing bound to it, or no such method. For "owner" the given object
// is asked directly, without going through a window.
long jcommand_getenable(t_jcommand *command, t_object *owner)
{
    static t_symbol *const ownerTarget = sym("owner");
    static t_symbol *const updatecommand = sym("updatecommand");
    if (!command || !command->c_target)
        return -1;
    auto *asked = command->c_target == ownerTarget ? owner : static_cast<t_object *>(command->c_target->s_thing);
    if (!asked || !zgetfn(asked, updatecommand))
        return -1;
    t_atom_long word = 0;
    return static_cast<long>(
        reinterpret_cast<t_atom_long>(object_method(asked, updatecommand, command->c_name, &word)));
}

// Goes through the menus that refer to the command rather than the id table. A command in no menu
// is a success with nothing to do; a null command, as enableCommand passes for an unknown name,
// gives -1.
t_zov_err jcommand_enable(t_jcommand *command, long enable)
{
    if (!command)
        return -1;
    if (!command->c_references)
        return 0;
    t_atom_long menus = linklist_getsize(command->c_references);
    for (t_atom_long i = 0; i < menus; ++i) {
        auto *menu = static_cast<t_jmenu *>(linklist_getindex(command->c_references, i));
        if (!menu || !menu->m_items)
            continue;
        for (t_jmenuitem *item : *menu->m_items)
            if (item != sharedSeparator() && item->i_command == command)
                jmenuitem_enable(item, enable);
    }
    return 0;
}

// Matches on the target symbol, so the items of all commands sharing that target change together.
// It returns 0 even when none match.
t_zov_err jmenu_command_enableall_fortarget(t_symbol *target, long enable)
{
    for (t_jmenuitem *item : itemsWithIds())
        if (item->i_command && item->i_command->c_target == target)
            jmenuitem_enable(item, enable);
    return 0;
}

// A null text is shown as an empty one. An unknown command name gives -1.
t_zov_err jmenu_command_settext(t_symbol *name, const char *text)
{
    std::string shown = text ? text : "";
    return forEachItemOf(name, [&shown](t_jmenuitem *item, t_jcommand *) { showText(item, shown.c_str()); }) ? 0
                                                                                                           : -1;
}

t_zov_err jmenu_command_getstate(t_symbol *name, long *state)
{
    t_jcommand *command = jcommand_lookup(name);
    if (!command)
        return -1;
    // With a null pointer the call only tells whether the command exists.
    if (state)
        *state = static_cast<long>(command->c_state);
    return 0;
}

// Switches the items between the command's two labels. This also changes what they do, since
// jmenuitem_process compares the shown text with the inverse label to pick the message.
t_zov_err jmenu_command_invert(t_symbol *name, long inverted)
{
    return forEachItemOf(name, [inverted](t_jmenuitem *item, t_jcommand *command) {
               showText(item, (inverted ? command->c_invlabel : command->c_label)->s_name);
           })
               ? 0
               : -1;
}

} // extern "C"
