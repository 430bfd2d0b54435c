/* Watchpoints ("wiretap" in "nobox") and their history ring ("history" in "nobox").

   A watchpoint is registered on its outlet's connection: while the connection's watch bit is
   set and message tracing is on, the outlet hands it every message ("monitor"), on whatever
   thread sends. Each watchpoint has a lock that guards what "monitor" writes (the stored
   message, the message count, the history and whether it is on): "monitor" writes under it
   and every reader copies under it. The cord and the window rows hear of a message on the main
   thread: "monitor" sets the watchpoint's queue element, which touches "lastmessage" there
   (so a burst of messages gives one notification). Everything else runs on the main thread.

   The list of watchpoints (by id) and the table of taken ids are guarded by g_listLock. */
#include "patcher/watchpoint.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/dictionary.h"
#include "files/uistandins.h"
#include "kernel/dispatch.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "messaging/outlets.h"
#include "object/atomaccessors.h"
#include "object/attributeapi.h"
#include "object/attributeattributes.h"
#include "object/attributeinternals.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "object/objectstore.h"
#include "object/objectutilities.h"
#include "object/registration.h"
#include "patcher/patcherrecord.h"
#include "patcher/patchlineinternal.h"
#include "zov/atomformats.h"
#include "zov/mainqueue.h"
#include "zov/notify.h"
#include "zov/objectutilities.h"

