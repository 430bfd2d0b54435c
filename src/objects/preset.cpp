/* The preset box: its class, creation and freeing, the collection of a slot (through outlet 1
   or by walking the patcher's boxes), recall, clear and the exported collection functions.

   Records are [L, target, class, selector, L-4 arguments]. The box's lock guards the slots
   but is never held while the box calls out (see presetinternal.h): a recall copies the
   slot's records under the lock and sends the copy after letting it go, so a store or a load
   on another thread never waits for a recall's targets, and the copy cannot change or be
   freed under the sends. A store or clear that a recall triggers on its own thread is
   ignored. A message sent by a recall may free the box: the recall then finds its frame gone
   and sends nothing more. A collection runs unlocked into an array of its own, which then
   replaces the slot's atoms. Collections take one process-wide lock and restore whatever
   "_preset" held. */

#include "objects/preset.h"

#include <algorithm>
#include <cstdarg>
#include <unordered_map>

#include "box/boxaccessors.h"
#include "box/style.h"
#include "data/dictionary.h"
#include "data/dictionaryattributes.h"
#include "kernel/console.h"
#include "kernel/dispatch.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "messaging/inlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/liveobjects.h"
#include "object/objects.h"
#include "object/translationlookup.h"
#include "objects/objectkit.h"
#include "objects/presetbuffer.h"
#include "objects/presetinternal.h"
#include "files/fileformats.h"
#include "kernel/classicseams.h"
#include "patcher/patcher.h"
#include "patcher/patcherseams.h"

