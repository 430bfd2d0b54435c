/*
 * Keeps the one drag object of the process: a list of dragged items, a list of actions offered for
 * them and, during an inquiry, a list of recorded role questions. A receiver asks
 * jdrag_matchdragrole whether the items suit it and answers with jdrag_add; jdrag_process_drop
 * then picks one action, through a menu when asked to, and sends its message to the target. A new
 * drag empties the same record instead of making another, so a pointer can outlive the contents it
 * was taken for. DragActionStash and jdrag_process_drop therefore compare their pointer with
 * s_jdrag_instance before they use the drag.
 */
#include "toolkit/dragobject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/typelist.h"
#include "kernel/strings.h"
#include "kernel/symbols.h"
#include "object/liveobjects.h"
#include "zov/atomaccessors.h"
#include "zov/attributeapi.h"
#include "zov/attributes.h"
#include "zov/classes.h"
#include "zov/fileformats.h"
#include "zov/memory.h"
#include "zov/objects.h"
#include "zov/typelist.h"

namespace zov::toolkit {
namespace {

t_class *g_dragClass = nullptr;
t_class *g_itemClass = nullptr;
t_class *g_actionClass = nullptr;
// The live drag, or null before the first one and after it is freed. jdrag_new reuses this record,
// so the address stays the same from one drag to the next.
t_jdrag *s_jdrag_instance = nullptr;
// Empty until setDropSeams runs or dropSeams fills in the defaults on first use.
DropSeams g_dropSeams;

t_jdrag *asDrag(t_object *o) { return reinterpret_cast<t_jdrag *>(o); }

t_linklist *newList(long flags)
{
    t_linklist *l = linklist_new();
    if (flags)
        linklist_flags(l, flags);
    return l;
}

/* A message to an object that may not understand it: nothing is sent (and nothing posted) then. */
template <typename... Args>
void *sendIfUnderstood(t_object *o, t_symbol *s, Args... args)
{
    if (!understands(o, s))
        return nullptr;
    return object_method(o, s, args...);
}

void freeItem(t_dragitem *x)
{
    // The kind bits decide ownership. Kinds with bit 1 or 2 are borrowed and left alone, kind 4 is
    // a plain memory block and kind 0 is an object that the item owns.
    if (!x->source || (x->kind & 3))
        return;
    if (x->kind & 4)
        sysmem_freeptr(x->source);
    else
        object_free(x->source);
    x->source = nullptr;
}

// An action owns only the copy of its description; the receiver and the extra pointer are
// borrowed.
void freeAction(t_dropaction *x)
{
    sysmem_freeptr(x->description);
    x->description = nullptr;
}

// Serves both as the class's free method and as the first step of reinitialise. The lists are set
// to null because the record may go on being used.
void freeDrag(t_jdrag *x)
{
    for (t_linklist **l : {&x->items, &x->actions, &x->inquiries}) {
        if (*l)
            object_free(*l);
        *l = nullptr;
    }
    // Once the instance is cleared, jdrag_fromstring no longer accepts this drag's address.
    if (x == s_jdrag_instance)
        s_jdrag_instance = nullptr;
}

void reinitialise(t_jdrag *x)
{
    // Frees the old lists, which also clears the instance; that is why it is set again at the end.
    // inquiries stays null, so the fresh drag collects actions and not questions.
    freeDrag(x);
    x->items = newList(0);
    x->actions = newList(0);
    x->globalX = x->globalY = x->dropX = x->dropY = 0;
    x->selectDropped = 0;
    x->dropBox = nullptr;
    x->inquiriesCompleted = 0;
    x->hash = nullptr;
    x->forcemenu = 0;
    s_jdrag_instance = x;
}

void setGlobalCoords(t_jdrag *x, long gx, long gy)
{
    x->globalX = static_cast<int32_t>(gx);
    x->globalY = static_cast<int32_t>(gy);
}

// Adapts the exported function to the class's method form, as getObjectMethod does for
// jdrag_getobject.
long matchDragRoleMethod(t_jdrag *x, t_symbol *role, long flags) { return jdrag_matchdragrole(&x->ob, role, flags); }

t_object *getObjectMethod(t_jdrag *x, long index) { return jdrag_getobject(&x->ob, index); }

void registerClasses()
{
    // The drag class stands for all three classes, which are registered together on the first
    // jdrag_new.
    if (g_dragClass)
        return;
    t_class *c = class_new("jdrag", nullptr, asMethod(&freeDrag), sizeof(t_jdrag), nullptr, 0, 0);
    class_addmethod(c, asMethod(&setGlobalCoords), "setglobalcoords", ATOM_LONG, ATOM_LONG, 0);
    class_addmethod(c, asMethod(&matchDragRoleMethod), "matchdragrole", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&getObjectMethod), "getobject", ATOM_NOTCALLABLE, 0);
    class_addattr(c, attr_offset_new("forcemenu", gensym("char"), 0, nullptr, nullptr, offsetof(t_jdrag, forcemenu)));
    class_register(gensym("nobox"), c);
    g_dragClass = c;
    c = class_new("dragitem", nullptr, asMethod(&freeItem), sizeof(t_dragitem), nullptr, 0, 0);
    class_register(gensym("nobox"), c);
    g_itemClass = c;
    c = class_new("dropaction", nullptr, asMethod(&freeAction), sizeof(t_dropaction), nullptr, 0, 0);
    class_register(gensym("nobox"), c);
    g_actionClass = c;
}

// Answers null for a null drag, a missing list or an index out of range, so callers need to test
// only the result.
t_dragitem *itemAt(t_object *drag, long index)
{
    t_jdrag *x = asDrag(drag);
    if (!x || !x->items || index < 0 || index >= linklist_getsize(x->items))
        return nullptr;
    return static_cast<t_dragitem *>(linklist_getindex(x->items, index));
}

// Reads the keyboard as it is now, not as it was at the last event the program received.
bool defaultOptionKey() { return juce::ModifierKeys::getCurrentModifiersRealtime().isAltDown(); }

/* A drop from another program leaves that program the active one, and the toolkit closes the
   menus of an inactive program at once: the window dropped on comes forward first, and the
   menu waits until the program has stayed active for a tenth of a second (a window manager's
   raise can take the focus away and back again after giving it), a second at most. */
void activateWindowDroppedOn(int x, int y)
{
    if (juce::Process::isForegroundProcess())
        return;
    juce::Component *under = juce::Desktop::getInstance().findComponentAt({x, y});
    juce::Component *window = under ? under->getTopLevelComponent() : nullptr;
    if (!window)
        return;
    window->toFront(true);
    const juce::uint32 until = juce::Time::getMillisecondCounter() + 1000;
    juce::uint32 activeSince = 0;
    while (juce::Time::getMillisecondCounter() < until) {
        // Events have to be handled while waiting, or the news of the activation would not arrive.
        // Code run from here can change the drag, which jdrag_process_drop checks after the menu.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
        const juce::uint32 now = juce::Time::getMillisecondCounter();
        if (!juce::Process::isForegroundProcess())
            activeSince = 0;
        else if (activeSince == 0)
            activeSince = now;
        else if (now - activeSince >= 100)
            return;
    }
}

// Shows a menu with one item for each text and returns the chosen index. texts and actions run in
// parallel, so item i takes its icon from actions[i].
int defaultChooser(const std::vector<std::string> &texts, const std::vector<t_dropaction *> &actions, int x, int y)
{
    activateWindowDroppedOn(x, y);
    juce::PopupMenu menu;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        juce::Image icon(juce::Image::ARGB, 10, 10, true);
        jdrag_makecoloricon(actions[i], icon);
        auto drawable = std::make_unique<juce::DrawableImage>(icon);
        juce::PopupMenu::Item item(juce::String::fromUTF8(texts[i].c_str()));
        item.itemID = static_cast<int>(i) + 1;
        item.image = std::move(drawable);
        menu.addItem(std::move(item));
    }
    const int chosen = menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea({x, y, 1, 1}));
    // Menu ids start at 1 and a dismissed menu gives 0, so dismissal becomes -1, which the caller
    // takes as no choice.
    return chosen - 1;
}

