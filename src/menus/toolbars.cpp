/*
 * Keeps toolbars, toolbar groups and controls as records in tables by name, and serves them to the
 * window and patcher layers. buildToolbarEntry turns a dictionary of the interface file into a
 * record, and a toolbar makes its items from the names listed there. An item is bound to its
 * command, menu or control when it is made, so those have to exist before the toolbar that names
 * them. Windows work through the calls handed over by installToolbarCalls: they get the items of a
 * set, then a face to draw, a status to show and a click to carry out. The tables have no lock of
 * their own.
 */
#include "menus/toolbars.h"

#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "app/interfaceinternal.h"
#include "app/interfacetranslation.h"
#include "app/zovcommandmessages.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "menus/generated.h"
#include "menus/popup.h"
#include "menus/popupfrommenu.h"
#include "menus/runcommand.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcherseams.h"
#include "toolkit/boxes/calendargrid.h"
#include "window/toolbarcalls.h"
#include "window/toolbaritems.h"
#include "zov/appservices.h"

namespace {

using zov::sym;

// The four class pointers are null until the first constructor call runs makeToolbarClasses, which
// sets them together.
t_class *g_toolbarClass = nullptr;
t_class *g_toolbarItemClass = nullptr;
t_class *g_toolbarGroupClass = nullptr;
t_class *g_controlClass = nullptr;

/* s_jmenu_sym2toolbar, s_jmenu_sym2toolbargroup, s_jcontrol_id2ctrl. A record replaced under its
   name stays alive (a window may still show it) but leaves the table. Never destroyed. */
auto &g_toolbars = *new std::unordered_map<t_symbol *, t_jtoolbar *>;
auto &g_toolbarGroups = *new std::unordered_map<t_symbol *, t_jtoolbargroup *>;
auto &g_controls = *new std::unordered_map<t_symbol *, t_jcontrol *>;

/* The records replaced under their names: kept where they stay reachable, so that what a
   window still holds of them is never freed and they are not lost memory either. */
auto &g_replacedRecords = *new std::vector<void *>;

// Files a record under its name. If toolbar A is stored and then B under the same name, A moves to
// g_replacedRecords and B answers look-ups from then on; storing the same record twice changes
// nothing.
template <typename T>
void storeRecord(std::unordered_map<t_symbol *, T *> &table, t_symbol *name, T *x)
{
    // Indexing adds a null slot for a new name, so the slot can be tested and filled through one
    // reference.
    T *&slot = table[name];
    if (slot && slot != x)
        g_replacedRecords.push_back(slot);
    slot = x;
}

// Takes a record out of its table as it is freed. The pointer is compared as well as the name,
// because a replaced record shares its name with its successor: freeing the old one must not
// remove the new one.
template <typename T>
void forgetRecord(std::unordered_map<t_symbol *, T *> &table, t_symbol *name, T *x)
{
    auto found = table.find(name);
    if (found != table.end() && found->second == x)
        table.erase(found);
}

// Uses find and not indexing, so that looking up an unknown name adds no empty slot. The
// constructors never store under a null key, so a null name simply finds nothing.
template <typename T>
T *findRecord(const std::unordered_map<t_symbol *, T *> &table, t_symbol *name)
{
    auto found = table.find(name);
    return found == table.end() ? nullptr : found->second;
}

void toolbarRecordFree(t_jtoolbar *x)
{
    // The toolbar leaves the table before its items go, so a look-up made while they are being
    // freed cannot reach it.
    forgetRecord(g_toolbars, x->t_name, x);
    if (x->t_items)
        object_free(x->t_items);
    x->t_items = nullptr;
}

void toolbarGroupRecordFree(t_jtoolbargroup *x) { forgetRecord(g_toolbarGroups, x->g_id, x); }
void controlRecordFree(t_jcontrol *x) { forgetRecord(g_controls, x->c_id, x); }

// Called at the start of each record constructor and does its work once. The guard is
// g_toolbarClass, which is assigned last, so a set guard means the other three pointers are set
// too.
void makeToolbarClasses()
{
    if (g_toolbarClass)
        return;
    // Items get no free function: their command, menu and control pointers are borrowed from the
    // tables those live in.
    t_class *items = class_new("toolbaritem", nullptr, nullptr, sizeof(t_jtoolbaritem), nullptr, 0);
    class_addmethod(items, zov::asMethod(&jtoolbaritem_getname), "getname", ATOM_NOTCALLABLE, 0);
    class_addmethod(items, zov::asMethod(&jtoolbaritem_getlabel), "getlabel", ATOM_NOTCALLABLE, 0);
    class_addattr(items, attr_offset_new("dragrole", sym("symbol"), 0, nullptr, nullptr,
                                         offsetof(t_jtoolbaritem, t_dragrole)));
    class_register(sym("nobox"), items);
    t_class *groups =
        class_new("toolbargroup", nullptr, zov::asMethod(&toolbarGroupRecordFree), sizeof(t_jtoolbargroup), nullptr, 0);
    class_register(sym("nobox"), groups);
    t_class *controls = class_new("jcontrol", nullptr, zov::asMethod(&controlRecordFree), sizeof(t_jcontrol), nullptr, 0);
    class_register(sym("nobox"), controls);
    t_class *toolbars = class_new("toolbar", nullptr, zov::asMethod(&toolbarRecordFree), sizeof(t_jtoolbar), nullptr, 0);
    class_register(sym("nobox"), toolbars);
    g_toolbarItemClass = items;
    g_toolbarGroupClass = groups;
    g_controlClass = controls;
    g_toolbarClass = toolbars;
}

/* The platform-list rule of menus and toolbars: the first present of key_runtime,
   key_runtime_mac, key, key_mac. */
std::vector<t_atom> toolbarNames(t_dictionary *d)
{
    for (const char *key : {"commands_runtime", "commands_runtime_mac", "commands", "commands_mac"})
        if (dictionary_hasentry(d, sym(key)))
            return zov::app::entryAtoms(d, sym(key), true);
    return {};
}

// Reads the first atom of an entry as an integer; a missing entry or one that starts with neither
// an integer nor a float gives the default. Floats are cut toward zero, so 24.9 reads as 24 and
// -2.5 as -2, while a float of 3e9 gives the default. Integer atoms are returned as they are,
// since the range test covers floats alone.
t_atom_long entryInteger(t_dictionary *d, const char *key, t_atom_long otherwise)
{
    std::vector<t_atom> v = zov::app::entryAtoms(d, sym(key), false);
    if (v.empty() || (atom_gettype(&v[0]) != ATOM_LONG && atom_gettype(&v[0]) != ATOM_FLOAT))
        return otherwise;
    if (atom_gettype(&v[0]) == ATOM_FLOAT) {
        const double f = atom_getfloat(&v[0]);
        /* NaN and values past the 32-bit range read as the default: a layout never gets them */
        return std::isfinite(f) && std::fabs(f) < 2147483647.0 ? static_cast<t_atom_long>(f) : otherwise;
    }
    return atom_getlong(&v[0]);
}

// Like entryInteger, but keeps the fraction and sets no range limit: the value only has to be
// finite, as an infinite or NaN bound would spoil a control's minimum, maximum or initial value.
double entryNumber(t_dictionary *d, const char *key, double otherwise)
{
    std::vector<t_atom> v = zov::app::entryAtoms(d, sym(key), false);
    if (v.empty() || (atom_gettype(&v[0]) != ATOM_LONG && atom_gettype(&v[0]) != ATOM_FLOAT))
        return otherwise;
    const double f = atom_getfloat(&v[0]);
    return std::isfinite(f) ? f : otherwise;
}

t_symbol *symbolOr(t_dictionary *d, const char *key, t_symbol *otherwise)
{
    t_symbol *s = zov::app::entrySymbol(d, sym(key));
    return s ? s : otherwise;
}

/* The command an item's state comes from: its own, or for a control the enabler's (a failed
   look-up is not kept, so a command loaded later is found). */
t_jcommand *stateCommand(t_jtoolbaritem *x)
{
    // A menu item with a default command also answers here, since jtoolbaritem_new puts that
    // command in t_command; its check mark and enabling are then those of the default command.
    if (x->t_command)
        return x->t_command;
    t_jcontrol *c = x->t_control;
    if (!c)
        return nullptr;
    // Once found, the enabler stays in the control record, so later status requests skip the
    // look-up.
    if (!c->c_enablercommand && c->c_enabler && c->c_enabler->s_name[0])
        c->c_enablercommand = jcommand_lookup(c->c_enabler);
    return c->c_enablercommand;
}

} // namespace

