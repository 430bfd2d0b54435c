/* Console posting is installed into the kernel's console entry (console_install): the
   pre-console list (prepost_new, prepost_empty), the console (jzovwindow_getinstance, made in
   initialise right after zovapplication_init), its ring of 10,000 entries (jzovwindow_enqueue,
   jzovwindow_dequeue), the drain (jzovwindow_qfn, a queue element, and the 200 ms clock
   jzovwindow_tick), the purge of a freed object's entries, the last drain at exit
   (console_drainall) and post_getpos.

   The pre-console list, the next update time and the pending-tick flag are under the ring's
   mutex; the pre-console list keeps at most 10,000 lines, then drops and reports the truncation
   error on replay. Entries are cut to the 2,049 characters a row can show, at a UTF-8 boundary.
   A freed object is purged from the ring, the pending line and the pre-console list when its
   store is flagged; every other object on an entry is checked with the live-object registry
   before it is reported, never read through. Each line reaches the system log once, from this
   entry, while "setmirrortoconsole" is on: the kernel's post and error stop mirroring while the
   console is installed. */

#include "app/console.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/consolerows.h"
#include "app/consoleshow.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/consolesink.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "kernel/traceswitch.h"
#include "object/liveobjects.h"
#include "object/objectutilities.h"
#include "time/clocks.h"
#include "time/lowqueue.h"
#include "time/mainqueue.h"

namespace {

constexpr long ringSize = 10000;
constexpr std::size_t pendingSize = 2050; /* 2,049 characters and the terminator */
constexpr double updateLimit = 200.0;     /* ms between two drains asked for by posts */

struct RingEntry {
    t_object *object;
    t_symbol *name;
    char *text;
    char kind;
    char flags;
};

struct PrepostRecord {
    t_object *object;
    char kind;
    char flags;
    char *text;
};

} // namespace

struct _jzovwindow {
    /* Not an object: the header stays zero, so nothing takes the console for one. */
    t_object header{};

    std::mutex lock; /* guards ring, readIndex, writeIndex, count, overflow, prepost,
                        prepostDropped, nextUpdate, tickPending, and the objects of
                        pendingObject's purge */
    RingEntry *ring = nullptr;
    long readIndex = 0;
    long writeIndex = 0;
    long count = 0;
    bool overflow = false;
    std::vector<PrepostRecord> prepost;
    bool prepostDropped = false;
    double nextUpdate = 0.0;
    bool tickPending = false;

    /* overflow, readable without the lock: while it is set, posts are turned away before they
       cost a copy or a turn at the lock that the drain is waiting for. */
    std::atomic<bool> overflowSeen{false};

    /* Set once the console is made (under lock); posts go to the ring from then on. */
    std::atomic<bool> made{false};

    /* The pending line: main thread, except that a purge clears its object. */
    char pending[pendingSize] = "";
    std::atomic<t_object *> pendingObject{nullptr};
    t_symbol *pendingName = nullptr;
    char pendingKind = 0;

    t_qelem *qelem = nullptr;
    t_sysqelem *lowQelem = nullptr;
    t_clock *tick = nullptr;
};