void defaultMousePosition(int *x, int *y)
{
    const juce::Point<int> p = juce::Desktop::getMousePosition();
    *x = p.x;
    *y = p.y;
}

/* The description with the item's name in place of each "%s". */
std::string withItemName(const char *description, t_symbol *name)
{
    std::string out;
    const char *n = name ? name->s_name : "";
    for (const char *p = description ? description : ""; *p; ++p) {
        // The replacement is done by hand and not by a print function, so any other percent sign
        // is copied as it is. "Load %s" with the name kick.wav becomes "Load kick.wav".
        if (p[0] == '%' && p[1] == 's') {
            out += n;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

} // namespace

// Looks the object up among the live ones before asking it anything, so a stale pointer answers
// false and is not followed. method_false is what the lookup gives for an unknown message, so it
// counts as no method.
bool understands(t_object *o, t_symbol *message)
{
    if (!o || !message || !live_object_contains(o))
        return false;
    method m = object_getmethod(o, message);
    // The object's own methods (object_addmethod) count as well as its class's.
    return (m && m != reinterpret_cast<method>(&method_false)) || object_getmethod_object(o, message);
}

t_jdrag *currentDrag() { return s_jdrag_instance; }

// The action still belongs to the drag: the pointer is good only until the actions are cleared or
// the drag is restarted.
t_dropaction *dragAction(t_object *drag, long index)
{
    t_jdrag *x = asDrag(drag);
    if (!x || !x->actions || index < 0 || index >= linklist_getsize(x->actions))
        return nullptr;
    return static_cast<t_dropaction *>(linklist_getindex(x->actions, index));
}

t_object *dragItemObject(t_object *drag, long index)
{
    t_dragitem *item = itemAt(drag, index);
    // Sources with bit 2 or 4 in their kind are not treated as objects, and a borrowed object that
    // has died since it was added is left out as well.
    if (!item || !item->source || (item->kind & 6) || !live_object_contains(item->source))
        return nullptr;
    return static_cast<t_object *>(item->source);
}

/* Items answer "getname" either as the result (files, URLs) or through an out argument (the
   inspector's attribute rows): asked without the argument, those would write the name through
   whatever the missing argument held. Which way it answered shows in the marker. */
t_symbol *dragItemName(t_object *drag, long index)
{
    t_object *item = dragItemObject(drag, index);
    if (!understands(item, gensym("getname")))
        return nullptr;
    t_symbol marker{};
    t_symbol *out = &marker;
    void *answer = object_method(item, gensym("getname"), &out);
    return out != &marker ? out : static_cast<t_symbol *>(answer);
}

// Puts the drag into inquiry mode. While the list exists, jdrag_matchdragrole records the roles it
// is asked about and jdrag_add only fills in their messages, so no action is added.
void beginInquiry(t_object *drag)
{
    t_jdrag *x = asDrag(drag);
    if (!x)
        return;
    if (x->inquiries)
        object_free(x->inquiries);
    x->inquiries = newList(OBJ_FLAG_MEMORY);
    x->inquiriesCompleted = 0;
}

// Returns copies of the records, so the result stays usable after the drag's own list has been
// freed.
std::vector<Inquiry> inquiries(t_object *drag)
{
    std::vector<Inquiry> out;
    t_jdrag *x = asDrag(drag);
    const long n = x && x->inquiries ? static_cast<long>(linklist_getsize(x->inquiries)) : 0;
    for (long i = 0; i < n; ++i)
        out.push_back(*static_cast<Inquiry *>(linklist_getindex(x->inquiries, i)));
    return out;
}

void jdrag_makecoloricon(t_dropaction *action, juce::Image &image)
{
    // The image starts out transparent, so an action that applies no colour still gets an icon of
    // the same size.
    image = juce::Image(juce::Image::ARGB, 10, 10, true);
    if (!action || action->message != gensym("drag_applycolor") || !action->receiverObject || !action->extra)
        return;
    double c[4] = {0, 0, 0, 1};
    // Three components are enough: alpha was preset to 1, so an attribute holding 1 0 0 gives
    // opaque red.
    if (object_attr_getdouble_array(action->receiverObject, static_cast<t_symbol *>(action->extra), 4, c) < 3)
        return;
    image.clear(image.getBounds(), juce::Colour::fromFloatRGBA(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                                               static_cast<float>(c[2]), static_cast<float>(c[3])));
}

// Sets the drag's actions aside and puts an empty list in their place, so a new receiver's offers
// can be collected without losing the earlier ones.
DragActionStash::DragActionStash(t_jdrag *drag) : drag_(drag), previous_(drag ? drag->actions : nullptr)
{
    if (drag_)
        drag_->actions = newList(0);
}

DragActionStash::~DragActionStash()
{
    // The pointer is compared before it is followed, since the drag may have been freed while the
    // stash existed.
    if (!drag_ || drag_ != s_jdrag_instance)
        return;
    // Once accepted, the new actions stay and the earlier list is freed. Otherwise the new ones
    // are freed and the earlier list goes back.
    if (accepted_) {
        if (previous_)
            object_free(previous_);
        return;
    }
    object_free(drag_->actions);
    drag_->actions = previous_;
}

void setDropSeams(const DropSeams &seams)
{
    g_dropSeams.optionKeyDown = seams.optionKeyDown ? seams.optionKeyDown : &defaultOptionKey;
    g_dropSeams.chooseAction = seams.chooseAction ? seams.chooseAction : &defaultChooser;
    // The one seam with no default: it can stay null, so callers have to test it.
    g_dropSeams.clearClue = seams.clearClue;
    g_dropSeams.mousePosition = seams.mousePosition ? seams.mousePosition : &defaultMousePosition;
}

const DropSeams &dropSeams()
{
    // Installs the defaults on first use. Passing the structure to itself works because each
    // member is read before it is written.
    if (!g_dropSeams.chooseAction)
        setDropSeams(g_dropSeams);
    return g_dropSeams;
}

} // namespace zov::toolkit

using namespace zov::toolkit;

extern "C" {

// Restarts the existing record when there is one and allocates only when there is none. Items and
// actions fetched earlier are freed by this, though the drag's address stays the same.
t_jdrag *jdrag_new(void)
{
    registerClasses();
    t_jdrag *x = s_jdrag_instance;
    if (!x)
        x = static_cast<t_jdrag *>(object_alloc(g_dragClass));
    if (x)
        reinitialise(x);
    return x;
}

t_jdrag *jdrag_newhash(t_symbol *hash, long *isnew)
{
    // Symbols are unique for their text, so comparing pointers compares hashes. A null hash never
    // matches and always restarts the drag.
    if (s_jdrag_instance && hash && s_jdrag_instance->hash == hash) {
        if (isnew)
            *isnew = 0;
        return s_jdrag_instance;
    }
    t_jdrag *x = jdrag_new();
    if (x)
        x->hash = hash;
    if (isnew)
        *isnew = 1;
    return x;
}

void jdrag_additem(t_object *drag, void *source, long kind)
{
    t_jdrag *x = asDrag(drag);
    if (!x || !x->items)
        return;
    auto *item = static_cast<t_dragitem *>(object_alloc(g_itemClass));
    if (!item)
        return;
    item->source = source;
    item->getter = nullptr;
    item->kind = kind;
    linklist_append(x->items, item);
}

void jdrag_addsource(t_object *drag, void *source, method getter)
{
    // Kind 1 marks the source as borrowed, so freeing the item leaves it alone. The getter then
    // goes into the item just appended, the last in the list.
    jdrag_additem(drag, source, 1);
    if (t_dragitem *item = itemAt(drag, jdrag_itemcount(drag) - 1))
        item->getter = getter;
}

const char *jdrag_tostring(t_object *drag)
{
    // The text sits in one static buffer that the next call overwrites, so a caller that needs it
    // longer has to copy it.
    static char text[32];
    std::snprintf(text, sizeof text, "%p", static_cast<void *>(drag));
    return text;
}

/* The address in the text is only compared with the live drag object, never followed: a
   description can come from anywhere (another program's drop, a typed message). */
t_jdrag *jdrag_fromstring(const char *text)
{
    if (!text || !s_jdrag_instance)
        return nullptr;
    void *p = nullptr;
    char rest = 0;
    // Exactly one conversion is wanted: a character left over after the address makes it two, and
    // the text is refused.
    if (std::sscanf(text, "%p%c", &p, &rest) != 1)
        return nullptr;
    return p == static_cast<void *>(s_jdrag_instance) ? s_jdrag_instance : nullptr;
}

void jdrag_clearactions(t_object *drag)
{
    t_jdrag *x = asDrag(drag);
    if (!x)
        return;
    // The old list is replaced and not just emptied, so pointers from dragAction are no longer
    // valid after this call.
    if (x->actions)
        object_free(x->actions);
    x->actions = newList(0);
}

long jdrag_itemcount(t_object *drag)
{
    t_jdrag *x = asDrag(drag);
    return x && x->items ? static_cast<long>(linklist_getsize(x->items)) : 0;
}

long jdrag_actioncount(t_object *drag)
{
    t_jdrag *x = asDrag(drag);
    return x && x->actions ? static_cast<long>(linklist_getsize(x->actions)) : 0;
}

// Gives the source as it was added, with neither the kind test nor the live test of
// dragItemObject; for kind 4 the pointer is to a memory block.
t_object *jdrag_getobject(t_object *drag, long index)
{
    t_dragitem *item = itemAt(drag, index);
    return item ? static_cast<t_object *>(item->source) : nullptr;
}

const char *jdrag_getitemstring(t_object *drag, long index, long quote, long)
{
    // One static string serves all calls, so the result holds only until the next call. An item
    // without a name gives an empty string.
    static std::string text;
    t_symbol *name = dragItemName(drag, index);
    if (!name) {
        text.clear();
    } else if (!quote) {
        text = name->s_name;
    } else {
        text.assign(std::strlen(name->s_name) + 8, '\0');
        quotestring_copy(name->s_name, text.data(), 0);
        text.resize(std::strlen(text.c_str()));
    }
    return text.c_str();
}

t_symbol *jdrag_getitemsymbol(t_object *drag, long index)
{
    t_symbol *name = dragItemName(drag, index);
    if (!name)
        return gensym("");
    std::string s = name->s_name;
    // Takes the part after the last separator of either style, so both /a/b/tone and a\b\tone give
    // tone.
    const std::size_t cut = s.find_last_of("/\\");
    if (cut != std::string::npos)
        s = s.substr(cut + 1);
    uint32_t types[TYPELIST_MAX];
    short count = 0;
    typelist_make(types, TYPELIST_PATCHERS, &count);
    // The suffix is stripped in place, which needs a writable, terminated copy, since a symbol's
    // text is shared and must not be changed.
    std::vector<char> buffer(s.begin(), s.end());
    buffer.push_back('\0');
    fileformat_stripsuffix(buffer.data(), types, count);
    return gensym(buffer.data());
}

// Gives the caller a new array of one symbol an item, or null when there are no items. An item
// without a name gets the empty symbol, so positions still match the item indexes.
void jdrag_attribute_getnames(t_object *drag, long *count, t_atom **atoms)
{
    const long n = jdrag_itemcount(drag);
    if (count)
        *count = n;
    if (!atoms)
        return;
    *atoms = n ? reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<t_ptr_uint>(n) * sizeof(t_atom))) : nullptr;
    for (long i = 0; i < n && *atoms; ++i) {
        t_symbol *name = dragItemName(drag, i);
        atom_setsym(*atoms + i, name ? name : gensym(""));
    }
}