extern "C" {

// Binds a name by trying commands, then menus, then controls, and stops at the first match, so a
// command hides a menu or control of the same name. A name that matches nothing still yields an
// item with the three pointers null; null is returned for a null name or a failed allocation.
t_jtoolbaritem *jtoolbaritem_new(t_symbol *name)
{
    makeToolbarClasses();
    if (!name)
        return nullptr;
    auto *x = static_cast<t_jtoolbaritem *>(object_alloc(g_toolbarItemClass));
    if (!x)
        return nullptr;
    x->t_name = name;
    x->t_dragrole = sym("object");
    if ((x->t_command = jcommand_lookup(name)) != nullptr)
        return x;
    // A menu item carries two pointers: the menu for its popup, and the menu's default command for
    // a plain click and for the item's state. Code that needs to tell a menu from a command must
    // therefore test t_menu, not t_command.
    if ((x->t_menu = jmenu_lookup(name)) != nullptr) {
        if (x->t_menu->m_defaultcommand)
            x->t_command = jcommand_lookup(x->t_menu->m_defaultcommand);
        return x;
    }
    x->t_control = jcontrol_lookup(name);
    return x;
}

// Gives the name of what a plain click would run: for a menu item the default command's name, not
// the menu's own. The result is null, still without an error, when the menu has no default
// command.
t_zov_err jtoolbaritem_getname(t_jtoolbaritem *x, t_symbol **name)
{
    if (!x || !name)
        return ZOV_ERR_GENERIC;
    if (x->t_menu) {
        t_symbol *command = x->t_menu->m_defaultcommand;
        *name = command && command->s_name[0] ? command : nullptr;
    } else
        *name = x->t_name;
    return ZOV_ERR_NONE;
}

// The menu is tested before the command because a menu item may hold both, and its label is the
// menu's. On success the answer is never null, so callers can read its text directly.
t_zov_err jtoolbaritem_getlabel(t_jtoolbaritem *x, t_symbol **label)
{
    if (!x || !label)
        return ZOV_ERR_GENERIC;
    static t_symbol *const empty = sym("");
    if (x->t_menu)
        *label = x->t_menu->m_label;
    else if (x->t_command)
        *label = x->t_command->c_label;
    else if (x->t_control)
        *label = x->t_control->c_label;
    else
        *label = nullptr;
    if (!*label)
        *label = empty;
    return ZOV_ERR_NONE;
}

// Writes only what is known: without a command both outputs keep the caller's values, and an
// enable answer of -1 leaves *enabled alone. Callers must set their defaults beforehand. Either
// output pointer may be null.
t_zov_err jtoolbaritem_getstatus(t_jtoolbaritem *x, t_object *target, long *checked, long *enabled)
{
    t_jcommand *command = x ? stateCommand(x) : nullptr;
    if (!command)
        return ZOV_ERR_NONE;
    /* a toggle of the owner's attribute (the view's lock) shows that owner's value */
    zov::menus::showOwnerState(command, target);
    if (checked)
        *checked = command->c_state ? 1 : 0;
    if (enabled) {
        const long answer = jcommand_getenable(command, target);
        if (answer != -1)
            *enabled = answer != 0 ? 1 : 0;
    }
    return ZOV_ERR_NONE;
}

// A menu item has two click areas. With menuclick set it opens its popup at the given point and
// stops there, even when the menu's flags forbid the popup; without it the click falls through to
// the default command. The message at the end is reached by items with no command, such as a
// control or a menu without a default.
void jtoolbaritem_processclick(t_jtoolbaritem *x, t_object *window, t_object *target, long menuclick, long px, long py)
{
    if (!x)
        return;
    if (x->t_menu && menuclick) {
        jmenu_invalidate(x->t_menu, target);
        if (!(x->t_menu->m_flags & JMENU_FLAG_NOPOPUP))
            jmenu_popup(x->t_menu, window, px, py, x->t_name);
        return;
    }
    if (x->t_command) {
        /* a toggle of the owner's attribute flips what that owner shows now, not what a menu
           prepared for another window last showed */
        zov::menus::showOwnerState(x->t_command, target);
        jmenu_command_process(x->t_command, x->t_command->c_id, window);
        return;
    }
    object_post(nullptr, "click, but no command object!");
}

// Makes a toolbar with one item per symbol in the atoms, in their order; atoms of other types are
// skipped. Null atoms give an empty toolbar whatever the count.
t_jtoolbar *jtoolbar_new(t_symbol *name, long count, t_atom *atoms)
{
    makeToolbarClasses();
    auto *x = static_cast<t_jtoolbar *>(object_alloc(g_toolbarClass));
    if (!x)
        return nullptr;
    x->t_name = name ? name : sym("");
    x->t_items = linklist_new();
    // The record is not in the table yet, and its free function accepts a null item list, so
    // freeing it here leaves an earlier toolbar of the same name in place.
    if (!x->t_items) {
        object_free(x);
        return nullptr;
    }
    storeRecord(g_toolbars, x->t_name, x);
    for (long i = 0; i < count && atoms; ++i)
        if (atom_gettype(atoms + i) == ATOM_SYMBOL)
            jtoolbar_appendcommand(x, atom_getsym(atoms + i));
    return x;
}

// Without a command list nothing is made, and a toolbar already filed under that id stays in use.
t_jtoolbar *jtoolbar_fromdictionary(t_dictionary *d)
{
    if (!d)
        return nullptr;
    std::vector<t_atom> names = toolbarNames(d);
    if (names.empty())
        return nullptr;
    t_jtoolbar *x = jtoolbar_new(symbolOr(d, "id", sym("")), static_cast<long>(names.size()), names.data());
    // The flags are set afterwards because jtoolbar_new takes none.
    if (x)
        x->t_flags = entryInteger(d, "flags", 0);
    return x;
}

// Returns 0 when the item was added and -1 when it could not be made. A name that matches nothing
// still counts as added, because jtoolbaritem_new returns an unbound item for it.
long jtoolbar_appendcommand(t_jtoolbar *x, t_symbol *name)
{
    t_jtoolbaritem *item = x && x->t_items ? jtoolbaritem_new(name) : nullptr;
    if (!item)
        return -1;
    linklist_append(x->t_items, item);
    return 0;
}

void jtoolbar_free(t_jtoolbar *x)
{
    if (x)
        object_free(x);
}

t_jtoolbar *jtoolbar_lookup(t_symbol *name) { return findRecord(g_toolbars, name); }

// The size is read once before the loop, so items the function appends are not visited in the same
// walk. A null toolbar is accepted, which lets itemsAt pass on a failed look-up.
void jtoolbar_funall(t_jtoolbar *x, void (*function)(t_jtoolbaritem *item, void *argument), void *argument)
{
    if (!x || !x->t_items || !function)
        return;
    const t_atom_long count = linklist_getsize(x->t_items);
    for (t_atom_long i = 0; i < count; ++i)
        if (auto *item = static_cast<t_jtoolbaritem *>(linklist_getindex(x->t_items, i)))
            function(item, argument);
}

// Stores toolbar names, not records. They are looked up when a window asks, so a group may be made
// before its toolbars and follows a toolbar that is later replaced under its name.
t_jtoolbargroup *jtoolbargroup_new(t_symbol *id, t_symbol *toolbar, t_symbol *top, t_symbol *left, t_symbol *right)
{
    makeToolbarClasses();
    if (!id)
        return nullptr;
    auto *x = static_cast<t_jtoolbargroup *>(object_alloc(g_toolbarGroupClass));
    if (!x)
        return nullptr;
    x->g_id = id;
    x->g_toolbar = toolbar;
    x->g_toptoolbar = top;
    x->g_lefttoolbar = left;
    x->g_righttoolbar = right;
    storeRecord(g_toolbarGroups, id, x);
    return x;
}

t_jtoolbargroup *jtoolbargroup_fromdictionary(t_dictionary *d)
{
    using zov::app::entrySymbol;
    t_symbol *id = d ? entrySymbol(d, sym("id")) : nullptr;
    if (!id)
        return nullptr;
    return jtoolbargroup_new(id, entrySymbol(d, sym("toolbar")), entrySymbol(d, sym("toptoolbar")),
                             entrySymbol(d, sym("lefttoolbar")), entrySymbol(d, sym("righttoolbar")));
}

t_jtoolbargroup *jtoolbargroup_lookup(t_symbol *id) { return findRecord(g_toolbarGroups, id); }

// The id and the class name are required; the other arguments are stored unchecked, so limits and
// defaults are the caller's business. The enabler is kept by name and resolved by stateCommand on
// first need.
t_jcontrol *jcontrol_new(t_symbol *id, t_symbol *label, t_symbol *classname, t_symbol *updatemessage,
                         t_symbol *target, t_atom_long length, t_atom_long minlength, double initial, double min,
                         double max, t_symbol *enabler, t_symbol *color, t_atom_long flags)
{
    makeToolbarClasses();
    if (!id || !classname)
        return nullptr;
    auto *x = static_cast<t_jcontrol *>(object_alloc(g_controlClass));
    if (!x)
        return nullptr;
    x->c_id = id;
    x->c_label = label;
    x->c_classname = classname;
    x->c_updatemessage = updatemessage;
    x->c_target = target;
    x->c_length = length;
    x->c_minlength = minlength;
    x->c_initial = initial;
    x->c_min = min;
    x->c_max = max;
    x->c_enabler = enabler;
    x->c_color = color;
    x->c_flags = flags;
    storeRecord(g_controls, id, x);
    return x;
}

t_jcontrol *jcontrol_fromdictionary(t_dictionary *d)
{
    using zov::app::entrySymbol;
    t_symbol *id = d ? entrySymbol(d, sym("id")) : nullptr;
    t_symbol *classname = d ? entrySymbol(d, sym("classname")) : nullptr;
    if (!id || !classname)
        return nullptr;
    t_symbol *label = entrySymbol(d, sym("label"));
    // Missing entries get working defaults here: the message "update" sent to "owner", lengths of
    // 100 and a range of 0 to 1 starting at 0. A missing label or color stays null.
    return jcontrol_new(id, label ? zov::app::translated(label) : nullptr, classname,
                        symbolOr(d, "updatemessage", sym("update")), symbolOr(d, "target", sym("owner")),
                        entryInteger(d, "length", 100), entryInteger(d, "minlength", 100), entryNumber(d, "initial", 0.0),
                        entryNumber(d, "min", 0.0), entryNumber(d, "max", 1.0), symbolOr(d, "enabler", sym("")),
                        entrySymbol(d, sym("color")), entryInteger(d, "flags", 0));
}

t_jcontrol *jcontrol_lookup(t_symbol *id) { return findRecord(g_controls, id); }

} // extern "C"