namespace zov::objects::preset {

// The strings go into Names by position, so their order here must match the order of its fields.
// The static is built on the first call and shared afterwards, which lets symbols be compared by
// pointer throughout.
const Names &names()
{
    static const Names n{gensym("preset"),       gensym("preobj"),       gensym("vpreset"),
                         gensym("_preset"),      gensym("<invalid>"),    gensym("number"),
                         gensym("data"),         gensym("preset_data"),  gensym("pattrstorage"),
                         gensym("realclass"),    gensym("clear"),        gensym("store"),
                         gensym("int"),          gensym("set"),          gensym("delete"),
                         gensym("read"),         gensym("write"),        gensym("usedslotlist"),
                         gensym("slotname_get"), gensym("slot_modified"), gensym("#X"),
                         gensym("#B"),           gensym("#P"),           gensym("newobj"),
                         gensym("box"),          gensym(""),             gensym(";"),
                         gensym("attr_modified"), gensym("binbuf")};
    return n;
}

namespace {

// Null until jpreset_initclass has finished. It doubles as that function's "already done" mark,
// and jpreset_new refuses to make a box while it is null.
t_class *g_preset = nullptr;

/* Live boxes by serial, for deferred steps that must not reach a freed box. */
std::mutex g_registryLock;
std::unordered_map<t_atom_long, t_jpreset *> g_registry; /* guarded by g_registryLock */
// Raised before use, so the first box gets 1 and 0 names no box. Numbers are not handed out again,
// so the serial of a freed box finds nothing rather than a newer box.
t_atom_long g_nextSerial = 0;                             /* guarded by g_registryLock */

/* Collections on any thread take turns; a collection inside another (send's "preset") nests. */
std::recursive_mutex g_collectLock;

using Guard = std::lock_guard<std::recursive_mutex>;
using zov::longAtom;
using zov::objectAtom;
using zov::symbolAtom;

/* Appends the messages of a collection buffer to the array as records. */
void appendRecords(t_binbuf *b, t_atomarray *to)
{
    // Gathered here first, so that the target array is extended once, with whole records only.
    std::vector<t_atom> records;
    std::vector<t_atom> message;
    long typeIndex = 0, valueOffset = 0;
    t_atom a;
    // Closes one message. The stored length counts itself: the four atoms [target, class, int, 7]
    // become the record [5, target, class, int, 7]. An empty message, as between two semicolons,
    // leaves no record.
    auto flush = [&] {
        if (!message.empty()) {
            records.push_back(longAtom(static_cast<t_atom_long>(message.size()) + 1));
            records.insert(records.end(), message.begin(), message.end());
            message.clear();
        }
    };
    // Semicolons separate messages and are not stored. Atoms of kinds other than integer, float,
    // symbol and object are dropped, and do not count in the length.
    while (binbuf_getatom(b, &typeIndex, &valueOffset, &a) == 0) {
        if (a.a_type == ATOM_SEMICOLON)
            flush();
        else if (a.a_type == ATOM_LONG || a.a_type == ATOM_FLOAT || a.a_type == ATOM_SYMBOL || a.a_type == ATOM_OBJECT)
            message.push_back(a);
    }
    // The last message may have no semicolon after it.
    flush();
    if (!records.empty())
        atomarray_appendatoms(to, static_cast<t_atom_long>(records.size()), records.data());
}

/* Runs fill with a fresh buffer bound to "_preset", then appends what it collected. */
template <typename Fill>
void collect(t_atomarray *to, Fill fill)
{
    // Held through fill, because the binding of "_preset" is shared by the whole process. The
    // mutex is recursive, so an object asked to store itself can start a further collection on
    // this thread.
    Guard hold(g_collectLock);
    t_binbuf *b = binbuf_new();
    if (!b)
        return;
    t_symbol *name = names().bufferName;
    // A nested collection saves the outer buffer here and puts it back below. Without that,
    // whatever the outer one collected next would go to the wrong place.
    void *previous = name->s_thing;
    name->s_thing = reinterpret_cast<t_object *>(b);
    fill();
    name->s_thing = previous;
    appendRecords(b, to);
    object_free(b);
}

// What autoCollectBox needs for each box of the walk. It lives on the stack of store, which
// outlasts the walk.
struct AutoCollect {
    t_outlet *excludeout; /* null when nothing is excluded */
    t_atomarray *to;
    const PresetCall *frame;
};

// Called by jpatcher_iterate for each box: 1 ends the walk, 0 goes on to the next. A box adds
// records only if its object passes every test below.
long autoCollectBox(AutoCollect *c, t_object *box)
{
    if (c->frame->gone.load(std::memory_order_relaxed))
        return 1; /* an object's "preset" freed the box: its outlet is gone too */
    if (object_classname(box) == names().newobj)
        return 0;
    t_object *o = jbox_get_object(box);
    if (!o || jpatcher_is_patcher(o))
        return 0;
    // An object takes part by having a "preset" method. One without it is passed over silently.
    method m = zgetfn(o, names().preset);
    if (!m)
        return 0;
    if (c->excludeout && outlet_connected(c->excludeout, o))
        return 0;
    // Each object gets a buffer of its own. If it leaves its last message without a semicolon,
    // that message still ends with the buffer and cannot run into the next object's.
    collect(c->to, [&] { reinterpret_cast<void (*)(t_object *)>(reinterpret_cast<void (*)()>(m))(o); });
    return 0;
}

/* The target of a record may be sent its selector: live, valid and of the stored class. */
bool recallable(t_object *target, t_symbol *cls)
{
    // The order matters: a stored target may have been freed since, so its address is looked up
    // among the live objects before o_magic is read from it.
    if (!target || !live_object_contains(target) || target->o_magic != OBJECT_VALIDITY)
        return false;
    // The object's own class name or its realclass attribute may match the stored class, so an
    // object that reports another class name can still be recalled.
    return object_classname(target) == cls || object_attr_getsym(target, names().realclass) == cls;
}

/* Sends a recall's records; stops when a message freed the box. */
void sendRecords(const t_atom *av, t_atom_long ac, const PresetCall &frame)
{
    // The frame is asked before every record, since any send may free the box. The atoms are the
    // recall's own copy, and the box itself is not touched here.
    for (t_atom_long i = 0; !frame.gone.load(std::memory_order_relaxed);) {
        const t_atom_long length = recordLength(av, ac, i);
        // The end of the atoms and a malformed length both end the walk. Without a usable length
        // there is no telling where the next record starts.
        if (!length)
            break;
        // A field of the wrong kind becomes null, which skips this record alone: its length is
        // still good, so the walk goes on.
        t_object *target = av[i + 1].a_type == ATOM_OBJECT ? av[i + 1].a_w.w_obj : nullptr;
        t_symbol *cls = av[i + 2].a_type == ATOM_SYMBOL ? av[i + 2].a_w.w_sym : nullptr;
        t_symbol *selector = av[i + 3].a_type == ATOM_SYMBOL ? av[i + 3].a_w.w_sym : nullptr;
        // Four atoms come before the arguments. A record of length 6 sends the two atoms at i + 4
        // and i + 5, and one of length 4 sends the selector alone.
        if (cls && selector && recallable(target, cls))
            object_method_typed(target, selector, static_cast<long>(length - 4), const_cast<t_atom *>(av + i + 4),
                                nullptr);
        i += length;
    }
}

// Adds the message [x, class, selector, n] to the collection in progress and does nothing when
// there is none. Called from within a collection, it takes the lock a second time on the same
// thread.
void presetInsert(t_object *x, t_symbol *selector, t_atom_long n)
{
    Guard hold(g_collectLock);
    if (!presetBuffer() || !x)
        return;
    t_atom head[4] = {objectAtom(x), symbolAtom(object_classname(x)), symbolAtom(selector), longAtom(n)};
    appendPresetMessage(head, 4, nullptr, 0);
}

} // namespace

t_class *presetClass() { return g_preset; }

// Gives the length of the record at i, or 0 if none starts there. With ac 12 and i 7 five atoms
// are left, so a length of 5 passes and 6 gives 0. Comparing with ac - i keeps a huge stored
// length from overflowing a sum, and the minimum of 4 means a walk moves forward at each step.
t_atom_long recordLength(const t_atom *av, t_atom_long ac, t_atom_long i)
{
    if (i < 0 || i >= ac || av[i].a_type != ATOM_LONG)
        return 0;
    const t_atom_long length = av[i].a_w.w_long;
    if (length < 4 || length > ac - i)
        return 0;
    return length;
}

void redraw(t_jpreset *x)
{
    ++x->p_private->redraws;
    jbox_redraw(&x->p_box);
}

// Slots are numbered from 1 but indexed from 0. With three slots, 3 gives the last one, while 0
// and 4 give null.
t_preobj *slotAt(const t_jpreset *x, t_atom_long n)
{
    const auto &slots = x->p_private->slots;
    return n >= 1 && n <= static_cast<t_atom_long>(slots.size()) ? slots[static_cast<size_t>(n - 1)] : nullptr;
}

// Gives slot n, first making those missing up to it: with 3 slots, growTo(x, 5) adds slots 4 and
// 5. If a slot cannot be made the result is null, and the ones already added stay.
t_preobj *growTo(t_jpreset *x, t_atom_long n)
{
    if (n < 1 || n > kMostSlots)
        return nullptr;
    auto &slots = x->p_private->slots;
    while (static_cast<t_atom_long>(slots.size()) < n) {
        t_preobj *slot = newSlot();
        if (!slot)
            return nullptr;
        // The list and the index must hold the same slots in the same order, so each new slot goes
        // to the end of both.
        linklist_append(x->p_slots, slot);
        slots.push_back(slot);
    }
    return slots[static_cast<size_t>(n - 1)];
}

// Rebuilds the index from p_slots. It has to run whenever the list is replaced as a whole, or the
// index would keep pointers to the slots of the old list.
void indexSlots(t_jpreset *x)
{
    auto &slots = x->p_private->slots;
    slots.clear();
    const t_atom_long count = linklist_getsize(x->p_slots);
    if (count <= 0)
        return;
    slots.resize(static_cast<size_t>(count));
    const t_atom_long made = linklist_makearray(x->p_slots, reinterpret_cast<void **>(slots.data()), count);
    // Cuts the index to the number of pointers really written, so that no null entries are left at
    // its end.
    slots.resize(static_cast<size_t>(made > 0 ? made : 0));
}

void replaceAtoms(t_jpreset *, t_preobj *slot, long ac, t_atom *av) { atomarray_setatoms(slot->atoms, ac, av); }

// Looks for a recall among this thread's calls out of the box. A recall on another thread does not
// count, so a store there goes ahead. The callers here hold the box's lock while the chain is
// read.
bool recallingHere(const t_jpreset *x)
{
    const std::thread::id me = std::this_thread::get_id();
    for (const PresetCall *c = x->p_private->calls; c; c = c->next)
        if (c->recalling && c->thread == me)
            return true;
    return false;
}

// Gives null once jpreset_free has taken the serial out. The lock covers the lookup only, so the
// caller must make sure that the box is not freed while it uses the pointer.
t_jpreset *presetForSerial(t_atom_long serial)
{
    std::lock_guard<std::mutex> hold(g_registryLock);
    auto it = g_registry.find(serial);
    return it == g_registry.end() ? nullptr : it->second;
}

// Does the work left over from loading, at loadbang or at the first recall, whichever comes first.
// The flags make a later call do nothing. The mutex is recursive because recall comes here with it
// already held.
void finishLoading(t_jpreset *x)
{
    Guard hold(*x->p_private->lock);
    if (x->p_legacypending) {
        convertLegacy(x);
        x->p_legacypending = 0;
    } else if (x->p_idspending) {
        resolveIds(x);
        x->p_idspending = 0;
    }
}

// False means that the box is gone or that storedOnly turned the number away, and the caller must
// then leave x alone. True does not prove that anything was sent: a number without a slot and a
// recall inside a recall also give true.
bool recall(t_jpreset *x, t_atom_long n, bool storedOnly)
{
    BoxLock hold(x);
    // A message can arrive before loadbang, so the records are made ready here before any slot is
    // read.
    if (x->p_legacypending || x->p_idspending)
        finishLoading(x);
    if (storedOnly && zov::objects::presetSlotState(x, n) == 3)
        return false;
    t_preobj *slot = slotAt(x, n);
    if (n < 1 || recallingHere(x) || !slot)
        return true;
    // With a linked storage object the box only passes the number on, and the atoms in its own
    // slot are not sent.
    if (t_object *storage = x->p_storage) {
        t_atom a = longAtom(n);
        if (!callOut(x, hold, false,
                     [&](const PresetCall &) { object_method_typed(storage, names().intSym, 1, &a, nullptr); }))
            return false;
    } else {
        long ac = 0;
        t_atom *av = nullptr;
        atomarray_getatoms(slot->atoms, &ac, &av);
        // A slot with fewer than two atoms sends nothing, but it still becomes the current one
        // below.
        if (ac >= 2) {
            // Takes the spare vector out of the box, so a recall on another thread cannot write
            // into it. Its old capacity usually spares an allocation.
            std::vector<t_atom> records = std::move(x->p_private->spare);
            // Must happen before callOut: av points into the slot's own array, which may be
            // replaced once the lock is let go.
            records.assign(av, av + ac);
            if (!callOut(x, hold, true,
                         [&](const PresetCall &frame) { sendRecords(records.data(), ac, frame); }))
                return false;
            /* A recall on another thread may have put its copy back meanwhile: keep the larger. */
            if (records.capacity() > x->p_private->spare.capacity())
                x->p_private->spare = std::move(records);
        }
    }
    // Set only after the sends, so messages triggered by them still find the previous number. A
    // freed box has returned before this line.
    x->p_current = n;
    redraw(x);
    return true;
}

// Stores into slot n, or into the current slot for 0. False means only that the box was freed on
// the way; a refused number gives true.
bool store(t_jpreset *x, t_atom_long n)
{
    BoxLock hold(x);
    if (n < 0 || n > kMostStored || recallingHere(x))
        return true;
    // With no current slot, 0 means slot 1, which becomes current as well. If slot 3 is current, 0
    // stores into slot 3.
    if (n == 0) {
        if (x->p_current == 0)
            x->p_current = 1;
        n = x->p_current;
    }
    t_preobj *slot = growTo(x, n);
    if (!slot)
        return true;
    if (t_object *storage = x->p_storage) {
        // The linked storage object is asked to keep the values, so the slot drops its own atoms
        // and keeps only its stored mark.
        atomarray_clear(slot->atoms);
        t_atom a = longAtom(n);
        if (!callOut(x, hold, false,
                     [&](const PresetCall &) { object_method_typed(storage, names().store, 1, &a, nullptr); }))
            return false;
    } else {
        // The slot keeps its old atoms until the collection has ended, and an allocation failure
        // here leaves it unchanged.
        t_atomarray *collected = atomarray_new(0, nullptr);
        if (!collected)
            return true;
        // Connections on the include outlet take precedence: the "preset" message then goes to
        // those objects alone, and the exclude outlet is consulted only when the patcher's boxes
        // are walked.
        t_outlet *include = outlet_get(x->p_includeout) ? x->p_includeout : nullptr;
        t_outlet *exclude = outlet_get(x->p_excludeout) ? x->p_excludeout : nullptr;
        auto *patcher = reinterpret_cast<t_jpatcher *>(x->p_box.b_patcher);
        const bool alive = callOut(x, hold, false, [&](const PresetCall &frame) {
            if (include) {
                collect(collected, [&] { outlet_anything_exact(include, names().preset, 0, nullptr); });
            } else if (patcher) {
                AutoCollect c{exclude, collected, &frame};
                jpatcher_iterate(patcher, asMethod(&autoCollectBox), &c, JPATCHER_ITERATE_BOXES, nullptr);
            }
        });
        // After the call out the slot may be touched only if the box still exists. The collected
        // array belongs to this function and is freed either way.
        if (alive) {
            long ac = 0;
            t_atom *av = nullptr;
            atomarray_getatoms(collected, &ac, &av);
            atomarray_setatoms(slot->atoms, ac, av);
        }
        object_free(collected);
        if (!alive)
            return false;
    }
    // The slot counts as stored even if no object added a record. Storing into a numbered slot
    // does not make it the current one.
    slot->stored = 1;
    redraw(x);
    return true;
}

// Clears slot n, the current slot for 0, or all slots for -1. Returns false only when the box was
// freed during the call to the storage object.
bool clear(t_jpreset *x, t_atom_long n)
{
    BoxLock hold(x);
    if (n < -1 || n > kMostStored || recallingHere(x))
        return true;
    if (n == 0) {
        if (x->p_current == 0)
            x->p_current = 1;
        n = x->p_current;
    }
    if (t_object *storage = x->p_storage) {
        t_atom a = longAtom(n);
        if (!callOut(x, hold, false, [&](const PresetCall &) {
                // One slot is sent as "delete" with its number; -1 is sent as "delete" with no
                // arguments.
                object_method_typed(storage, names().deleteSym, n >= 1 ? 1 : 0, n >= 1 ? &a : nullptr, nullptr);
            }))
            return false;
    } else {
        // Slots are emptied in place rather than removed, so the numbers of the slots after them
        // do not shift.
        auto empty = [](t_preobj *slot) {
            atomarray_clear(slot->atoms);
            slot->stored = 0;
        };
        if (n == -1) {
            for (t_preobj *slot : x->p_private->slots)
                empty(slot);
        } else if (t_preobj *slot = slotAt(x, n)) {
            empty(slot);
        }
    }
    // For 0, n has already been replaced by the current number, so that case ends with no current
    // slot too.
    if (n == x->p_current || n == -1)
        x->p_current = 0;
    redraw(x);
    return true;
}

} // namespace zov::objects::preset

