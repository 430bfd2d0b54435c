/* The inlet menu's side in the view: the box component opening it, the enumeration that
   lists the messages its object takes at the inlet, and the choice that sends one there.

   The menu is modal and the enumeration is told the box but not the inlet: the box component
   keeps which box, view and inlet the open menu is for while it is up. A choice is taken only
   with the context the enumeration handed out for that opening and only while its box is
   still shown, so a message naming some other box or a context of its own sends nothing. */
#include <cstring>
#include <vector>

#include "box/boxaccessors.h"
#include "box/jbox.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/proxy.h"
#include "object/atomaccessors.h"
#include "object/classes.h"
#include "object/objects.h"
#include "view/boxcomponent.h"
#include "view/circularmenu.h"
#include "view/patchercomponent.h"

namespace zov::view {

namespace {

struct OpenInletMenu {
    juce::Component::SafePointer<BoxComponent> box;
    t_object *view = nullptr;
    long inlet = 0;
    void *context = nullptr; /* the inlet menu's table owns it */
};

OpenInletMenu &openInletMenu()
{
    static OpenInletMenu open;
    return open;
}

/* The messages a class answers by name: not the catch-all, not the ones only code calls. */
std::vector<t_symbol *> callableMessagesOf(t_object *x)
{
    std::vector<t_symbol *> names;
    t_class *c = x ? zov::classOfObject(x) : nullptr;
    const t_messlist *list = c ? zov::messageListOf(c) : nullptr;
    if (!list)
        return names;
    static t_symbol *const anything = zov::sym("anything");
    for (const t_messlist *m = list + 1; m->m_sym; ++m) {
        if (static_cast<unsigned char>(m->m_type[0]) == ATOM_NOTCALLABLE || m->m_sym == anything ||
            m->m_sym->s_name[0] == '#' || m->m_sym->s_name[0] == '\0')
            continue;
        bool seen = false;
        for (t_symbol *s : names)
            seen = seen || s == m->m_sym;
        if (!seen)
            names.push_back(m->m_sym);
    }
    return names;
}

/* The inlet record of inlet n (1 the first to the right of the object's own), or null. */
t_inlet *inletRecord(t_object *object, long n)
{
    t_inlet *record = zov::inlets::firstInlet(object);
    for (long k = 1; record && k < n; ++k)
        record = record->i_next;
    return record;
}

/* The inlet menu this message belongs to: the open one, for this view's box. */
BoxComponent *openMenuBox(t_object *view, t_object *box)
{
    OpenInletMenu &open = openInletMenu();
    BoxComponent *b = open.box.getComponent();
    return b && open.view == view && b->box == box ? b : nullptr;
}

void listInletMessages(t_object *view, t_symbol *, t_object *box, long *count, t_symbol ***entries, void *,
                       void **context, long *)
{
    BoxComponent *b = openMenuBox(view, box);
    if (!b || !count || !entries)
        return;
    std::vector<t_symbol *> names;
    if (BoxRead read(b->box, b->boxRegion); read)
        names = messagesAtInlet(jbox_get_object(b->box), openInletMenu().inlet);
    if (names.empty())
        return;
    auto *array = reinterpret_cast<t_symbol **>(sysmem_newptr(static_cast<t_ptr_uint>(names.size() * sizeof(t_symbol *))));
    if (!array)
        return;
    std::memcpy(array, names.data(), names.size() * sizeof(t_symbol *));
    *entries = array;
    *count = static_cast<long>(names.size());
    if (context) {
        auto *held = reinterpret_cast<long *>(sysmem_newptr(sizeof(long)));
        if (held)
            *held = openInletMenu().inlet;
        *context = held;
        openInletMenu().context = held;
    }
}

/* The message by its name alone: the arguments its method cannot do without get their
   neutral values (0, 0.0, the empty symbol), so that "int" reaches an inlet as "int 0". */
void sendByName(t_object *receiver, t_symbol *message)
{
    t_atom atoms[8] = {};
    short count = 0;
    t_class *c = zov::classOfObject(receiver);
    if (const t_messlist *m = c ? zov::classRecord(c, message) : nullptr) {
        for (; count < 8; ++count) {
            const unsigned char type = static_cast<unsigned char>(m->m_type[count]);
            if (type == ATOM_LONG)
                atom_setlong(atoms + count, 0);
            else if (type == ATOM_FLOAT)
                atom_setfloat(atoms + count, 0);
            else if (type == ATOM_SYMBOL)
                atom_setsym(atoms + count, zov::sym(""));
            else
                break;
        }
    }
    typedmess(receiver, message, count, atoms);
}

/* (position, message, box, context) from the inlet menu's choice. */
void sendToInlet(t_object *view, t_symbol *, long argc, t_atom *argv)
{
    if (argc < 4 || !argv || atom_gettype(argv + 1) != ATOM_SYMBOL || atom_gettype(argv + 2) != ATOM_OBJECT ||
        atom_gettype(argv + 3) != ATOM_OBJECT)
        return;
    t_symbol *message = atom_getsym(argv + 1);
    void *context = atom_getobj(argv + 3);
    BoxComponent *b = openMenuBox(view, static_cast<t_object *>(atom_getobj(argv + 2)));
    if (!b || !context || context != openInletMenu().context || !message || !*message->s_name)
        return;
    const long inlet = openInletMenu().inlet;
    t_object *object = nullptr;
    if (BoxRead read(b->box, b->boxRegion); read)
        object = jbox_get_object(b->box);
    if (!object)
        return;
    if (inlet == 0)
        sendByName(object, message);
    else if (t_inlet *record = inletRecord(object, inlet))
        sendByName(reinterpret_cast<t_object *>(record), message);
}

} // namespace

std::vector<t_symbol *> messagesAtInlet(t_object *object, long inlet)
{
    if (!object || inlet < 0)
        return {};
    if (inlet == 0)
        return callableMessagesOf(object);
    t_inlet *record = inletRecord(object, inlet);
    if (!record)
        return {};
    if (record->i_accepted)
        return {record->i_accepted};
    t_object *target = record->i_target;
    // A proxy passes every message on to its owner's methods.
    static t_symbol *const proxy = zov::sym("proxy");
    if (target && object_classname(target) == proxy)
        target = reinterpret_cast<t_proxy *>(target)->p_owner;
    return callableMessagesOf(target);
}

void BoxComponent::showInletMenu(int inlet, int option)
{
    auto show = circularMenuCalls().showInletMenu;
    if (!show)
        return;
    OpenInletMenu &open = openInletMenu();
    const OpenInletMenu previous = open;
    open = {this, patcherComponent->view, inlet, nullptr};
    show(this, patcherComponent->view, inlet, option);
    openInletMenu() = previous;
}

void addInletMenuRows(t_class *c)
{
    class_addmethod(c, asMethod(&listInletMessages), "listinletmessages", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&sendToInlet), "sendtoinlet", ATOM_VARLIST, 0);
}

} // namespace zov::view
