/*
 * Turns a drag onto a patcher into offered actions, and a chosen action into new boxes. The add
 * functions either answer a pending inquiry or register "read" and "connect" actions on the drag.
 * The create functions build a box dictionary and meet in jdrag_createobject, which places the box
 * and has the patcher's controller make it. Box edits go through that controller too, and
 * installDropEdits hands them to the patcher layer as function pointers. The drag record carries
 * the drop point, the box dropped on and the selection choice between these steps.
 */
#include "editing/dropboxes.h"

#include <cstring>
#include <vector>

#include "editing/controller.h"
#include "kernel/symbols.h"
#include "object/atomaccessors.h"
#include "object/translationlookup.h"
#include "patcher/dragobject.h"
#include "patcher/patcherseams.h"
#include "toolkit/dragobject.h"
#include "zov/appservices.h"
#include "zov/atomformats.h"
#include "zov/attributeapi.h"
#include "zov/boxes.h"
#include "zov/controller.h"
#include "zov/dictionary.h"
#include "zov/memory.h"
#include "zov/objects.h"
#include "zov/objectstore.h"
#include "zov/patcher.h"

namespace zov::editing {
namespace {

t_jdrag *asDragRecord(t_object *drag) { return reinterpret_cast<t_jdrag *>(drag); }

t_object *patcherOfBox(t_object *box) { return box ? jbox_get_patcher(box) : nullptr; }

// A null patcher counts as locked, so callers need no check of their own.
bool unlocked(t_object *patcher) { return patcher && !object_attr_getlong(patcher, gensym("locked")); }

/* The actions' texts: 2,048 bytes, translated. */
std::string formatted(const char *format, const char *a, const char *b = nullptr)
{
    char text[2048];
    if (b)
        zov::snprintf_tr(text, sizeof text, format, a, b);
    else
        zov::snprintf_tr(text, sizeof text, format, a);
    return text;
}

void offerConnect(t_object *drag, t_object *box, t_symbol *msg)
{
    const char *item = jdrag_getitemstring(drag, 0, 0, 0);
    const std::string text = formatted("Connect a message box containing %s %s to this object", msg->s_name, item);
    jdrag_add(drag, box, gensym("drag_jbox_connect"), text.c_str(), msg);
}

} // namespace

t_object *patcherOfView(t_object *view)
{
    if (!view)
        return nullptr;
    // The seam's answer wins; the view's "patcher" attribute is read only when the seam gives null
    // and the attribute exists.
    if (t_object *p = zov::patcher::patcherSeams().viewPatcher(view))
        return p;
    return object_attr_get(view, gensym("patcher")) ? object_attr_getobj(view, gensym("patcher")) : nullptr;
}

// Builds a box dictionary from an "@key value" format, keeping the name out of the parsed text so
// that spaces or "@" in it cannot split it. With "@zovclass a @file %s @b 1", the key is "file",
// the text parsed is "@zovclass a  @b 1", and the name is then appended under "file" as one
// symbol. Only the first " %s" is handled; a null name becomes an empty symbol.
t_dictionary *dropTemplate(const char *format, const char *name)
{
    std::string rest = format ? format : "";
    std::string key;
    const std::size_t at = rest.find(" %s");
    if (at != std::string::npos) {
        const std::size_t start = rest.rfind('@', at);
        if (start != std::string::npos) {
            key = rest.substr(start + 1, at - start - 1);
            rest.erase(start, at + 3 - start);
        }
    }
    // Passed as an argument, not as the format, so a percent sign left in the text is not read as
    // a conversion.
    t_dictionary *d = dictionary_sprintf("%s", rest.c_str());
    if (d && !key.empty())
        dictionary_appendsym(d, gensym(key.c_str()), gensym(name ? name : ""));
    return d;
}

namespace {

t_object *controllerOfBox(t_object *box)
{
    t_object *patcher = box ? jbox_get_patcher(box) : nullptr;
    return patcher ? jpatcher_get_controller(patcher) : nullptr;
}

// Does nothing when the box is null, is in no patcher, or its patcher has no controller.
void setBoxAttr(t_object *box, t_symbol *attr, long argc, t_atom *argv)
{
    t_object *c = controllerOfBox(box);
    t_atom a = zov::objectAtom(box);
    if (c)
        jpatchercontroller_setattr(c, 1, &a, attr, 0, argc, argv);
}

void connectBoxes(t_object *controller, t_object *view, t_object *from, long outlet, t_object *to, long inlet)
{
    // The view is set only around the one operation and put back to null, so later controller
    // calls do not inherit it.
    jpatchercontroller_setpatcherview(controller, view);
    jpatchercontroller_connectobjects(controller, from, outlet, to, inlet, nullptr);
    jpatchercontroller_setpatcherview(controller, nullptr);
}

t_object *createMessage(t_object *drag, t_object *view, t_symbol *selector, long argc, t_atom *argv)
{
    return jdrag_createmessage(drag, view, &selector, argc, argv);
}

void applyPrototype(t_object *box, t_symbol *name)
{
    if (t_object *c = controllerOfBox(box))
        jpatchercontroller_applyboxprototype(c, box, name, 0);
}

} // namespace

void installDropEdits()
{
    zov::patcher::DropEdits e;
    e.setBoxAttr = &setBoxAttr;
    e.connect = &connectBoxes;
    e.createMessage = &createMessage;
    e.applyPrototype = &applyPrototype;
    zov::patcher::setDropEdits(e);
}

std::string quotedDropName(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        // These characters get a backslash before them: a;b$1 comes out as "a\;b\$1", with the
        // outer quotes included.
        if (c == '"' || c == '\\' || c == ';' || c == ',' || c == '$' || c == '@')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace zov::editing

using namespace zov::editing;

extern "C" {

void jdrag_object_add(t_object *drag, t_object *object, t_symbol *msg)
{
    if (!drag || !msg)
        return;
    // With an inquiry pending, the message is the answer to it and no action is added.
    if (asDragRecord(drag)->inquiries) {
        jdrag_completeinquiry(drag, msg);
        return;
    }
    const std::string read = formatted("Read %s into this object", jdrag_getitemstring(drag, 0, 0, 0));
    jdrag_add(drag, nullptr, gensym("drag_newobj_message"), read.c_str(), msg);
    t_object *box = nullptr;
    // The connect action needs an owning box in an unlocked patcher, since it would add to that
    // patcher; the read action above is offered regardless.
    if (object && object_obex_lookup(object, gensym("#B"), &box) == 0 && box && unlocked(patcherOfBox(box)))
        offerConnect(drag, box, msg);
}

void jdrag_box_add(t_object *drag, t_object *box, t_symbol *msg)
{
    if (!drag || !msg)
        return;
    if (asDragRecord(drag)->inquiries) {
        jdrag_completeinquiry(drag, msg);
        return;
    }
    const std::string read =
        formatted("Read %s into this object (using message %s)", jdrag_getitemstring(drag, 0, 0, 0), msg->s_name);
    jdrag_add(drag, box, gensym("drag_jbox_message"), read.c_str(), msg);
    if (box && unlocked(patcherOfBox(box)))
        offerConnect(drag, box, msg);
}

t_object *jdrag_createobject(t_object *drag, t_object *view, t_dictionary *box, long index)
{
    t_jdrag *d = asDragRecord(drag);
    t_object *patcher = view ? zov::editing::patcherOfView(view) : nullptr;
    t_object *controller = patcher ? jpatcher_get_controller(patcher) : nullptr;
    if (!d || !box || !controller)
        return nullptr;
    // Successive items step diagonally, 15 units each: index 2 lands 30 right of and 30 below the
    // start.
    const double offset = 15.0 * static_cast<double>(index);
    double x = d->dropX + offset;
    double y = d->dropY + offset;
    const bool onBox = d->dropBox != nullptr;
    // A drop on a box starts 40 above that box's top left corner: for a box at (100, 200), index 0
    // gives (100, 160). Clearing dropBox makes later calls with this drag use the drop point,
    // which is why onBox is saved first; the flags below still need it.
    if (onBox) {
        t_rect r{};
        jbox_get_rect_for_view(d->dropBox, view, &r);
        x = r.x + offset;
        y = r.y + offset - 40.0;
        d->dropBox = nullptr;
    }
    // A rectangle already in the dictionary wins; otherwise the position is written into the
    // caller's dictionary.
    if (!dictionary_hasentry(box, gensym("patching_rect"))) {
        t_atom at[2] = {zov::floatAtom(x), zov::floatAtom(y)};
        dictionary_appendatoms(box, gensym("patching_position"), 2, at);
    }
    // Bit 1 is always set; a selected drop onto a box gives 1 + 16 + 32 = 49.
    const long flags = 1 | (d->selectDropped ? 16 : 0) | (onBox ? 32 : 0);
    jpatchercontroller_setpatcherview(controller, view);
    t_object *made = jpatchercontroller_createobject(controller, box, flags);
    jpatchercontroller_setpatcherview(controller, nullptr);
    // The dragged item's source object hears of the new box only if creation succeeded and it
    // understands the message.
    t_object *source = made ? zov::toolkit::dragItemObject(drag, index) : nullptr;
    if (source && zov::toolkit::understands(source, gensym("dragobjectcreated")))
        object_method(source, gensym("dragobjectcreated"), made);
    return made;
}

t_object *jdrag_createnewobj(t_object *drag, t_object *view, const char *classname, const char *argument)
{
    t_dictionary *d = dictionary_sprintf("@zovclass newobj");
    if (!d)
        return nullptr;
    std::string text = classname ? classname : "";
    text += ' ';
    text += argument ? argument : "";
    // Stored as one string after parsing, so "@" in the argument stays plain text. The dictionary
    // still belongs to this function after the box is made, and is freed here.
    dictionary_appendstring(d, gensym("text"), text.c_str());
    t_object *made = jdrag_createobject(drag, view, d, 0);
    object_free(d);
    return made;
}

t_object *jdrag_createmessage(t_object *drag, t_object *view, t_symbol **msg, long argc, t_atom *argv)
{
    t_dictionary *d = dictionary_sprintf("@zovclass message");
    if (!d)
        return nullptr;
    std::string text = msg && *msg ? (*msg)->s_name : "";
    text += ' ';
    long size = 0;
    char *atoms = nullptr;
    // With no arguments, or when the conversion fails, the text is just the selector and a space.
    if (argc > 0 && argv && atom_gettext(argc, argv, &size, &atoms, ATOM_GETTEXT_TWO_DECIMALS) == 0 && atoms)
        text += atoms;
    sysmem_freeptr(atoms);
    dictionary_appendstring(d, gensym("text"), text.c_str());
    t_object *made = jdrag_createobject(drag, view, d, 0);
    object_free(d);
    return made;
}

} // extern "C"