using namespace zov::objects::preset;
using zov::asMethod;

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

void presetBang(t_jpreset *x)
{
    t_atom_long current = 0;
    {
        // Held only to read the number. It is let go before recall, which takes the lock itself
        // and must be able to release it fully around its sends.
        BoxLock hold(x);
        current = x->p_current;
    }
    if (current)
        recall(x, current, false);
}

void presetInt(t_jpreset *x, t_atom_long n)
{
    // The outlet may be read only after true, since false can mean that x has been freed.
    if (recall(x, n, true))
        outlet_int(x->p_recallout, n);
}

void presetFloat(t_jpreset *x, double f) { presetInt(x, zov::objects::truncated(f)); }
void presetList(t_jpreset *x, t_symbol *, long, t_atom *) { presetBang(x); }
void presetStore(t_jpreset *x, t_atom_long n) { zov::objects::preset::store(x, n); }
void presetClear(t_jpreset *x, t_atom_long n) { clear(x, n); }
void presetClearAll(t_jpreset *x) { clear(x, -1); }

void presetName(t_jpreset *x, t_symbol *s) { x->p_readtype = s ? s : names().empty; }

void presetLoadbang(t_jpreset *x) { finishLoading(x); }

void presetJsave(t_jpreset *x, t_dictionary *d) { saveSlots(x, d); }

