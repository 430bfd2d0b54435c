/* Drops on a box: which actions a box offers (connect a message box for dragged attributes and
   messages, apply a prototype of its class, set one of its colours, or what its object
   offers), its highlight while a drag is over it, and the actions carried out through the
   editing layer's drop edits (patcher/dragobject.h). */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxinternal.h"
#include "box/jbox.h"
#include "files/prototypes.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/translationlookup.h"
#include "patcher/controllerseam.h"
#include "patcher/dragobject.h"
#include "patcher/patcher.h"
#include "object/liveobjects.h"
#include "toolkit/dragobject.h"
#include "zov/memory.h"
#include "zov/objects.h"

namespace zov::box {
namespace {

using zov::patcher::dropEdits;

// Where b_firstin is set, that object stands for the box in drops; otherwise the box itself does,
// so a non-null b never gives null.
t_object *boxObject(t_jbox *b) { return b->b_firstin ? b->b_firstin : &b->b_ob; }

// An object that understands "dragtarget" names the object to take the drop, and is told the lock
// state as a number carried in a pointer argument. Its answer may be null, which acceptsDrag takes
// as nothing to offer; an object without the message is its own target.
t_object *dragTarget(t_jbox *b, long locked)
{
    t_object *o = boxObject(b);
    if (zov::toolkit::understands(o, gensym("dragtarget")))
        return static_cast<t_object *>(object_method(o, gensym("dragtarget"), reinterpret_cast<void *>(locked)));
    return o;
}

// The view decides when there is one, since the lock state is read from it and not from the
// patcher. Without a view the patcher's own state counts, and a box in no patcher is unlocked.
bool viewLocked(t_jbox *b, t_object *view)
{
    if (view)
        return object_attr_getlong(view, gensym("locked")) != 0;
    t_jpatcher *p = patcherOf(b);
    return p && jpatcher_get_locked(p);
}

bool isAttribute(t_object *o, t_symbol *name) { return o && object_attr_get(o, name); }

// The pointer goes through a pointer-sized integer because C++ rejects a direct cast to a narrower
// long, as on 64-bit Windows.
long answerOf(void *r) { return static_cast<long>(reinterpret_cast<t_ptr_int>(r)); }

// The selector has to be one that addBoxDropMessages registers for the action to reach a handler
// here. The argument comes back as the handler's last one: the attribute name offered by
// acceptsColour is the attr of applyColour.
void offer(t_object *drag, t_jbox *b, const char *selector, const char *description, void *arg)
{
    jdrag_add(drag, &b->b_ob, gensym(selector), description, arg);
}

/* The connect action when the target answers a message of that name. */
long connectsByMethod(t_jbox *b, t_object *drag, t_object *target, t_symbol *name)
{
    if (!zov::toolkit::understands(target, name))
        return 0;
    offer(drag, b, "drag_connectmessage", str_tr("Connect a message box to this object"), nullptr);
    return 1;
}

/* The first name that is not an attribute of o, or count. */
long firstNonAttribute(t_object *o, long count, t_atom *names)
{
    long i = 0;
    while (i < count && isAttribute(o, atom_getsym(names + i)))
        ++i;
    return i;
}

/* Roles "attribute" and "message": a message box connected to the box. Names the target does
   not have as attributes are looked up on the box itself, when the target is another object. */
long acceptsAttributes(t_jbox *b, t_object *drag, t_object *target)
{
    zov::OwnedAtoms owned;
    jdrag_attribute_getnames(drag, &owned.count, &owned.atoms);
    const long count = owned.count;
    t_atom *names = owned.atoms;
    if (count < 1)
        return 0;
    // The second look starts again from the first name, so a full match needs all names on one and
    // the same object. With names x and y, x only on the target and y only on the box, the first
    // look stops at 1 and the second at 0; x is then tried as a message of the target.
    long i = firstNonAttribute(target, count, names);
    if (i < count && target != &b->b_ob)
        i = firstNonAttribute(&b->b_ob, count, names);
    if (i < count)
        return connectsByMethod(b, drag, target, atom_getsym(names + i));
    offer(drag, b, "drag_attr_connectmessage", str_tr("Connect a message box to this object"), target);
    return 1;
}

// Just the first dragged item counts, and its prototype must exist for the target's class. The
// action's text is built here, but applyPrototype reads the name from the drag again and ignores
// the argument offered.
long acceptsPrototype(t_jbox *b, t_object *drag, t_object *target)
{
    t_symbol *name = jdrag_getitemsymbol(drag, 0);
    if (!name || name == gensym("") || !prototype_getnamed(object_classname(target), name))
        return 0;
    char text[2048];
    std::snprintf(text, sizeof text, "Apply the %s prototype to this object", name->s_name);
    offer(drag, b, "drag_applyprototype", text, target);
    return 1;
}

// A colour attribute has "rgba" as the first atom of its "style", is not marked "invisible", and
// has no "alias" other than the empty symbol. A missing "style" rules it out, while a missing
// "alias" does not.
bool isColourAttribute(t_object *o, t_symbol *name)
{
    long ac = 0;
    t_atom *av = nullptr;
    bool rgba = false;
    if (object_attr_attr_getvalueof(o, name, gensym("style"), &ac, &av) == 0 && ac > 0)
        rgba = atom_getsym(av) == gensym("rgba");
    sysmem_freeptr(av);
    if (!rgba || object_attr_attr_getlong(o, name, gensym("invisible")))
        return false;
    // Both are reset because the array was just freed: if the next lookup failed and left them
    // alone, the old pointer would be freed a second time.
    ac = 0;
    av = nullptr;
    bool aliased = false;
    if (object_attr_attr_getvalueof(o, name, gensym("alias"), &ac, &av) == 0 && ac > 0)
        aliased = atom_getsym(av) != gensym("");
    sysmem_freeptr(av);
    return !aliased;
}

// The attribute's own name is the fallback when the label is missing, empty or not a symbol, so
// the menu text is not left blank. The symbol returned is interned and outlives the atoms freed
// here.
t_symbol *attributeLabel(t_object *o, t_symbol *name)
{
    long ac = 0;
    t_atom *av = nullptr;
    t_symbol *label = name;
    if (object_attr_attr_getvalueof(o, name, gensym("label"), &ac, &av) == 0 && ac > 0 &&
        atom_gettype(av) == ATOM_SYMBOL && atom_getsym(av) != gensym(""))
        label = atom_getsym(av);
    sysmem_freeptr(av);
    return label;
}

/* Role "color": one action a colour attribute of the box, the one the dragged colour names
   first; with none named the user chooses from the menu. */
long acceptsColour(t_jbox *b, t_object *drag)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    t_symbol *label = item && object_attr_get(item, gensym("label")) ? object_attr_getsym(item, gensym("label")) : gensym("");
    long count = 0;
    t_symbol **names = nullptr;
    if (object_attr_getnames(&b->b_ob, &count, &names) != 0 || !names)
        return 0;
    // The copy lets the name array be freed at once, before the loops and their exits, and gives a
    // list that can be reordered.
    std::vector<t_symbol *> order(names, names + count);
    sysmem_freeptr(names);
    bool matched = false;
    if (label && label != gensym(""))
        for (std::size_t i = 0; i < order.size() && !matched; ++i)
            if (order[i] == label) {
                // Only two entries change places: a, b, c with the label c becomes c, b, a, so c
                // is offered first and the loop below still visits each name once.
                std::swap(order[0], order[i]);
                matched = true;
            }
    if (!matched)
        reinterpret_cast<t_jdrag *>(drag)->forcemenu = 1;
    long offered = 0;
    for (t_symbol *name : order) {
        if (!isColourAttribute(&b->b_ob, name))
            continue;
        char text[2048];
        std::snprintf(text, sizeof text, str_tr("Set %s"), attributeLabel(&b->b_ob, name)->s_name);
        offer(drag, b, "drag_applycolor", text, name);
        ++offered;
    }
    // The caller needs a yes or no, not the number of actions; a box without colour attributes
    // refuses the drag.
    return offered ? 1 : 0;
}

// A locked box leaves the answer wholly to the target's "acceptsdrag_locked". On an unlocked one
// the roles are tried in order and the first that matches decides, even if it then offers nothing;
// "acceptsdrag_unlocked" is reached only by a drag that matches none of the four roles.
long acceptsDrag(t_jbox *b, t_object *drag, t_object *view)
{
    if (!b || !drag)
        return 0;
    const bool locked = viewLocked(b, view);
    t_object *target = dragTarget(b, locked ? 1 : 0);
    if (locked) {
        if (!target || !zov::toolkit::understands(target, gensym("acceptsdrag_locked")))
            return 0;
        return answerOf(object_method(target, gensym("acceptsdrag_locked"), drag, view));
    }
    if (!target)
        return 0;
    if (jdrag_matchdragrole(drag, gensym("attribute"), 1) || jdrag_matchdragrole(drag, gensym("message"), 1))
        return acceptsAttributes(b, drag, target);
    if (jdrag_matchdragrole(drag, gensym("prototype"), 1))
        return acceptsPrototype(b, drag, target);
    if (jdrag_matchdragrole(drag, gensym("color"), 1))
        return acceptsColour(b, drag);
    if (zov::toolkit::understands(target, gensym("acceptsdrag_unlocked")))
        return answerOf(object_method(target, gensym("acceptsdrag_unlocked"), drag, view));
    return 0;
}

// The highlight stays on until dragExit or dragDrop clears it.
void dragEnter(t_jbox *b, t_object *, t_object *)
{
    b->b_draghighlight = 1;
    jbox_redraw_imp(b, 2);
}

void dragExit(t_jbox *b, t_object *, t_object *)
{
    b->b_draghighlight = 0;
    jbox_redraw_imp(b, 2);
}

// The highlight does not depend on where in the box the pointer is, so there is nothing to update.
void dragMove(t_jbox *) {}

void dragDrop(t_jbox *b, t_object *drag, t_object *view, t_object *component, long x, long y)
{
    // The view is kept on the box only while the drop is processed; it is cleared last, once the
    // box is known to be alive.
    b->b_dragview = view;
    jdrag_process_drop(drag, &b->b_ob, view, gensym("dropaction"), component, static_cast<double>(x),
                       static_cast<double>(y));
    // The action may have freed the box (a prototype applied replaces it).
    if (!zov::live_object_contains(b))
        return;
    b->b_draghighlight = 0;
    jbox_redraw_imp(b, 2);
    b->b_dragview = nullptr;
}

/* The handlers, called as handler(box, drag, item index, view, argument). */

void applyColour(t_jbox *b, t_object *drag, long, t_object *, t_symbol *attr)
{
    t_object *item = zov::toolkit::dragItemObject(drag, 0);
    // The alpha starts at 1 and keeps that value when the dragged colour supplies three
    // components; an answer below three leaves the box unchanged.
    double c[4] = {0, 0, 0, 1};
    if (!item || !attr || !dropEdits().setBoxAttr || object_attr_getdouble_array(item, gensym("color"), 4, c) < 3)
        return;
    t_atom a[4] = {zov::floatAtom(c[0]), zov::floatAtom(c[1]), zov::floatAtom(c[2]), zov::floatAtom(c[3])};
    dropEdits().setBoxAttr(&b->b_ob, attr, 4, a);
}

/* A message box made by make, connected from its outlet to the box's first inlet, in one
   undoable step. */
template <typename Make>
void connectedMessage(t_jbox *b, t_object *drag, t_object *view, Make make)
{
    t_jpatcher *p = patcherOf(b);
    t_object *controller = p ? jpatcher_get_controller(p) : nullptr;
    // Tested before the transaction opens, so that a drop that cannot be connected leaves no empty
    // one behind.
    if (!controller || !dropEdits().connect)
        return;
    jpatchercontroller_begintransaction_localized(controller, gensym("insertobject"));
    // The location goes into the drag before make runs, because the calls that create the message
    // box are handed the drag but not b.
    jdrag_setboxlocation(drag, &b->b_ob);
    if (t_object *made = make())
        dropEdits().connect(controller, view, made, 0, &b->b_ob, 0);
    // Reached also when make returned null, so that each transaction begun is ended.
    jpatchercontroller_endtransaction(controller);
}

// Null means that the box has no patcher, that the patcher lacks the handler, or that the handler
// itself gave nothing; connectedMessage then draws no cord.
t_object *sendPatcher(t_jbox *b, const char *handler, t_object *drag, long index, t_object *view)
{
    t_jpatcher *p = patcherOf(b);
    if (!p || !zov::toolkit::understands(&p->ob, gensym(handler)))
        return nullptr;
    return static_cast<t_object *>(object_method(p, gensym(handler), drag, reinterpret_cast<void *>(index), view, nullptr));
}

// The lambda runs inside the transaction opened by connectedMessage, so whatever the patcher
// creates belongs to the same step as the cord. connectMessage differs only in the message it
// sends to the patcher.
void attrConnectMessage(t_jbox *b, t_object *drag, long index, t_object *view, t_object *)
{
    connectedMessage(b, drag, view, [&] { return sendPatcher(b, "drag_attr_attrui", drag, index, view); });
}

void connectMessage(t_jbox *b, t_object *drag, long index, t_object *view, t_object *)
{
    connectedMessage(b, drag, view, [&] { return sendPatcher(b, "drag_message", drag, index, view); });
}

// Here the message box comes from the createMessage drop edit with the caller's selector and
// atoms, where the two handlers above ask the patcher for it.
void genericConnectMessage(t_jbox *b, t_object *drag, long, t_object *view, t_symbol *selector, long argc, t_atom *argv)
{
    if (!dropEdits().createMessage)
        return;
    connectedMessage(b, drag, view, [&] { return dropEdits().createMessage(drag, view, selector, argc, argv); });
}

// Each item gets a message box, a cord and a transaction of its own: dropping three items makes
// three boxes and takes three undo steps.
void boxConnect(t_jbox *b, t_object *drag, long, t_object *view, t_symbol *selector)
{
    const long n = jdrag_itemcount(drag);
    for (long i = 0; i < n; ++i) {
        t_atom item = zov::symbolAtom(gensym(jdrag_getitemstring(drag, i, 0, 0)));
        genericConnectMessage(b, drag, i, view, selector, 1, &item);
    }
}

// Nothing is created here: the box's object receives the selector once per item, with the item's
// string as its one symbol argument. A null selector sends nothing. The object is the one from
// boxObject, without asking for a "dragtarget".
void boxMessage(t_jbox *b, t_object *drag, long, t_object *, t_symbol *selector)
{
    t_object *o = boxObject(b);
    const long n = jdrag_itemcount(drag);
    for (long i = 0; i < n && selector; ++i) {
        t_atom item = zov::symbolAtom(gensym(jdrag_getitemstring(drag, i, 0, 0)));
        object_method_typed(o, selector, 1, &item, nullptr);
    }
}

// The box may be gone when the edit returns, so nothing may touch b after the call; dragDrop makes
// its own check for the same reason.
void applyPrototype(t_jbox *b, t_object *drag, long, t_object *, t_object *)
{
    t_symbol *name = jdrag_getitemsymbol(drag, 0);
    if (name && name != gensym("") && dropEdits().applyPrototype)
        dropEdits().applyPrototype(&b->b_ob, name);
}

} // namespace

// No argument types are declared for these messages, so each handler's parameters must agree with
// what its caller passes. The names starting with "drag_" are the selectors given to offer;
// renaming one here means changing it there too.
void addBoxDropMessages(t_class *c)
{
    class_addmethod(c, asMethod(&acceptsDrag), "acceptsdrag", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragEnter), "dragenter", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragExit), "dragexit", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragMove), "dragmove", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&dragDrop), "dragdrop", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&attrConnectMessage), "drag_attr_connectmessage", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&connectMessage), "drag_connectmessage", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&genericConnectMessage), "drag_generic_connectmessage", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&applyPrototype), "drag_applyprototype", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&boxMessage), "drag_jbox_message", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&boxConnect), "drag_jbox_connect", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&applyColour), "drag_applycolor", ATOM_NOTCALLABLE, 0);
}

} // namespace zov::box
