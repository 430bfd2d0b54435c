/* What a box says about itself: the line of assistance for an inlet or outlet, its description,
   its help name per name space, the class tests, and the menu a locked box offers.

   An object's "assist" method writes into a scratch buffer far larger than the room it is
   given, and what it wrote is cut to that room on a UTF-8 boundary: a method writing a long
   text costs us a short line, never a write past the caller's buffer. */
#include "box/boxassist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "box/boxinternal.h"
#include "box/boxseams.h"
#include "data/dictionary.h"
#include "files/nametable.h"
#include "zov/atombuf.h"
#include "kernel/symbols.h"
#include "messaging/inlets.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/classes.h"
#include "object/objects.h"
#include "patcher/patcher.h"
#include "patcher/controllerseam.h"
#include "patcher/patcherrecord.h"
#include "toolkit/textfield.h"

using namespace zov::box;

namespace zov::box {

// A text shorter than room is kept whole, since its terminator then fits too. Otherwise the cut
// starts at room - 1, keeping a byte for the terminator, and moves back while the byte there is a
// continuation byte. With "aé" (bytes 61 C3 A9) and room 3, the length 3 does not fit, the cut at
// 2 lands on A9 and steps back to 1, so only "a" is kept.
size_t utf8Cut(const char *text, size_t room)
{
    const size_t length = std::strlen(text);
    if (length < room)
        return length;
    // Tested before room - 1 is computed, which would wrap round to a huge size_t.
    if (room == 0)
        return 0;
    size_t cut = room - 1;
    // Step back over continuation bytes, so the cut leaves no partial character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

// A null src gives an empty string; a null dst or a room of 0 writes nothing, not even the
// terminator. utf8Cut returns at most room - 1, so the terminator at dst[n] stays inside the room.
// memmove lets src and dst overlap.
void copyCut(char *dst, size_t room, const char *src)
{
    if (!dst || room == 0)
        return;
    const size_t n = src ? utf8Cut(src, room) : 0;
    if (n)
        std::memmove(dst, src, n);
    dst[n] = 0;
}

} // namespace zov::box

namespace {

// The symbols are interned once here, so the functions below can compare class and name-space
// symbols by pointer.
struct AssistNames {
    t_symbol *assist = gensym("assist"), *inletinfo = gensym("inletinfo"), *jpatcher = gensym("jpatcher"),
             *patcher = gensym("patcher"), *preset = gensym("preset"), *helpname = gensym("helpname"),
             *jbogus = gensym("jbogus"), *bpatcher = gensym("bpatcher"), *filename = gensym("filename"),
             *name = gensym("name"), *box = gensym("box"),
             *locked_contextmenu = gensym("locked_contextmenu"), *empty = gensym(""),
             *parameter_enable = gensym("parameter_enable");
};
// Built on the first call, so that no gensym runs during static initialisation.
const AssistNames &an()
{
    static const AssistNames names;
    return names;
}

// True for a symbol that is neither null nor the empty symbol; callers use it before they print
// s_name.
bool named(t_symbol *s) { return s && s->s_name[0]; }

/* Private messages are those only code calls: not callable from a patch. */
bool isPrivate(const t_messlist &m) { return m.m_type[0] == ATOM_NOTCALLABLE; }

// Matches names such as "in1" or "ft2", the per-inlet forms of int and float. Only the third
// character is tested for a digit, so "int" does not match and stays in the list.
bool isNumberedInlet(const char *s)
{
    return (!std::strncmp(s, "ft", 2) || !std::strncmp(s, "in", 2)) && s[2] >= '0' && s[2] <= '9';
}

/* The messages every box class gets from jbox_initclass: not the class's own, so not listed. */
bool isBoxLayerMessage(const t_messlist &m)
{
    // Built once, by running jbox_initclass with every flag set on a throwaway class that is not
    // registered here, and copying the messages it gained. The list therefore follows
    // jbox_initclass without being kept by hand. If the class cannot be made the list stays empty
    // and no message is filtered.
    static const std::vector<t_messlist> base = [] {
        std::vector<t_messlist> found;
        t_class *scratch = class_new("__assist_scratch__", nullptr, nullptr, sizeof(t_jbox), nullptr, 0, 0);
        if (!scratch)
            return found;
        jbox_initclass(scratch, ~0L);
        for (t_atom_long i = 1; i < scratch->c_messcount && scratch->c_messlist[i].m_sym; ++i)
            found.push_back(scratch->c_messlist[i]);
        return found;
    }();
    // Both the name and the function must agree: a class that replaces a box message with its own
    // function still has it listed.
    return std::any_of(base.begin(), base.end(),
                       [&](const t_messlist &b) { return b.m_sym == m.m_sym && b.m_fun == m.m_fun; });
}

/* "(bang,int,float,list...)": the class's public messages in registration order. */
std::string messageList(t_class *c)
{
    // Slot 0 of the message list is skipped, and the first entry without a symbol ends it.
    std::string list;
    int taken = 0;
    if (!c || !c->c_messlist)
        return list;
    for (t_atom_long i = 1; i < c->c_messcount; ++i) {
        const t_messlist &m = c->c_messlist[i];
        if (!m.m_sym)
            break;
        if (isPrivate(m) || m.m_sym == an().preset || isNumberedInlet(m.m_sym->s_name) || isBoxLayerMessage(m))
            continue;
        // Reached only by a fifth message that passed the filter, so exactly four messages give no
        // dots. With bang, int, float, list and set the result is "bang,int,float,list...".
        if (taken == 4) {
            list += "...";
            break;
        }
        if (taken++)
            list += ',';
        list += m.m_sym->s_name;
    }
    return list;
}

// Kind 2 reads an outlet, anything else an inlet. A missing port and a port without a type both
// give null, which typePart turns into no text.
t_symbol *portType(t_jbox *b, long kind, long index)
{
    if (kind == 2) {
        auto *o = static_cast<t_outlet *>(jbox_getoutlet(b, index));
        return o ? o->o_type : nullptr;
    }
    auto *in = reinterpret_cast<t_inlet *>(jbox_getinlet(b, index));
    return in ? in->i_accepted : nullptr;
}

std::string typePart(t_symbol *type) { return named(type) ? std::string("(") + type->s_name + ")" : std::string(); }

/* The text without an "assist" method. */
std::string plainAssist(t_jbox *b, t_object *o, long kind, long index)
{
    t_symbol *description = jbox_getdescription(b);
    const std::string d = description ? description->s_name : "";
    const std::string namePart = named(b->b_name) ? std::string("(") + b->b_name->s_name + ") " : std::string();
    char number[32];
    std::snprintf(number, sizeof number, "%ld", index + 1);
    if (kind == 2) {
        // An outlet of a box without a description gets an empty text, while an inlet goes on and
        // is at least numbered.
        if (!named(description))
            return {};
        return d + " " + namePart + "outlet " + number + " " + typePart(portType(b, kind, index));
    }
    if (index == 0) {
        // The first inlet shows the class's messages instead of a type. For a patcher that list
        // would only describe the patcher class, so it is left out.
        if (jpatcher_is_patcher(o) || object_classname(o) == an().patcher)
            return d + " " + namePart + "inlet 1";
        const std::string list = messageList(object_class(o));
        return list.empty() ? d + " " + namePart + "inlet 1" : d + " " + namePart + "inlet 1 (" + list + ")";
    }
    return d + " " + namePart + "inlet " + number + " " + typePart(portType(b, kind, index));
}


/* The quick control's box dictionary and the text to edit (empty: none), by what it is for. */
struct QuickControl {
    t_dictionary *box = nullptr;
    std::string quoted; // the text as the dictionary form would quote it; empty when not edited
};

// The count is clamped to 1 to 5, so a message with seven declared arguments gets five
// placeholders and the table is never read outside its bounds.
std::string placeholders(long count)
{
    static const char *const forms[] = {"$1", "$1 $2", "$1 $2 $3", "$1 $2 $3 $4", "$1 $2 $3 $4 $5"};
    return forms[std::clamp<long>(count, 1, 5) - 1];
}

/* The declared arguments of the object's message of that name: -1 when it has none of that
   name, else their number. */
long declaredArguments(t_object *o, t_symbol *name)
{
    t_class *c = object_class(o);
    if (!c || !c->c_messlist)
        return -1;
    for (t_atom_long i = 1; i < c->c_messcount && c->c_messlist[i].m_sym; ++i) {
        const t_messlist &m = c->c_messlist[i];
        if (m.m_sym != name)
            continue;
        long n = 0;
        // The type array may be full without a closing zero, so its size bounds the count as well.
        while (n < static_cast<long>(sizeof m.m_type) && m.m_type[n])
            ++n;
        return n;
    }
    return -1;
}

// Picks the control in a fixed order: the three basic message names first, then an attribute of
// the object, then one of the box, and last a message box. A name that is both an attribute and a
// message therefore gives an attribute control. The caller owns q.box and must free it.
QuickControl quickControlFor(t_jbox *b, t_symbol *name, double x, double y)
{
    QuickControl q;
    q.box = dictionary_new();
    t_atom at[2] = {zov::floatAtom(x), zov::floatAtom(y)};
    dictionary_appendatoms(q.box, gensym("patching_position"), 2, at);
    const char *simple = name == gensym("bang") ? "button" : name == gensym("int") ? "number"
                         : name == gensym("float")                                  ? "flonum"
                                                                                    : nullptr;
    if (simple) {
        dictionary_appendsym(q.box, gensym("zovclass"), gensym(simple));
        return q;
    }
    t_object *o = jbox_getobject(b);
    t_object *attr = object_attr_get(o, name);
    // The box's own attributes are looked at only when the object lacks the name and is not the
    // box itself. Such an attribute is reached through the object with "sendbox", hence the prefix
    // in the quoted text.
    const bool ofBox = !attr && o != &b->b_ob && (attr = object_attr_get(&b->b_ob, name)) != nullptr;
    if (attr) {
        t_symbol *msgname = object_attr_getsym(attr, gensym("msgattrname"));
        dictionary_appendsym(q.box, gensym("zovclass"), gensym("attrui"));
        dictionary_appendsym(q.box, gensym("attr"), named(msgname) ? msgname : name);
        q.quoted = std::string("\"") + (ofBox ? "sendbox " : "") + name->s_name + " $1\"";
        return q;
    }
    const bool anything = name == gensym("anything");
    const long declared = declaredArguments(o, name);
    std::string text = anything ? "" : name->s_name;
    // Two declared arguments for "set" give the quoted text "set $1 $2" in its quotes, and the
    // same without them as the message text. An unknown message (-1) gets one placeholder. A
    // message declared without arguments gets none, and its empty q.quoted tells the caller not to
    // open the box for editing.
    if (declared != 0) {
        q.quoted = "\"" + text + " " + placeholders(declared < 0 ? 1 : declared) + "\"";
        text = q.quoted.substr(1, q.quoted.size() - 2);
    }
    dictionary_appendsym(q.box, gensym("zovclass"), gensym("message"));
    dictionary_appendstring(q.box, gensym("text"), text.c_str());
    return q;
}

} // namespace

extern "C" {

// Leaves text untouched when the box holds no object, so a caller must not read it without having
// set it first. Prefix and text each keep room for a terminator, 511 + 511 + 1 bytes at most,
// which fits ASSIST_STRING_SIZE.
void assist_getstring(t_jbox *b, long kind, long index, char *text, char *inletinfo)
{
    if (!b || !text)
        return;
    t_object *o = b->b_firstin;
    if (!o)
        return;
    text[0] = 0;
    method assist = zgetfn(o, an().assist);
    if (!assist) {
        copyCut(text, ASSIST_PREFIX_SIZE + ASSIST_TEXT_SIZE, plainAssist(b, o, kind, index).c_str());
        if (kind == 1 && inletinfo)
            *inletinfo = 0;
        return;
    }
    t_symbol *d = jbox_getdescription(b);
    char prefix[ASSIST_PREFIX_SIZE] = "";
    if (named(d) && named(b->b_name))
        std::snprintf(prefix, sizeof prefix, "%s (%s): ", d->s_name, b->b_name->s_name);
    else if (named(d))
        std::snprintf(prefix, sizeof prefix, "%s: ", d->s_name);
    copyCut(text, ASSIST_PREFIX_SIZE, prefix);
    std::vector<char> scratch(ASSIST_SCRATCH_SIZE, 0);
    assist(o, b, kind, index, scratch.data());
    // Guarantees an end for the copy below even when the method filled the whole scratch buffer
    // without terminating it.
    scratch.back() = 0;
    const size_t at = std::strlen(text);
    copyCut(text + at, ASSIST_TEXT_SIZE, scratch.data());
    if (kind == 1 && inletinfo) {
        *inletinfo = 0;
        // The byte is set to 0 first, so an object without an "inletinfo" method reports 0.
        if (method info = zgetfn(o, an().inletinfo))
            info(o, b, index, inletinfo);
    }
}

// Starts from the object's class name and replaces it where that name says too little. The result
// is a symbol even for a null box, so callers may use s_name directly.
t_symbol *jbox_getdescription(t_jbox *b)
{
    if (!b)
        return an().empty;
    t_object *o = jbox_getobject(b);
    t_symbol *name = object_classname(o);
    if (!name)
        return an().empty;
    t_class *c = object_class(o);
    // When the class's file name counts two or more objects, the class name may not tell which one
    // this is. The object's "helpname" method is asked first; without such a method, the first
    // symbol of the box's text is taken. An empty answer from the method keeps the class name.
    if (c && c->c_filename && nametab_objectcount(c->c_filename) >= 2) {
        char answer[256] = {};
        if (method m = zgetfn(o, an().helpname)) {
            m(o, answer);
            answer[sizeof answer - 1] = 0;
            if (answer[0])
                name = gensym(answer);
        } else if (b->b_binbuf && b->b_binbuf->a_argc > 0 && atom_gettype(b->b_binbuf->a_argv) == ATOM_SYMBOL) {
            name = atom_getsym(b->b_binbuf->a_argv);
        }
    }
    if (name == an().jpatcher) {
        // The file name wins over the title; with neither, the text ends after the dash, as in
        // "patcher - ".
        std::string text = object_classname(b) == an().bpatcher ? "bpatcher - " : "patcher - ";
        t_symbol *file = object_attr_getsym(o, an().filename);
        t_symbol *title = object_attr_getsym(o, an().name);
        if (named(file))
            text += file->s_name;
        else if (named(title))
            text += title->s_name;
        return gensym(text.c_str());
    }
    if (name == an().jbogus) {
        char answer[256] = {};
        object_method(o, an().helpname, answer);
        answer[sizeof answer - 1] = 0;
        return answer[0] ? gensym(answer) : name;
    }
    return name;
}

// In the "box" name space the answer comes from the object's "helpname" method for a patcher, else
// from the description. In any other it is the first word typed in the box, or the class name for
// a box without a text field.
void jbox_get_helpname_for_namespace(t_jbox *b, t_symbol *name_space, char *buffer, long size)
{
    if (!b || !buffer || size <= 0)
        return;
    buffer[0] = 0;
    t_object *o = jbox_getobject(b);
    if (name_space == an().box) {
        if (object_classname(o) == an().jpatcher) {
            // The method is not told the size of its buffer, so it writes into at least 4096 bytes
            // even when the caller's buffer is smaller, and copyCut shortens the answer
            // afterwards.
            std::vector<char> answer(std::max<long>(size, 4096), 0);
            object_method(o, an().helpname, answer.data());
            answer.back() = 0;
            copyCut(buffer, static_cast<size_t>(size), answer.data());
        } else {
            copyCut(buffer, static_cast<size_t>(size), jbox_getdescription(b)->s_name);
        }
        return;
    }
    if (b->b_textfield) {
        const char *text = zov::toolkit::textForReading(b->b_textfield);
        copyCut(buffer, static_cast<size_t>(size), text ? text : "");
        // Keeps the first word only: "metro 500" becomes "metro".
        if (char *space = std::strchr(buffer, ' '))
            *space = 0;
        return;
    }
    t_symbol *cls = object_classname(o);
    copyCut(buffer, static_cast<size_t>(size), cls ? cls->s_name : "");
}

long jbox_containsbpatcher(t_jbox *b)
{
    if (!b)
        return 0;
    t_object *o = jbox_getobject(b);
    if (object_classname(o) == an().bpatcher || object_classname(b) == an().bpatcher)
        return 1;
    // A patcher held by some other kind of box still counts when isbpatcher says so.
    return object_classname(o) == an().jpatcher && isbpatcher(o) ? 1 : 0;
}

long jbox_containsvsttilde(t_jbox *b)
{
    return b && object_classname(jbox_getobject(b)) == gensym("vst~") ? 1 : 0;
}

long jbox_containszovtilde(t_jbox *b)
{
    t_symbol *c = b ? object_classname(jbox_getobject(b)) : nullptr;
    return c && (c == gensym("zov~") || c == gensym("azvd~")) ? 1 : 0;
}

void jpatcher_assist(t_jpatcher *, void *, long, long, char *) {}

// Builds one menu from two sources, the parameter layer's items first and the object's own after
// them, and sends the choice back to the source it came from. The result counts the items offered,
// whether or not one was chosen.
long jbox_boxcontextmenu(t_jbox *b, t_object *view)
{
    if (!b)
        return 0;
    t_object *o = jbox_getobject(b);
    const BoxServices &s = boxServices();
    // The object's own items get their full room after the parameter layer's.
    std::vector<t_symbol *> items(2 * BOX_CONTEXTMENU_ITEMS, nullptr);
    std::vector<char> checks(2 * BOX_CONTEXTMENU_ITEMS, 0);
    long parameterItems = 0;
    // The reported count is clamped to the room given, since it is used as an index into items and
    // checks from here on.
    if (s.parameterMenuItems && o && object_attr_getlong(o, an().parameter_enable))
        parameterItems = std::clamp<long>(s.parameterMenuItems(o, items.data(), checks.data(), BOX_CONTEXTMENU_ITEMS),
                                          0, BOX_CONTEXTMENU_ITEMS);
    long count = parameterItems;
    method own = zgetfn(o, an().locked_contextmenu);
    if (own) {
        long added = 0;
        // The same method both lists and acts: called with 0 it fills in the items and sets their
        // number, and called again below with an item's number it carries that item out.
        own(o, &added, items.data() + parameterItems);
        count += std::clamp<long>(added, 0, BOX_CONTEXTMENU_ITEMS);
    }
    if (count == 0)
        return 0;
    // Slots that a source counted but left null become the empty symbol, so the menu gets a symbol
    // for each item.
    for (long i = 0; i < count; ++i)
        if (!items[static_cast<size_t>(i)])
            items[static_cast<size_t>(i)] = an().empty;
    // Only the parameter layer's items may be checked.
    std::fill(checks.begin() + parameterItems, checks.end(), 0);
    const long chosen = s.contextMenu(b, view, count, items.data(), checks.data());
    // The menu numbers its items from 1 across both sources. The parameter layer takes an index
    // from 0, the object a number from 1: with 3 parameter items, choice 2 becomes action 1 and
    // choice 5 becomes the object's item 2.
    if (chosen >= 1 && chosen <= parameterItems) {
        if (s.parameterMenuAction)
            s.parameterMenuAction(o, chosen - 1);
    } else if (own && chosen > parameterItems && chosen <= count) {
        long id = chosen - parameterItems;
        own(o, &id, items.data() + parameterItems);
    }
    return count;
}

long jbox_quickref_makeobject(t_jbox *b, t_object *view, long inlet, t_symbol *name)
{
    if (!b || !name || !b->b_patcher)
        return -1;
    t_rect r{};
    jbox_get_rect_for_view(&b->b_ob, view, &r);
    double x = r.x;
    // For inlets after the first the control moves right to line up with the inlet, but never left
    // of the box's edge.
    if (inlet > 0)
        if (void *in = jbox_getinlet(b, inlet))
            x = std::max(r.x, r.x + jbox_ioxpos(b, in) - patcherOf(b)->inletinset);
    QuickControl q = quickControlFor(b, name, x, r.y - 30);
    if (!q.box)
        return -1;
    const bool edit = !q.quoted.empty();
    t_object *controller = jpatcher_get_controller(b->b_patcher);
    // Opened before the control is made and closed on both outcomes, so that creation and
    // connection form one step and a failed creation does not leave the transaction open.
    jpatchercontroller_begintransaction_localized(controller, gensym("insertobject"));
    auto *made = static_cast<t_object *>(
        object_method(controller, gensym("createobject"), q.box, reinterpret_cast<void *>(edit ? 32L : 48L)));
    if (made) {
        // Outlet 0 of the new control to the given inlet of the box.
        t_atom ends[4] = {zov::objectAtom(made), zov::longAtom(0), zov::objectAtom(b), zov::longAtom(inlet)};
        jpatcher_connect(patcherOf(b), gensym("connect"), 4, ends);
        if (edit && view) {
            // The placeholders are selected: p at the first " $", c as far on as the quoted text
            // is long without its quotes.
            const std::string &t = q.quoted;
            const size_t at = t.find(" $");
            // The offset is found in the quoted text but used in the box's unquoted text. The
            // opening quote shifts it by one, so it lands on the "$" and not on the space: in "set
            // $1" with its quotes the space is at 4, and without them the "$" is at 4.
            const long p = static_cast<long>(at == std::string::npos ? t.size() : at);
            const long c = at == std::string::npos ? p : p + static_cast<long>(t.size()) - 2;
            t_atom boxAtom = zov::objectAtom(made), caret = zov::longAtom(c);
            t_atom region[2] = {zov::longAtom(p), zov::longAtom(c - p)};
            object_method_typed(view, gensym("begineditbox"), 1, &boxAtom, nullptr);
            object_method_typed(view, gensym("seteditboxcaretposition"), 1, &caret, nullptr);
            object_method_typed(view, gensym("seteditboxhighlightedregion"), 2, region, nullptr);
        }
    }
    jpatchercontroller_endtransaction(controller);
    // The dictionary was made by quickControlFor and belongs to this function, whether or not a
    // box came out of it.
    object_free(q.box);
    return made ? 0 : -1;
}

} // extern "C"