// The box's own notices take the ordinary box route. Those from any other sender are treated as
// news about the linked storage object.
t_zov_err presetNotify(t_jpreset *x, t_symbol *s, t_symbol *msg, void *sender, void *data)
{
    if (sender == x)
        return jbox_notify(&x->p_box, s, msg, sender, data);
    storageNotify(x, msg, sender);
    return ZOV_ERR_NONE;
}

void presetStdargs(t_dictionary *d, t_symbol *, long argc, t_atom *argv)
{
    if (!d)
        return;
    if (argc > 0 && argv)
        dictionary_appendatoms(d, gensym("patching_rect"), argc, argv);
    dictionary_appendlong(d, gensym("bubblesize"), 8);
    dictionary_appendlong(d, gensym("margin"), 4);
    dictionary_appendlong(d, gensym("spacing"), 2);
}

void presetAssist(t_jpreset *, void *, long m, long a, char *s)
{
    // In order from the left, the reverse of the order in which jpreset_new makes the outlets.
    static const char *const outlets[] = {"Connect to Objects to Include in a Preset", "Preset Number When Recalled",
                                          "Connect to Objects to Exclude From a Preset",
                                          "Preset Number When Stored"};
    if (m == zov::objects::ASSIST_INLET)
        snprintf(s, ASSIST_STRING_MAX, "%s", "Store or Recall Presets");
    else if (m == zov::objects::ASSIST_OUTLET && a >= 0 && a < 4)
        zov::snprintf_tr(s, ASSIST_STRING_MAX, "%s", str_tr(outlets[a]));
}