// Named, not anonymous: the folder compiles in unity batches.
namespace zov::patcher::watchpointunit {

// Records the messages that cross a watched cord. addWiretap has wiretap_new make a watchpoint and
// put it on the outlet as a monitor; with tracing on, a message sent through the connection
// reaches monitor, which stores it, counts it and adds its atoms to the history ring. A queue
// element then runs heard on the main thread, and the cord, attached to its watchpoint, passes the
// news to the patcher in cordNotify. The window layer reads copies through watchpointState and
// watchpointOpenHistory. removeWiretap takes it down in order: detach, "remove", free.
struct t_wiretap {
    t_object ob;
    t_symbol *classname;
    t_object *patcher;
    t_object *source;
    t_object *destination;
    t_object *cord;
    void *outlet;
    // From 1 to WIRETAP_MAX_ID, or 0 when takeId found no free slot. Set once in wiretap_new,
    // because g_list is sorted by it.
    t_atom_long id;
    // Length of storedatoms. 0 goes with a null array, so test the count before copying.
    t_atom_long storedcount; // guarded by lock
    t_atom *storedatoms;     // guarded by lock
    t_atom_long inlet;
    t_atom_long messagecount; // guarded by lock
    t_history *history;       // its ring guarded by lock
    t_atom_long historyon;    // guarded by lock
    int32_t flags;
    // A pointer, because object_alloc runs no C++ constructors and a mutex held by value would
    // never be constructed. wiretap_new makes it and wiretapFree deletes it.
    std::mutex *lock;
    t_qelem *heard;  // touches "lastmessage" on the main thread
    // Taken from the cord's inlet, or null without a cord. With the outlet it names the connection
    // being watched, so adding, changing and removing the monitor must use the same value.
    void *receiver;  // the receiving end of the outlet's connection
};

struct Names {
    t_symbol *nobox = gensym("nobox");
    t_symbol *monitor = gensym("monitor");
    t_symbol *lastmessage = gensym("lastmessage");
    t_symbol *attr_modified = gensym("attr_modified");
    t_symbol *bang = gensym("bang");
    t_symbol *int_ = gensym("int");
    t_symbol *float_ = gensym("float");
    t_symbol *list = gensym("list");
    t_symbol *empty = gensym("");
    t_symbol *linechanged = gensym("linechanged");
    t_symbol *watchpoint_gotmessage = gensym("watchpoint_gotmessage");
    t_symbol *watchpoint_id = gensym("watchpoint_id");
    t_symbol *watchpoint_flags = gensym("watchpoint_flags");
};
const Names &wnames()
{
    static const Names n;
    return n;
}

t_class *g_wiretapClass = nullptr;
t_class *g_historyClass = nullptr;

std::mutex g_listLock;                // guards g_list and g_taken
std::vector<t_wiretap *> g_list;      // by id, ascending
bool g_taken[WIRETAP_MAX_ID] = {};    // slot i: id i + 1

std::mutex g_seamsLock; // guards g_seams
WatchpointWindowSeams g_seams;

// Returns a copy, so the caller runs the callback with g_seamsLock released; a callback that set
// the seams again would otherwise lock the mutex twice.
WatchpointWindowSeams seams()
{
    std::lock_guard<std::mutex> hold(g_seamsLock);
    return g_seams;
}

// Turns a plain object pointer into a watchpoint, or null. The class is compared by pointer, so
// before the class is registered nothing passes.
t_wiretap *asWiretap(const void *o)
{
    auto *ob = static_cast<const t_object *>(o);
    return ob && g_wiretapClass && ob->o_messlist && object_class(const_cast<t_object *>(ob)) == g_wiretapClass
               ? reinterpret_cast<t_wiretap *>(const_cast<t_object *>(ob))
               : nullptr;
}

/* A requested id from 1 to 1000 whose slot is free, else the lowest free one, else 0. */
t_atom_long takeId(t_atom_long wanted)
{
    // The caller holds g_listLock. With 1, 2 and 5 taken, asking for 9 gives 9, while 5, 0 or 1001
    // fail this test and the scan below gives 3.
    if (wanted >= 1 && wanted <= WIRETAP_MAX_ID && !g_taken[wanted - 1]) {
        g_taken[wanted - 1] = true;
        return wanted;
    }
    for (int i = 0; i < WIRETAP_MAX_ID; ++i) {
        if (!g_taken[i]) {
            g_taken[i] = true;
            return i + 1;
        }
    }
    return 0;
}

void releaseId(t_atom_long id)
{
    // The caller holds g_listLock. The test skips id 0, which owns no slot.
    if (id >= 1 && id <= WIRETAP_MAX_ID)
        g_taken[id - 1] = false;
}

/* ---- history ---- */

void historyFree(t_history *x)
{
    sysmem_freeptr(x->atoms);
    x->atoms = nullptr;
}

void registerHistory()
{
    if (g_historyClass)
        return;
    t_class *c = class_new("history", nullptr, zov::asMethod(&historyFree), sizeof(t_history), nullptr, 0);
    class_register(wnames().nobox, c);
    g_historyClass = c;
}

std::string textOf(long n, t_atom *atoms)
{
    if (n <= 0)
        return {};
    // Size 0 with a null text asks atom_gettext to allocate. The text is copied into a string and
    // the buffer freed here, so callers have nothing to free.
    long size = 0;
    char *text = nullptr;
    if (atom_gettext(n, atoms, &size, &text, 0) != ZOV_ERR_NONE || !text)
        return {};
    std::string s(text);
    sysmem_freeptr(text);
    return s;
}

std::string recentText(t_history *x, long n)
{
    if (!x || x->count <= 1)
        return {};
    if (n == 0)
        n = 3;
    // With 5 atoms and n 0, n has become 3 and k is min(3, 16, 4) = 3, so the loop takes positions
    // 3, 2 and 1; the newest, at 4, is left out. Positions count from the oldest atom, so start is
    // added and the sum wrapped: in a full ring of 2048 with start 2046, position 3 is slot 1.
    const long k = std::min({n, 16L, x->count - 1});
    std::vector<t_atom> picked;
    for (long i = x->count - 2; i >= x->count - 1 - k; --i)
        picked.push_back(x->atoms[(x->start + i) % x->capacity]);
    return textOf(static_cast<long>(picked.size()), picked.data());
}

/* ---- the watchpoint ---- */

void storeMessage(t_wiretap *x, t_symbol *s, long argc, t_atom *argv)
{
    // Keeps the message as the window shows it: bang stores its own name, int 5 stores 5, list 1 2
    // stores 1 2, while list a b and foo 1 2 keep the first word. The caller holds the
    // watchpoint's lock.
    const Names &n = wnames();
    if (argc < 0 || (argc > 0 && !argv))
        argc = 0;
    const bool numbersFirst = argc > 0 && (atom_gettype(argv) == ATOM_LONG || atom_gettype(argv) == ATOM_FLOAT);
    const bool plainList = (s == n.list || s == n.empty || !s) && numbersFirst;
    t_atom head = zov::symbolAtom(s ? s : n.empty);
    bool prefix = false;
    if (s == n.bang) {
        argc = 0;
        prefix = true;
    } else if (s == n.int_ || s == n.float_) {
        argc = std::min(argc, 1L);
    } else {
        prefix = !plainList;
    }
    const long total = argc + (prefix ? 1 : 0);
    // The block is reused while the length stays the same, so a stream of equal-length messages
    // allocates once. A failed allocation leaves the count at 0, and the next message with atoms
    // tries again.
    if (total != x->storedcount) {
        sysmem_freeptr(x->storedatoms);
        x->storedatoms = total ? reinterpret_cast<t_atom *>(sysmem_newptr(static_cast<long>(sizeof(t_atom)) * total)) : nullptr;
        x->storedcount = x->storedatoms ? total : 0;
        if (!x->storedatoms)
            return;
    }
    t_atom *out = x->storedatoms;
    if (prefix)
        *out++ = head;
    if (argc)
        std::memcpy(out, argv, sizeof(t_atom) * static_cast<size_t>(argc));
}

void monitor(t_wiretap *x, t_symbol *s, long argc, t_atom *argv)
{
    // Monitors stay on their outlets while tracing is off; messages are then neither stored nor
    // counted.
    if (!zov::trace::isOn())
        return;
    {
        std::lock_guard<std::mutex> hold(*x->lock);
        // Stored first, because the history takes its atoms from the stored copy. foo 1 2 adds
        // three atoms to the ring but one to the message count.
        storeMessage(x, s, argc, argv);
        ++x->messagecount;
        if (x->historyon)
            for (t_atom_long i = 0; i < x->storedcount; ++i)
                history_appendatom(x->history, x->storedatoms + i);
    }
    // Set once the lock is released, so the main thread can read the message without waiting for
    // this call.
    qelem_set(x->heard);
}

void heard(t_wiretap *x) { object_attr_touch(&x->ob, wnames().lastmessage); }

t_zov_err getLastMessage(t_wiretap *x, void *, long *ac, t_atom **av)
{
    // Size and atoms are read under one hold; between two holds monitor could swap the array for
    // one of another length.
    std::lock_guard<std::mutex> hold(*x->lock);
    if (t_zov_err e = zov::attr::prepareResult(static_cast<long>(x->storedcount), ac, av))
        return e;
    if (*ac > 0)
        std::memcpy(*av, x->storedatoms, sizeof(t_atom) * static_cast<size_t>(*ac));
    return ZOV_ERR_NONE;
}

// Accepts a set and stores nothing, so the message comes from monitor alone.
t_zov_err setLastMessage(t_wiretap *, void *, long, t_atom *) { return ZOV_ERR_NONE; }

t_zov_err setFlags(t_wiretap *x, void *, long argc, t_atom *argv)
{
    if (argc < 1 || !argv)
        return ZOV_ERR_GENERIC;
    const auto flags = static_cast<int32_t>(atom_getlong(argv));
    // The outlet gets the new bits before the field and the cord do, so a listener that reads the
    // flags when notified sees what the connection already uses.
    outlet_addmonitor(static_cast<t_outlet *>(x->outlet), &x->ob, static_cast<t_object *>(x->receiver),
                      wnames().monitor, flags);
    x->flags = flags;
    if (x->cord)
        jpatchline_notifychanged(reinterpret_cast<t_jpatchline *>(x->cord));
    return ZOV_ERR_NONE;
}

void removeMonitor(t_wiretap *x)
{
    // Uses the outlet, receiver and flags kept in the watchpoint, so it must run before the
    // watchpoint is freed; removeWiretap sends it as "remove".
    outlet_removemonitor(static_cast<t_outlet *>(x->outlet), static_cast<t_object *>(x->receiver), wnames().monitor,
                         x->flags);
}

void wiretapFree(t_wiretap *x)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> hold(g_listLock);
        releaseId(x->id);
        std::erase(g_list, x);
        last = g_list.empty();
    }
    object_unregister(x); // the rows hear "free"
    if (x->heard)
        qelem_free(x->heard);
    x->heard = nullptr;
    sysmem_freeptr(x->storedatoms);
    x->storedatoms = nullptr;
    if (x->history)
        object_free(x->history);
    x->history = nullptr;
    {
        // A send that entered "monitor" before the monitor was removed finishes first.
        std::lock_guard<std::mutex> drain(*x->lock);
    }
    delete x->lock;
    x->lock = nullptr;
    zov::watchpointCountChanged(-1);
    // Whether the list became empty was noted under g_listLock, and tracing is switched off here
    // with that lock released.
    if (last)
        trace_enable(0);
}

} // namespace zov::patcher::watchpointunit