namespace {

t_jzovwindow &console()
{
    static t_jzovwindow *const instance = new t_jzovwindow; /* lives as long as the process */
    return *instance;
}

t_symbol *emptySymbol()
{
    static t_symbol *const empty = gensym("");
    return empty;
}

bool isLiveObject(t_object *x)
{
    return x && zov::live_object_contains(x) && x->o_magic == OBJECT_VALIDITY;
}

/* Bytes of text that fit in room bytes without splitting a UTF-8 sequence. */
std::size_t fittingBytes(const char *text, std::size_t length, std::size_t room)
{
    if (length <= room)
        return length;
    length = room;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

/* A copy without one final line feed, cut where the pending line is: no row ever shows more,
   and a megabyte post costs no megabyte copy. */
char *entryText(const char *text)
{
    if (!text)
        text = "";
    std::size_t length = std::strlen(text);
    if (length > 0 && text[length - 1] == '\n')
        --length;
    length = fittingBytes(text, length, pendingSize - 1);
    char *copy = sysmem_newptr(length + 1);
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

/* A freed object that posted must leave the console's entries before its memory goes. */
void markForPurge(t_object *x)
{
    if (isLiveObject(x))
        object_obex_needsconsolepurge_set(x, 1);
}

void appendPending(t_jzovwindow &c, const char *text)
{
    std::size_t used = std::strlen(c.pending);
    if (used > 0 && used < pendingSize - 1)
        c.pending[used++] = ' ';
    std::size_t room = pendingSize - 1 - used;
    std::size_t n = fittingBytes(text, strnlen(text, room + 1), room);
    std::memcpy(c.pending + used, text, n);
    c.pending[used + n] = '\0';
}

void mirror(const char *text)
{
    if (!zov::app::mirrorToConsole())
        return;
    std::string line = text ? text : "";
    line += '\n';
    cocoa_utils_outputdebugstring(line.c_str());
}

/* What one post asks of the drain. */
struct DrainRequest {
    bool lowQueue = false; /* message debugging: the main queue waits, the low one serves */
    bool mainQueue = false;
    double tickDelay = -1.0; /* ms, when the tick clock is to start */
};

/* Decided under the console's lock, carried out after it: the queue element at most once per
   200 ms of the posting thread's scheduler time, the tick clock for the rest of a burst. */
DrainRequest decideLocked(t_jzovwindow &c, bool tracing, double now)
{
    DrainRequest request;
    if (tracing) {
        request.lowQueue = true;
    } else if (now >= c.nextUpdate) {
        request.mainQueue = true;
        c.nextUpdate = now + updateLimit;
    } else if (!c.tickPending) {
        c.tickPending = true;
        request.tickDelay = c.nextUpdate - now;
    }
    return request;
}

void carryOut(t_jzovwindow &c, const DrainRequest &request)
{
    if (request.lowQueue)
        sysqelem_set(c.lowQelem);
    else if (request.mainQueue)
        qelem_set(c.qelem);
    else if (request.tickDelay >= 0.0)
        clock_fdelay(c.tick, request.tickDelay);
}

/* Stores an entry under the console's lock; false when the ring turned it away. */
bool storeLocked(t_jzovwindow &c, t_object *obj, t_symbol *name, long kind, long flags, char *copy)
{
    if (c.overflow || c.count >= ringSize) {
        c.overflow = true;
        c.overflowSeen.store(true, std::memory_order_relaxed);
        return false;
    }
    c.ring[c.writeIndex] = {obj, name ? name : emptySymbol(), copy, static_cast<char>(kind), static_cast<char>(flags)};
    c.writeIndex = (c.writeIndex + 1) % ringSize;
    ++c.count;
    return true;
}

/* Takes up to max entries in order under one lock. An object that is no longer a live object
   is reported as none. When this empties a ring that overflowed, *truncated is set with the
   last entry's object. */
long takeLocked(t_jzovwindow &c, RingEntry *entries, long max, bool *truncated)
{
    long taken = 0;
    for (; taken < max && c.count > 0; ++taken) {
        RingEntry &entry = entries[taken];
        entry = c.ring[c.readIndex];
        c.ring[c.readIndex] = RingEntry{};
        // The registry alone: the object may be freed on its own thread meanwhile, so its
        // memory is not read here.
        if (!zov::live_object_contains(entry.object))
            entry.object = nullptr;
        c.readIndex = (c.readIndex + 1) % ringSize;
        --c.count;
    }
    *truncated = taken > 0 && c.count == 0 && c.overflow;
    if (*truncated) {
        c.overflow = false;
        c.overflowSeen.store(false, std::memory_order_relaxed);
    }
    return taken;
}

void reportTruncation(t_object *obj)
{
    object_error_obtrusive(obj, "Too many lines (more than %ld) were posted to the Zov Window at once; output truncated.",
                           ringSize);
}

/* Adds a record unless the list is full; under the console's lock. */
bool addRecordLocked(t_jzovwindow &c, t_object *x, long kind, long flags, char *copy)
{
    /* Nothing drains the list before the console is made: it keeps as many lines as the ring. */
    if (static_cast<long>(c.prepost.size()) >= ringSize) {
        c.prepostDropped = true;
        sysmem_freeptr(copy);
        return false;
    }
    c.prepost.push_back({x, static_cast<char>(kind), static_cast<char>(flags), copy});
    return true;
}

/* Before the console is made the line joins the pre-console list; false once it is made. */
bool keptForLater(t_jzovwindow &c, t_object *x, long kind, long flags, const char *text)
{
    if (c.made.load(std::memory_order_acquire))
        return false;
    markForPurge(x);
    char *copy = entryText(text);
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.made.load(std::memory_order_relaxed)) {
        sysmem_freeptr(copy);
        return false;
    }
    if (copy)
        addRecordLocked(c, x, kind, flags, copy);
    return true;
}

/* The entry the kernel's posting calls reach: one lock section a post. */
void poststring(t_object *x, long kind, long flags, const char *text)
{
    t_jzovwindow &c = console();
    /* A drain is already asked for when the ring overflowed, and runs until it is empty. */
    if (c.overflowSeen.load(std::memory_order_relaxed)) {
        mirror(text);
        return;
    }
    if (!keptForLater(c, x, kind, flags, text)) {
        t_symbol *name = postrow_refname(x);
        char *copy = entryText(text);
        markForPurge(x);
        const bool tracing = zov::trace::isOn();
        const double now = tracing ? 0.0 : clock_gettime();
        bool stored = false;
        DrainRequest request;
        {
            std::lock_guard<std::mutex> guard(c.lock);
            stored = copy && storeLocked(c, x, name, kind, flags, copy);
            request = decideLocked(c, tracing, now);
        }
        if (!stored)
            sysmem_freeptr(copy);
        carryOut(c, request);
    }
    mirror(text);
}

bool clearObject(t_object *&slot, t_object *x)
{
    if (slot != x)
        return false;
    slot = nullptr;
    return true;
}

void purge(t_object *x)
{
    if (!x)
        return;
    t_jzovwindow &c = console();
    {
        std::lock_guard<std::mutex> guard(c.lock);
        for (long i = 0, at = c.readIndex; i < c.count; ++i, at = (at + 1) % ringSize)
            clearObject(c.ring[at].object, x);
        for (PrepostRecord &record : c.prepost)
            clearObject(record.object, x);
        t_object *expected = x;
        c.pendingObject.compare_exchange_strong(expected, nullptr);
    }
    zov::app::rowObjectGone(x);
}

void runDrain(void *x, void *) { jzovwindow_qfn(static_cast<t_jzovwindow *>(x)); }

void makeConsole(t_jzovwindow &c)
{
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (!c.ring)
            c.ring = new RingEntry[ringSize]();
    }
    if (!c.qelem)
        c.qelem = qelem_new(&c, zov::asMethod(&jzovwindow_qfn));
    if (!c.lowQelem)
        c.lowQelem = static_cast<t_sysqelem *>(sysqelem_new(&c, zov::asMethod(&runDrain)));
    if (!c.tick)
        c.tick = clock_new(&c, zov::asMethod(&jzovwindow_tick));
    c.pendingName = emptySymbol();
}

/* Closes the pending line: it becomes a row of its own, or the end of the current row. */
void closePendingLine(t_jzovwindow &c)
{
    if (c.pending[0]) {
        if (t_postrow *row = zov::app::currentRow()) {
            zovviewer_appendtorow(nullptr, row, c.pending);
            zov::app::setCurrentRow(nullptr);
        } else {
            zovviewer_addrow(nullptr, c.pendingObject.load(), c.pendingName, c.pending, c.pendingKind);
        }
        c.pending[0] = '\0';
    } else {
        zov::app::setCurrentRow(nullptr);
    }
    c.pendingObject.store(nullptr);
    c.pendingKind = 0;
    c.pendingName = emptySymbol();
}

/* Turns one entry into the pending line or rows; the entry's text is freed here, or kept by
   the row of a whole line. */
void assemble(t_jzovwindow &c, RingEntry &entry)
{
    t_object *obj = entry.object;
    t_symbol *name = entry.name;
    const char kind = entry.kind;
    const char flags = entry.flags;
    const bool otherObject = (flags & CONSOLE_LINE_START_OTHER) && c.pendingObject.load() != obj;
    if ((flags & CONSOLE_LINE_START) || otherObject)
        closePendingLine(c);
    /* A whole line after a closed one is a row as it stands: its copy becomes the row's text. */
    const long whole = CONSOLE_LINE_START | CONSOLE_LINE_APPEND | CONSOLE_LINE_END;
    if ((flags & whole) == whole && entry.text[0]) {
        c.pendingObject.store(obj);
        c.pendingKind = kind;
        c.pendingName = name;
        zov::app::setCurrentRow(zov::app::addRowKeepingText(obj, name, entry.text, kind));
        entry.text = nullptr;
        return;
    }
    const char *text = entry.text;
    if (flags & CONSOLE_LINE_APPEND) {
        appendPending(c, text);
        c.pendingObject.store(obj);
        c.pendingKind = kind;
        c.pendingName = name;
    }
    if ((flags & CONSOLE_LINE_END) && c.pending[0]) {
        if (t_postrow *row = zov::app::currentRow()) {
            zovviewer_appendtorow(nullptr, row, c.pending);
        } else {
            t_postrow *made = zovviewer_addrow(nullptr, c.pendingObject.load(), c.pendingName, c.pending, c.pendingKind);
            zov::app::setCurrentRow(made);
        }
        c.pending[0] = '\0';
    }
    sysmem_freeptr(entry.text);
    entry.text = nullptr;
}

void freeEntries(t_jzovwindow &c)
{
    for (long i = 0, at = c.readIndex; i < c.count; ++i, at = (at + 1) % ringSize) {
        sysmem_freeptr(c.ring[at].text);
        c.ring[at] = RingEntry{};
    }
    c.readIndex = c.writeIndex = c.count = 0;
    c.overflow = false;
    c.overflowSeen.store(false);
}

} // namespace