t_zov_err setPresetData(t_jpreset *x, t_object *, long argc, t_atom *argv)
{
    loadSlotData(x, argc, argv);
    return ZOV_ERR_NONE;
}

t_zov_err setBubbleSize(t_jpreset *x, t_object *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    // Clamped while still 64 bits wide, so a huge number becomes 1048576 instead of wrapping in
    // the narrowing. A request for 1 gives 2.
    x->p_bubblesize = static_cast<int32_t>(std::clamp<t_atom_long>(atom_getlong(argv), 2, 1 << 20));
    redraw(x);
    return ZOV_ERR_NONE;
}

t_zov_err setStorageName(t_jpreset *x, t_object *, long argc, t_atom *argv)
{
    // The setter does not write p_storagename itself; name and link are left to the deferred step.
    deferStorageLink(x, argc, argv);
    return ZOV_ERR_NONE;
}

void mouseDown(t_jpreset *x, t_object *view, t_pt pt, long modifiers)
{
    zov::objects::presetMouseDown(x, view, pt, modifiers);
}
void mouseUp(t_jpreset *x, t_object *view, t_pt pt, long modifiers) { zov::objects::presetMouseUp(x, view, pt, modifiers); }
void mouseMove(t_jpreset *x, t_object *view, t_pt pt, long modifiers)
{
    zov::objects::presetMouseMove(x, view, pt, modifiers);
}
void mouseLeave(t_jpreset *x, t_object *view, t_pt pt, long modifiers)
{
    zov::objects::presetMouseLeave(x, view, pt, modifiers);
}