namespace pwu = zov::patcher::watchpointunit;

extern "C" {

void wiretap_initclass(void)
{
    static std::once_flag once;
    std::call_once(once, [] {
        (void)pwu::wnames();
        pwu::registerHistory();
        t_class *c = class_new("wiretap", nullptr, zov::asMethod(&pwu::wiretapFree), sizeof(pwu::t_wiretap), nullptr, 0);
        if (!c)
            return;
        const long flags = ATTR_SET_OPAQUE_USER;
        class_addattr(c, attribute_new("lastmessage", gensym("atom"), flags, zov::asMethod(&pwu::getLastMessage),
                                       zov::asMethod(&pwu::setLastMessage)));
        class_addattr(c, attr_offset_new("id", gensym("long"), flags, nullptr, nullptr,
                                         static_cast<long>(offsetof(pwu::t_wiretap, id))));
        // A read takes the field directly, but a set runs setFlags so that the outlet's connection
        // changes with it.
        class_addattr(c, attr_offset_new("flags", gensym("int32"), flags, nullptr, zov::asMethod(&pwu::setFlags),
                                         static_cast<long>(offsetof(pwu::t_wiretap, flags))));
        class_addmethod(c, zov::asMethod(&pwu::monitor), "monitor", ATOM_NOTCALLABLE, 0);
        class_addmethod(c, zov::asMethod(&pwu::removeMonitor), "remove", 0);
        class_register(pwu::wnames().nobox, c);
        pwu::g_wiretapClass = c;
    });
}

t_object *wiretap_new(void *outlet, t_object *source, t_object *destination, long inlet, t_object *patcher,
                      t_object *cord, long id, long flags)
{
    wiretap_initclass();
    auto *x = static_cast<pwu::t_wiretap *>(object_alloc(pwu::g_wiretapClass));
    if (!x)
        return nullptr;
    // The lock, the ring and the queue element must exist before outlet_addmonitor below: a
    // message on another thread may enter monitor as soon as the outlet knows the watchpoint.
    x->lock = new std::mutex;
    {
        std::lock_guard<std::mutex> hold(pwu::g_listLock);
        x->id = pwu::takeId(id);
    }
    t_symbol *cls = source ? object_classname(source) : nullptr;
    x->classname = cls ? cls : pwu::wnames().empty;
    x->patcher = patcher;
    x->source = source;
    x->destination = destination;
    x->cord = cord;
    x->outlet = outlet;
    x->inlet = inlet;
    x->receiver = cord ? reinterpret_cast<t_jpatchline *>(cord)->inlet : nullptr;
    x->historyon = 1;
    x->history = history_new(HISTORY_DEFAULT_CAPACITY);
    x->heard = qelem_new(x, zov::asMethod(&pwu::heard));
    zov::watchpointCountChanged(1);
    outlet_addmonitor(static_cast<t_outlet *>(outlet), &x->ob, static_cast<t_object *>(x->receiver), pwu::wnames().monitor,
                      flags);
    object_register(pwu::wnames().nobox, symbol_unique(), x);
    {
        std::lock_guard<std::mutex> hold(pwu::g_listLock);
        // Keeps g_list ascending without a sort: with 1, 2 and 5 present, id 3 goes in before 5.
        auto at = std::upper_bound(pwu::g_list.begin(), pwu::g_list.end(), x->id,
                                   [](t_atom_long v, const pwu::t_wiretap *w) { return v < w->id; });
        pwu::g_list.insert(at, x);
    }
    x->flags = static_cast<int32_t>(flags);
    // Called when the fields are filled and the watchpoint is listed, with no lock held, so the
    // callback can read it through watchpointState.
    if (auto added = pwu::seams().added)
        added(&x->ob);
    return &x->ob;
}

t_atom_long wiretap_get_flags(t_object *watchpoint)
{
    pwu::t_wiretap *x = pwu::asWiretap(watchpoint);
    return x ? x->flags : 0;
}

t_zov_err wiretap_set_flags(t_object *watchpoint, long flags)
{
    if (!pwu::asWiretap(watchpoint))
        return ZOV_ERR_GENERIC;
    return object_attr_setlong(watchpoint, gensym("flags"), flags);
}

t_history *history_new(long capacity)
{
    pwu::registerHistory();
    // Capacity ends up at least 1, so the modulo in history_appendatom cannot divide by zero.
    if (capacity < 1)
        capacity = HISTORY_DEFAULT_CAPACITY;
    auto *x = static_cast<t_history *>(object_alloc(pwu::g_historyClass));
    if (!x)
        return nullptr;
    x->atoms = reinterpret_cast<t_atom *>(sysmem_newptrclear(static_cast<long>(sizeof(t_atom)) * capacity));
    if (!x->atoms) {
        object_free(x);
        return nullptr;
    }
    x->capacity = capacity;
    return x;
}

void history_appendatom(t_history *x, const t_atom *a)
{
    if (!x || !a)
        return;
    // With capacity 4, a b c d fill slots 0 to 3 and start stays 0. Then 0 + 4 >= 4, so e replaces
    // a in slot 0 and start moves to 1, where b is now the oldest; count stays 4. For a
    // watchpoint's own ring the caller holds its lock.
    if (x->start + x->count >= x->capacity) {
        x->atoms[x->start] = *a;
        x->start = (x->start + 1) % x->capacity;
    } else {
        x->atoms[x->count++] = *a;
    }
}

void history_textrecent(t_history *x, long n, long size, char *text)
{
    if (!text || size <= 0)
        return;
    const std::string s = pwu::recentText(x, n);
    std::snprintf(text, static_cast<size_t>(size), "%s", s.c_str());
}

t_zov_err history_totext_count(t_history *x, long n, char **text, long *size)
{
    if (!x || !text || !size)
        return ZOV_ERR_GENERIC;
    std::string s;
    if (x->start + x->count < x->capacity) {
        s = pwu::textOf(std::min(n, x->count), x->atoms);
    } else {
        // A full ring is read in two runs. With e b c d in slots 0 to 3 and start 1, they are b c
        // d and e, joined by a space. At start 0 the second run is empty and no space is added.
        const std::string first = pwu::textOf(x->capacity - x->start, x->atoms + x->start);
        const std::string second = pwu::textOf(x->start, x->atoms);
        s = second.empty() ? first : first + " " + second;
    }
    *size = static_cast<long>(s.size()) + 1;
    *text = reinterpret_cast<char *>(sysmem_newptr(*size));
    if (!*text)
        return ZOV_ERR_OUT_OF_MEM;
    std::memcpy(*text, s.c_str(), static_cast<size_t>(*size));
    return ZOV_ERR_NONE;
}

void history_open(t_history *x, t_symbol *classname)
{
    char *text = nullptr;
    long size = 0;
    if (history_totext_count(x, x ? x->count : 0, &text, &size) != ZOV_ERR_NONE)
        return;
    // The size counts the ending zero, so an empty history has size 1 and opens no window.
    if (size > 1) {
        if (t_object *editor = zov::files::newTextEditor(nullptr, 0)) {
            object_method(editor, gensym("settext"), text, gensym("utf-8"));
            char title[256];
            std::snprintf(title, sizeof title, "%s (%s)", "Wiretap History", classname ? classname->s_name : "");
            object_attr_setsym(editor, gensym("title"), gensym(title));
        }
    }
    sysmem_freeptr(text);
}

void jpatchline_appendwiretap(t_jpatchline *x, t_dictionary *d)
{
    if (!x || !d || !x->wiretap)
        return;
    dictionary_appendlong(d, pwu::wnames().watchpoint_id, wiretap_get_id(x->wiretap));
    dictionary_appendlong(d, pwu::wnames().watchpoint_flags, wiretap_get_flags(x->wiretap));
}

} // extern "C"