namespace zov::menus {

namespace {

/* The toolbar a set puts at a position: a group's entry for it, else the set itself at the
   bottom and nothing elsewhere. */
t_jtoolbar *toolbarAt(t_symbol *set, int position)
{
    // A group hides a toolbar of the same name. The array order fixes the position numbers: 0 is
    // the group's main toolbar, 1 top, 2 left and 3 right. Any other position, or a side the group
    // does not name, gives null.
    if (t_jtoolbargroup *g = jtoolbargroup_lookup(set)) {
        t_symbol *const names[] = {g->g_toolbar, g->g_toptoolbar, g->g_lefttoolbar, g->g_righttoolbar};
        return position >= 0 && position < 4 && names[position] ? jtoolbar_lookup(names[position]) : nullptr;
    }
    return position == 0 ? jtoolbar_lookup(set) : nullptr;
}

// Collects the items as untyped pointers, the form the window calls pass back to faceOf and the
// status and click calls. They are borrowed from the toolbar, not copies. A set with nothing at
// the position gives an empty list.
std::vector<void *> itemsAt(t_symbol *set, int position)
{
    std::vector<void *> items;
    // The callback is a plain function pointer, so the lambda can capture nothing and the list
    // travels through the argument.
    jtoolbar_funall(toolbarAt(set, position), [](t_jtoolbaritem *item, void *list) {
        static_cast<std::vector<void *> *>(list)->push_back(item);
    }, &items);
    return items;
}

// Copies what a window needs to draw an item into a face, marked as command, menu or control. An
// item that matches none of them has just its name filled in.
zov::window::ToolbarItemFace faceOf(void *record)
{
    auto *x = static_cast<t_jtoolbaritem *>(record);
    zov::window::ToolbarItemFace f;
    f.name = x->t_name;
    // The command is looked up by the item's own name and not taken from t_command, which for a
    // menu item is the default command and would make the menu look like a plain command.
    if (t_jcommand *own = jcommand_lookup(x->t_name)) {
        f.command = true;
        f.icon = own->c_icon;
        f.downIcon = own->c_downicon;
        f.caption = own->c_caption;
        f.downCaption = own->c_downcaption;
        f.label = own->c_label;
        f.ownFlags = own->c_flags;
    } else if (t_jmenu *menu = x->t_menu) {
        f.menu = true;
        f.icon = menu->m_icon;
        f.downIcon = menu->m_downicon;
        f.caption = menu->m_caption;
        f.downCaption = menu->m_downcaption;
        f.label = menu->m_label;
        f.menuFlags = menu->m_flags;
    } else if (t_jcontrol *control = x->t_control) {
        f.control = true;
        f.label = control->c_label;
        f.color = control->c_color;
        f.length = static_cast<long>(control->c_length);
        f.minLength = static_cast<long>(control->c_minlength);
        f.controlClass = control->c_classname;
        f.controlRecord = control;
    }
    // This runs for menu items as well: the icon and label above come from the menu, while command
    // flags, color and message come from its default command. It has to follow the branches, as it
    // sets the color last.
    if (x->t_command) {
        f.commandFlags = x->t_command->c_flags;
        f.color = x->t_command->c_color;
        f.commandMessage = x->t_command->c_name;
    }
    return f;
}

} // namespace

// True means that the kind belongs to this code, not that a record was made: an entry lacking its
// id, for example, is dropped and still answers true. False leaves the entry to the caller.
bool buildToolbarEntry(zov::app::InterfaceEntry kind, t_dictionary *entry)
{
    using zov::app::InterfaceEntry;
    if (kind == InterfaceEntry::Control)
        jcontrol_fromdictionary(entry);
    else if (kind == InterfaceEntry::Toolbar)
        jtoolbar_fromdictionary(entry);
    else if (kind == InterfaceEntry::ToolbarGroup)
        jtoolbargroup_fromdictionary(entry);
    else
        return false;
    return true;
}

void installToolbarCalls()
{
    // The seams are read, changed in one member and written back, so the ones set by other code
    // are kept.
    zov::patcher::PatcherSeams seams = zov::patcher::patcherSeams();
    seams.toolbarFlags = [](t_symbol *name) -> long {
        t_jtoolbar *x = jtoolbar_lookup(name);
        // Flags of 0 are valid, so -1 stands for a toolbar that does not exist.
        return x ? static_cast<long>(x->t_flags) : -1;
    };
    zov::patcher::setPatcherSeams(seams);

    zov::window::ToolbarCalls calls;
    calls.items = &itemsAt;
    calls.face = &faceOf;
    calls.status = [](void *item, t_object *view, long *checked, long *enabled) {
        jtoolbaritem_getstatus(static_cast<t_jtoolbaritem *>(item), view, checked, enabled);
    };
    calls.click = [](void *item, t_object *window, t_object *view, long menuClick, long x, long y) {
        jtoolbaritem_processclick(static_cast<t_jtoolbaritem *>(item), window, view, menuClick, x, y);
    };
    calls.permanent = [](t_symbol *name) { return jcommandgroup_contains(sym("permanent"), name) != 0; };
    calls.insertKey = &interface_lookupinsertobj;
    calls.menuPopup = [](void *item, t_object *view, t_jrgba header) -> t_jpopupmenu * {
        auto *x = static_cast<t_jtoolbaritem *>(item);
        if (!x || !x->t_menu)
            return nullptr;
        // Invalidated for this view before the popup is built, as in jtoolbaritem_processclick,
        // because the same menu record serves more than one window.
        jmenu_invalidate(x->t_menu, view);
        return jpopupmenu_makefromjmenu(x->t_menu, t_jrgba{1.0, 1.0, 1.0, 1.0}, header);
    };
    calls.menuDefaultState = [](void *item, long on) {
        auto *x = static_cast<t_jtoolbaritem *>(item);
        if (x && x->t_menu && x->t_menu->m_defaultcommand)
            jmenu_command_setstate(x->t_menu->m_defaultcommand, on);
    };
    // Turns the id chosen in a popup back into a menu position, which is what jmenu_processitem
    // takes. An id of 0 means that nothing was chosen.
    calls.menuChoose = [](void *item, long id, t_object *window) {
        auto *x = static_cast<t_jtoolbaritem *>(item);
        if (!x || !x->t_menu || !x->t_menu->m_items || id == 0)
            return;
        for (t_jmenuitem *entry : *x->t_menu->m_items)
            if (entry != sharedSeparator() && entry->i_id == id) {
                // The return follows at once, so the loop does not go on over a list that the
                // command may have changed.
                jmenu_processitem(x->t_menu, entry->i_position, window);
                return;
            }
    };
    zov::window::setToolbarCalls(calls);

    zov::window::ToolbarCalendarCalls calendar;
    // The grid function writes t_atom_long values, which may differ in size from long, so they go
    // through locals and are converted rather than having the caller's pointers cast.
    calendar.monthStart = [](long year, long month, long *firstWeekday, long *length) {
        t_atom_long first = 0, days = 0;
        calendargrid_firstdayofmonth(year, month, &first, nullptr, &days);
        *firstWeekday = static_cast<long>(first);
        *length = static_cast<long>(days);
    };
    zov::window::setToolbarCalendarCalls(calendar);
}

} // namespace zov::menus