void attr(t_class *c, const char *name, const char *attr2, const char *type, const char *value)
{
    class_attr_addattr_parse(c, name, attr2, gensym(type), 0, value);
}

// A null label or category leaves that part out. Both texts are translated before they become
// symbols.
void labelAndCategory(t_class *c, const char *name, const char *label, const char *category)
{
    if (label) {
        t_atom a = zov::symbolAtom(gensym_tr(label));
        class_attr_addattr_atoms(c, name, "label", gensym("symbol"), 0, 1, &a);
    }
    if (category) {
        t_atom a = zov::symbolAtom(gensym(str_tr(category)));
        class_attr_addattr_atoms(c, name, "category", gensym("symbol"), 0, 1, &a);
    }
}

void addAttributes(t_class *c)
{
    class_addattr(c, attr_offset_new("embed", gensym("char"), 0, nullptr, nullptr, offsetof(t_jpreset, p_embed)));
    attr(c, "embed", "default", "long", "1");
    attr(c, "embed", "save", "long", "1");
    attr(c, "embed", "style", "symbol", "onoff");
    attr(c, "embed", "basic", "long", "1");
    labelAndCategory(c, "embed", "Save Preset in Patcher", "Behavior");

    class_addattr(c, attr_offset_new("bubblesize", gensym("int32"), 0, nullptr, asMethod(&setBubbleSize),
                                     offsetof(t_jpreset, p_bubblesize)));
    attr(c, "bubblesize", "default", "long", "8");
    attr(c, "bubblesize", "save", "long", "1");
    attr(c, "bubblesize", "paint", "long", "1");
    t_atom two = zov::longAtom(2);
    // The same lower limit that setBubbleSize enforces; the two must change together.
    class_attr_addattr_atoms(c, "bubblesize", "min", gensym("long"), 0, 1, &two);
    labelAndCategory(c, "bubblesize", "Slot Size", "Appearance");

    // One row per colour attribute. A null stylemap means that the colour is not tied to a style's
    // colour under another name.
    struct Color {
        const char *name;
        long offset;
        const char *legacy, *stylemap, *label, *preview;
        bool basic;
    };
    const Color colors[] = {
        {"bgcolor", offsetof(t_jpreset, p_bgcolor), ".94 .94 .94 1.", nullptr, "Background Color", "rect_fill", true},
        {"textcolor", offsetof(t_jpreset, p_textcolor), ".5 .5 .5 1.", nullptr, "Text Color", "text_number", false},
        {"stored1", offsetof(t_jpreset, p_stored1), ".412 .412 .412 1.", "accentcolor", "Stored Color", "rect_fill", false},
        {"active1", offsetof(t_jpreset, p_active1), ".79 .83 1. 1.", "color", "Active Color", "rect_fill", false},
        {"emptycolor", offsetof(t_jpreset, p_emptycolor), ".83 .83 .83 1.", "elementcolor", "Empty Color", "rect_fill",
         false},
    };
    for (const Color &k : colors) {
        class_addattr(c, attr_offset_array_new(k.name, gensym("float64"), 4, 0, nullptr, nullptr, 0, k.offset));
        attr(c, k.name, "style", "symbol", "rgba");
        attr(c, k.name, "save", "long", "1");
        attr(c, k.name, "paint", "long", "1");
        attr(c, k.name, "preview", "symbol", k.preview);
        attr(c, k.name, "legacydefault", "atom", k.legacy);
        if (k.basic)
            attr(c, k.name, "basic", "long", "1");
        labelAndCategory(c, k.name, k.label, "Color");
        if (k.stylemap)
            class_attr_stylemap(c, k.name, k.stylemap);
        class_attr_setstyle(c, k.name);
    }

    class_addattr(c, attr_offset_new("pattrstorage", gensym("symbol"), 0, nullptr, asMethod(&setStorageName),
                                     offsetof(t_jpreset, p_storagename)));
    labelAndCategory(c, "pattrstorage", "Pattrstorage", nullptr);

    // The slots' content as an attribute. No field of the box backs it, so setting it goes through
    // setPresetData to loadSlotData.
    class_addattr(c, attr_offset_new("preset_data", gensym("object"), ATTR_GET_OPAQUE_USER | ATTR_SET_OPAQUE_USER,
                                     nullptr, asMethod(&setPresetData), 0));
    attr(c, "preset_data", "invisible", "long", "1");

    attr(c, "patching_rect", "default", "atom", "0. 0. 100. 40.");
    for (const char *font : {"fontname", "fontsize", "fontface"})
        if (class_attr_get(c, gensym(font)))
            class_attr_setstyle(c, font);
    if (!class_attr_get(c, gensym("style")))
        class_addstyleattr(c);
    attr(c, "style", "introduced", "symbol", "7.0.0");

    // Retired attribute names stay known to the class, with accessors made for obsolete
    // attributes, and are hidden. A name that the class already has is left as it is.
    for (const char *old : {"active2", "bordercolor", "circlecolor", "clicked1", "clicked2", "margin", "showtrack",
                            "spacing", "stored2"}) {
        if (class_attr_get(c, gensym(old)))
            continue;
        class_addattr(c, attribute_new(old, gensym("atom"), 0, asMethod(&object_attr_obsolete_getter),
                                       asMethod(&object_attr_obsolete_setter)));
        attr(c, old, "obsolete", "long", "1");
        attr(c, old, "invisible", "long", "1");
    }
}