namespace zov::patcher {

bool isWatchpoint(const void *o) { return pwu::asWiretap(o) != nullptr; }

bool watchpointState(t_object *watchpoint, WatchpointState &out)
{
    pwu::t_wiretap *x = pwu::asWiretap(watchpoint);
    if (!x)
        return false;
    out.id = x->id;
    out.flags = x->flags;
    out.classname = x->classname;
    // monitor does not write the fields read above. Those below come from one hold of the lock, so
    // that count, message and history agree.
    std::lock_guard<std::mutex> hold(*x->lock);
    out.count = x->messagecount;
    out.historyOn = x->historyon != 0;
    out.historyCount = x->history ? x->history->count : 0;
    out.last.assign(x->storedatoms, x->storedatoms + x->storedcount);
    out.recent = pwu::recentText(x->history, 0);
    return true;
}

t_object *watchpointCord(t_object *watchpoint)
{
    pwu::t_wiretap *x = pwu::asWiretap(watchpoint);
    return x ? x->cord : nullptr;
}

t_object *watchpointPatcher(t_object *watchpoint)
{
    pwu::t_wiretap *x = pwu::asWiretap(watchpoint);
    return x ? x->patcher : nullptr;
}

void watchpointResetCount(t_object *watchpoint)
{
    if (pwu::t_wiretap *x = pwu::asWiretap(watchpoint)) {
        std::lock_guard<std::mutex> hold(*x->lock);
        x->messagecount = 0;
    }
}

void watchpointSetHistoryOn(t_object *watchpoint, bool on)
{
    if (pwu::t_wiretap *x = pwu::asWiretap(watchpoint)) {
        std::lock_guard<std::mutex> hold(*x->lock);
        x->historyon = on;
    }
}

void watchpointClearHistory(t_object *watchpoint)
{
    if (pwu::t_wiretap *x = pwu::asWiretap(watchpoint)) {
        std::lock_guard<std::mutex> hold(*x->lock);
        // Resetting both numbers is enough: the old atoms stay in memory, but readers stop at
        // count.
        if (x->history)
            x->history->start = x->history->count = 0;
    }
}

void watchpointOpenHistory(t_object *watchpoint)
{
    pwu::t_wiretap *x = pwu::asWiretap(watchpoint);
    if (!x || !x->history)
        return;
    // Building the text and opening the window work on a copy, as holding the lock that long would
    // stall sending threads. The copy is allocated before locking for the same reason; a ring's
    // capacity does not change after history_new.
    t_history *copy = history_new(x->history->capacity);
    if (!copy)
        return;
    {
        std::lock_guard<std::mutex> hold(*x->lock);
        copy->start = x->history->start;
        copy->count = x->history->count;
        std::memcpy(copy->atoms, x->history->atoms, sizeof(t_atom) * static_cast<size_t>(copy->capacity));
    }
    history_open(copy, x->classname);
    object_free(copy);
}

std::vector<t_object *> watchpoints()
{
    // The pointers are borrowed and last until a cord removes its watchpoint, so use them on the
    // main thread and do not keep them.
    std::lock_guard<std::mutex> hold(pwu::g_listLock);
    std::vector<t_object *> out;
    for (pwu::t_wiretap *w : pwu::g_list)
        out.push_back(&w->ob);
    return out;
}

void setWatchpointWindowSeams(const WatchpointWindowSeams &s)
{
    std::lock_guard<std::mutex> hold(pwu::g_seamsLock);
    pwu::g_seams = s;
}

/* ---- the cord's side ---- */

void addWiretap(t_jpatchline *x, t_atom_long id, t_atom_long flags)
{
    x->wiretapid = id;
    x->wiretapflags = flags;
    if (x->wiretap) {
        // A watched cord keeps its watchpoint, history included, and no second one is made.
        wiretap_set_flags(x->wiretap, static_cast<long>(flags));
        jpatcher_linenotify(x->patcher, &x->ob, pwu::wnames().linechanged);
        return;
    }
    if (!x->outlet || !x->box1 || !x->box2 || !x->plugged)
        return; // an unplugged cord remembers the pair; plugging in makes the watchpoint
    t_object *w = wiretap_new(x->outlet, heldObject(reinterpret_cast<t_object *>(x->box1)),
                              heldObject(reinterpret_cast<t_object *>(x->box2)), static_cast<long>(x->inletnum),
                              &x->patcher->ob, &x->ob, static_cast<long>(id), static_cast<long>(flags));
    if (!w)
        return;
    x->wiretap = w;
    // takeId may have given another id than the one asked for, so the cord records the one it got.
    x->wiretapid = wiretap_get_id(w);
    object_attach_byptr(x, w);
    if (x->indexed)
        jpatcher_linenotify(x->patcher, &x->ob, gensym("addwiretap"));
}

void removeWiretap(t_jpatchline *x, bool notify)
{
    if (t_object *w = x->wiretap) {
        // Detached first, so the cord does not hear its watchpoint being freed. "remove" comes
        // next, while the watchpoint still knows its connection, and the cord's pointer is cleared
        // before the free so that nothing called during it finds a dying object.
        object_detach_byptr(x, w);
        object_method(w, gensym("remove"));
        x->wiretap = nullptr;
        object_free(w);
    }
    if (notify && x->indexed)
        jpatcher_linenotify(x->patcher, &x->ob, gensym("removewiretap"));
}

} // namespace zov::patcher