void jdrag_getlocation(t_object *drag, t_object *, double *x, double *y)
{
    t_jdrag *d = asDrag(drag);
    if (x)
        *x = d ? d->dropX : 0;
    if (y)
        *y = d ? d->dropY : 0;
}

void jdrag_setboxlocation(t_object *drag, t_object *box)
{
    if (t_jdrag *d = asDrag(drag))
        d->dropBox = box;
}

// Flag bit 1 asks whether any item has the role; without it all of them must. With one file and
// one colour, "file" gives 1 with the bit and 0 without it. A drag with no items gives 0 either
// way.
long jdrag_matchdragrole(t_object *drag, t_symbol *role, long flags)
{
    t_jdrag *x = asDrag(drag);
    if (!x)
        return 0;
    if (x->inquiries) {
        auto *record = reinterpret_cast<Inquiry *>(sysmem_newptrclear(sizeof(Inquiry)));
        record->role = role;
        // The empty message marks the question as open until jdrag_completeinquiry fills it in.
        record->message = gensym("");
        linklist_append(x->inquiries, record);
        // During an inquiry the answer is yes, so that the receiver goes on to offer its action
        // and its message becomes known.
        return 1;
    }
    const long n = jdrag_itemcount(drag);
    const t_symbol *dragrole = gensym("dragrole");
    long matched = 0;
    for (long i = 0; i < n; ++i) {
        t_object *source = dragItemObject(drag, i);
        // The attribute is looked up before it is read, so an item without a role counts as not
        // matching.
        const bool hasRole = source && object_attr_get(source, const_cast<t_symbol *>(dragrole));
        const bool same = hasRole && object_attr_getsym(source, const_cast<t_symbol *>(dragrole)) == role;
        if (flags & 1) {
            if (same)
                return 1;
        } else {
            if (!same)
                return 0;
            matched = 1;
        }
    }
    return matched;
}