void addMessages(t_class *c)
{
    // Methods marked ATOM_NOTCALLABLE are called by the program with their own C arguments, so
    // their signatures must match those calls and not a typed message.
    class_addmethod(c, asMethod(&presetBang), "bang", 0);
    class_addmethod(c, asMethod(&presetInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&presetFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&presetList), "list", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&presetStore), "store", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&presetClear), "clear", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&presetClearAll), "clearall", 0);
    class_addmethod(c, asMethod(&presetRead), "read", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&presetWrite), "write", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&presetName), "name", ATOM_SYMBOL_OPT, 0);
    class_addmethod(c, asMethod(&presetLoadbang), "loadbang", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&presetNotify), "notify", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&presetJsave), "jsave", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&presetStdargs), "stdargs", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&presetAssist), "assist", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&mouseDown), "mousedown", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&mouseUp), "mouseup", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&mouseMove), "mousemove", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&mouseLeave), "mouseleave", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, asMethod(&zov::objects::presetPaintInView), "paint", ATOM_NOTCALLABLE, 0);
}

} // namespace

extern "C" {

// Lets an object add a formatted message to the running collection. The early return comes before
// va_start, so it needs no va_end.
void preset_store(const char *fmt, ...)
{
    std::lock_guard<std::recursive_mutex> hold(g_collectLock);
    t_binbuf *b = zov::objects::presetBuffer();
    if (!b || !fmt)
        return;
    va_list args;
    va_start(args, fmt);
    binbuf_valistinsert(b, fmt, args);
    va_end(args);
}

// On recall the object gets "int" with n, as if the number had come in at its inlet; preset_set
// records "set" instead.
void preset_int(t_object *x, t_atom_long n) { presetInsert(x, names().intSym, n); }

void preset_set(t_object *x, t_atom_long n) { presetInsert(x, names().set, n); }

void jpreset_initclass(void)
{
    if (g_preset)
        return;
    preobj_initclass();
    vpreset_initclass();
    t_class *c = class_new("preset", asMethod(&jpreset_new), asMethod(&jpreset_free), sizeof(t_jpreset), nullptr,
                           ATOM_VARLIST, 0);
    if (!c)
        return;
    // Makes creation pass a dictionary, which jpreset_new reads from its arguments and cannot do
    // without.
    c->c_flags |= CLASS_FLAG_NEWDICTIONARY;
    jbox_initclass(c, JBOX_FONTATTR);
    addAttributes(c);
    addMessages(c);
    (void)names();
    class_register(names().box, c);
    // Set last, so no box can be made from a class that is only partly set up.
    g_preset = c;
    fileformat_add(gensym(".zovpresets"), gensym("JSON"), 0, gensym("Zov presets"), gensym("presets"));
}

void *jpreset_new(t_symbol *, long argc, t_atom *argv)
{
    t_dictionary *d = object_dictionaryarg(argc, argv);
    if (!d || !g_preset)
        return nullptr;
    auto *x = static_cast<t_jpreset *>(object_alloc(g_preset));
    if (!x)
        return nullptr;
    x->p_private = new preset_private;
    // Cleared before anything can fail, so that freeing a half-made box finds no list.
    x->p_slots = nullptr;
    if (jbox_new(&x->p_box, 0x1004F, argc, argv) != ZOV_ERR_NONE) {
        delete x->p_private;
        // object_free runs jpreset_free, which takes null here to mean that there is no serial,
        // link or slot to undo.
        x->p_private = nullptr;
        object_free(x);
        return nullptr;
    }
    x->p_box.b_firstin = &x->p_box.b_ob;
    t_object *self = &x->p_box.b_ob;
    // Outlets are made from right to left, so the store outlet is the rightmost and the include
    // outlet the leftmost.
    x->p_storeout = intout(self);
    x->p_excludeout = outlet_new(self, "preset");
    x->p_recallout = intout(self);
    x->p_includeout = outlet_new(self, "preset");
    x->p_legacypending = x->p_idspending = 0;
    x->p_writeslot = 0;
    x->p_readtype = names().empty;
    if (t_linklist *legacy = takeLegacySlots()) {
        x->p_slots = legacy;
        // These slots are still in their old form; finishLoading converts them once the patch is
        // loaded or a recall needs them.
        x->p_legacypending = 1;
    } else {
        x->p_slots = linklist_new();
    }
    indexSlots(x);
    x->p_storagename = names().empty;
    x->p_storage = nullptr;
    x->p_margin = 4;
    x->p_spacing = 4;
    {
        std::lock_guard<std::mutex> hold(g_registryLock);
        // The serial exists before the attributes are processed, so a setter run from there
        // already works on a registered box.
        x->p_private->serial = ++g_nextSerial;
        g_registry[x->p_private->serial] = x;
    }
    jbox_processlegacydefaults(&x->p_box, d, 0x1004F);
    // Runs the setters with the values saved in the patch. The private part, the slots and the
    // defaults above must be in place by now, as setBubbleSize already asks for a redraw.
    attr_dictionary_process(x, d);
    x->p_hovered = 0;
    x->p_recalling = x->p_storepending = 0;
    x->p_pressed = x->p_current = 0;
    jbox_ready(&x->p_box);
    return x;
}

void jpreset_free(t_jpreset *x)
{
    if (!x)
        return;
    if (x->p_private) {
        {
            std::lock_guard<std::mutex> hold(g_registryLock);
            // First of all steps, so that a deferred step looking up the serial from now on finds
            // nothing.
            g_registry.erase(x->p_private->serial);
        }
        dropLink(x);
        t_linklist *slots = nullptr;
        {
            BoxLock hold(x);
            // Tells every call out still in progress, on any thread, that the box is gone. They
            // read this mark in their own frame, because x and its private part no longer exist
            // when they return.
            for (PresetCall *c = x->p_private->calls; c; c = c->next)
                c->gone.store(true, std::memory_order_relaxed);
            slots = x->p_slots;
            x->p_slots = nullptr;
            delete x->p_private;
            x->p_private = nullptr;
        }
        /* No recall reads the slot arrays outside the lock: they go at once. */
        if (slots)
            object_free(slots);
    }
    // Also runs for a box whose creation failed and which has no private part.
    jbox_free(&x->p_box);
}

} // extern "C"

namespace zov::objects {

void installPreset()
{
    // Read, changed in one place and written back, so the other seams keep what was installed
    // before.
    ClassicSeams seams = classicSeams();
    seams.vpresetNew = [](t_atom_long n) { return vpreset_new(n); };
    setClassicSeams(seams);
    zov::patcher::addBoxClassSetup(&jpreset_initclass);
}

} // namespace zov::objects