namespace zov::patcher::watchpointunit {

void cordAddWiretap(t_jpatchline *x, t_atom_long id, t_atom_long flags) { zov::patcher::addWiretap(x, id, flags); }

void cordRemoveWiretap(t_jpatchline *x)
{
    // Clearing the pair makes the cord forget the watchpoint. removeWiretap alone keeps the pair,
    // so the same id and flags can be asked for again.
    x->wiretapid = 0;
    x->wiretapflags = 0;
    zov::patcher::removeWiretap(x, true);
}

void cordDisableWiretap(t_jpatchline *x)
{
    if (x->wiretap) {
        // Zero flags keep the watchpoint with its id, count and history, unlike cordRemoveWiretap.
        wiretap_set_flags(x->wiretap, 0);
        x->wiretapflags = 0;
    }
    jpatcher_linenotify(x->patcher, &x->ob, pwu::wnames().linechanged);
}

void cordNotify(t_jpatchline *x, t_symbol *, t_symbol *msg, void *sender, void *data)
{
    if (msg != pwu::wnames().attr_modified || !x->wiretap || sender != x->wiretap || !data)
        return;
    t_symbol *name = static_cast<t_symbol *>(object_method(data, gensym("getname")));
    // A watchpoint has other attributes too; just a new message is passed on.
    if (name == pwu::wnames().lastmessage && x->indexed)
        jpatcher_linenotify(x->patcher, &x->ob, pwu::wnames().watchpoint_gotmessage);
}

} // namespace zov::patcher::watchpointunit

void zov::patcher::addWatchpointMessages(t_class *c)
{
    class_addmethod(c, zov::asMethod(&pwu::cordAddWiretap), "addwiretap", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pwu::cordRemoveWiretap), "removewiretap", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pwu::cordDisableWiretap), "disablewiretap", ATOM_NOTCALLABLE, 0);
    class_addmethod(c, zov::asMethod(&pwu::cordNotify), "notify", ATOM_NOTCALLABLE, 0);
}