void jdrag_completeinquiry(t_object *drag, t_symbol *message)
{
    t_jdrag *x = asDrag(drag);
    if (!x || !x->inquiries)
        return;
    const long n = static_cast<long>(linklist_getsize(x->inquiries));
    for (long i = 0; i < n; ++i) {
        auto *record = static_cast<Inquiry *>(linklist_getindex(x->inquiries, i));
        // Only open questions take the message. If two roles are asked before one jdrag_add, both
        // get its message, and a third asked later gets that of the next jdrag_add.
        if (record->message == gensym(""))
            record->message = message;
    }
    x->inquiriesCompleted = static_cast<int32_t>(n);
}

void jdrag_add(t_object *drag, t_object *receiver, t_symbol *message, const char *description, void *extra)
{
    t_jdrag *x = asDrag(drag);
    if (!x)
        return;
    if (x->inquiries) {
        jdrag_completeinquiry(drag, message);
        return;
    }
    auto *a = static_cast<t_dropaction *>(object_alloc(g_actionClass));
    if (!a)
        return;
    a->drag = x;
    const char *d = description ? description : "";
    // The drag keeps its own copy, one byte longer for the terminator, so the caller's text need
    // not outlive this call.
    a->description = sysmem_newptr(std::strlen(d) + 1);
    std::strcpy(a->description, d);
    a->message = message;
    a->receiverObject = receiver;
    a->extra = extra;
    linklist_append(x->actions, a);
}