extern "C" {

char *prepost_new(t_object *x, long kind, long flags, const char *text)
{
    t_jzovwindow &c = console();
    markForPurge(x);
    char *copy = entryText(text);
    if (!copy)
        return nullptr;
    std::lock_guard<std::mutex> guard(c.lock);
    return addRecordLocked(c, x, kind, flags, copy) ? copy : nullptr;
}

/* Takes the list in rounds until it is found empty under the lock, and only then lets posts
   into the ring: lines posted meanwhile by other threads join the next round, so every early
   line reaches the ring ahead of the first line posted to it. */
void prepost_empty(void)
{
    t_jzovwindow &c = console();
    bool dropped = false;
    for (;;) {
        std::vector<PrepostRecord> records;
        {
            std::lock_guard<std::mutex> guard(c.lock);
            dropped = std::exchange(c.prepostDropped, false) || dropped;
            if (c.prepost.empty()) {
                c.overflow = c.overflow || dropped;
                c.overflowSeen.store(c.overflow);
                c.made.store(true, std::memory_order_release);
                break;
            }
            records.swap(c.prepost);
        }
        for (const PrepostRecord &record : records) {
            /* Records whose object went were purged; the live check covers objects without a
               store to flag. */
            t_object *obj = isLiveObject(record.object) ? record.object : nullptr;
            jzovwindow_enqueue(&c, obj, postrow_refname(obj), record.kind, record.flags, record.text);
            sysmem_freeptr(record.text);
        }
    }
    qelem_set(c.qelem);
}

t_jzovwindow *jzovwindow_getinstance(void)
{
    t_jzovwindow &c = console();
    if (!c.made.load(std::memory_order_acquire)) {
        makeConsole(c);
        prepost_empty();
    }
    return &c;
}

void jzovwindow_enqueue(t_jzovwindow *x, t_object *obj, t_symbol *name, long kind, long flags, const char *text)
{
    if (!x)
        return;
    char *copy = entryText(text);
    if (!copy)
        return;
    markForPurge(obj);
    bool stored = false;
    {
        std::lock_guard<std::mutex> guard(x->lock);
        stored = storeLocked(*x, obj, name, kind, flags, copy);
    }
    if (!stored)
        sysmem_freeptr(copy);
}

long jzovwindow_dequeue(t_jzovwindow *x, t_object **obj, t_symbol **name, char *kind, char *flags, char **text)
{
    if (!x)
        return -1;
    RingEntry entry;
    bool truncated = false;
    {
        std::lock_guard<std::mutex> guard(x->lock);
        if (takeLocked(*x, &entry, 1, &truncated) == 0)
            return -1;
    }
    if (truncated)
        reportTruncation(entry.object);
    if (obj)
        *obj = entry.object;
    if (name)
        *name = entry.name;
    if (kind)
        *kind = entry.kind;
    if (flags)
        *flags = entry.flags;
    if (text)
        *text = entry.text;
    else
        sysmem_freeptr(entry.text);
    return 0;
}

void jzovwindow_tick(t_jzovwindow *x)
{
    if (!x)
        return;
    {
        std::lock_guard<std::mutex> guard(x->lock);
        x->nextUpdate = clock_gettime() + updateLimit;
    }
    qelem_set(x->qelem);
}

/* Entries are taken a few dozen at a time, so that the posting threads meet the drain on the
   lock once per batch rather than once per line. */
void jzovwindow_qfn(t_jzovwindow *x)
{
    if (!x)
        return;
    constexpr long takeAtOnce = 64;
    RingEntry entries[takeAtOnce];
    for (long handled = 0; handled < ringSize;) {
        bool truncated = false;
        long taken = 0;
        {
            std::lock_guard<std::mutex> guard(x->lock);
            taken = takeLocked(*x, entries, std::min(takeAtOnce, ringSize - handled), &truncated);
            if (taken == 0)
                x->tickPending = false;
        }
        if (taken == 0) {
            zovviewer_flushrows(nullptr, 1);
            return;
        }
        if (truncated)
            reportTruncation(entries[taken - 1].object);
        for (long i = 0; i < taken; ++i)
            assemble(*x, entries[i]);
        handled += taken;
    }
    zovviewer_flushrows(nullptr, 1);
    qelem_set(x->qelem);
}

void post_getpos(long *x, long *y)
{
    if (x)
        *x = 0;
    if (y)
        *y = 0;
}

} // extern "C"

namespace zov::app {

void console_install()
{
    installObjectReveal();
    ConsoleEntry entry;
    entry.post = &poststring;
    entry.purge = &purge;
    setConsoleEntry(entry);
}

void console_uninstall() { setConsoleEntry(ConsoleEntry{}); }

void console_drainall()
{
    t_jzovwindow &c = console();
    if (!c.made.load())
        return;
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(c.lock);
            if (c.count == 0)
                break;
        }
        jzovwindow_qfn(&c);
    }
    zovviewer_flushrows(nullptr, 1);
}

void console_reset()
{
    t_jzovwindow &c = console();
    if (c.qelem)
        qelem_unset(c.qelem);
    if (c.tick)
        clock_unset(c.tick);
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (c.ring)
            freeEntries(c);
        for (PrepostRecord &record : c.prepost)
            sysmem_freeptr(record.text);
        c.prepost.clear();
        c.prepostDropped = false;
        c.nextUpdate = 0.0;
        c.tickPending = false;
        c.made.store(false);
    }
    zovviewer_flushrows(nullptr, 1);
    setCurrentRow(nullptr);
    c.pending[0] = '\0';
    c.pendingObject.store(nullptr);
    c.pendingKind = 0;
}

} // namespace zov::app