void jdrag_process_drop(t_object *drag, t_object *target, t_object *view, t_symbol *, t_object *source, double x,
                        double y)
{
    t_jdrag *d = asDrag(drag);
    if (!d || d != s_jdrag_instance)
        return;
    // Rounds to the nearest whole number with halves going up: 2.5 becomes 3 and -2.5 becomes -2,
    // so the rounding is the same on both sides of zero.
    d->dropX = static_cast<int32_t>(std::floor(x + 0.5));
    d->dropY = static_cast<int32_t>(std::floor(y + 0.5));
    const long count = jdrag_actioncount(drag);
    if (count < 1)
        return;
    long chosen = 0;
    const DropSeams &seams = dropSeams();
    // The menu needs at least two actions, a source, and either forcemenu or the option key. In
    // other cases the first action offered is taken.
    if (count >= 2 && source && (d->forcemenu || seams.optionKeyDown())) {
        std::vector<std::string> texts;
        std::vector<t_dropaction *> actions;
        t_symbol *name = dragItemName(drag, 0);
        for (long i = 0; i < count; ++i) {
            actions.push_back(dragAction(drag, i));
            texts.push_back(withItemName(actions.back()->description, name));
        }
        chosen = seams.chooseAction(texts, actions, d->globalX, d->globalY);
        // The menu handles events while it is open, so the drag may have been freed or restarted
        // at the same address. Comparing the action count as well notices a restart that the
        // pointer alone would not show.
        if (chosen < 0 || chosen >= count || d != s_jdrag_instance || jdrag_actioncount(drag) != count)
            return;
    }
    t_dropaction *action = dragAction(drag, chosen);
    // The message and the extra pointer are copied out first, because the selectdropped call below
    // runs other code that may free the action.
    t_symbol *message = action->message;
    void *extra = action->extra;
    d->selectDropped = 1;
    // The first item receives the address of the flag, preset to 1, so it can change the answer.
    // An item that doesn't know the message leaves it at 1.
    sendIfUnderstood(dragItemObject(drag, 0), gensym("selectdropped"), &d->selectDropped);
    sendIfUnderstood(target, message, drag, nullptr, view, extra);
}

} // extern "C"
