#include "app/console.h"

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

void requestDrain(t_jzovwindow &c)
{
    if (zov::trace::isOn()) {
        sysqelem_set(c.lowQelem);
        return;
    }
    const double now = clock_gettime();
    bool setQueue = false;
    double delay = -1.0;
    {
        std::lock_guard<std::mutex> guard(c.lock);
        if (now >= c.nextUpdate) {
            setQueue = true;
            c.nextUpdate = now + updateLimit;
        } else if (!c.tickPending) {
            c.tickPending = true;
            delay = c.nextUpdate - now;
        }
    }
    if (setQueue)
        qelem_set(c.qelem);
    else if (delay >= 0.0)
        clock_fdelay(c.tick, delay);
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

/* The entry the kernel's posting calls reach. */
void poststring(t_object *x, long kind, long flags, const char *text)
{
    t_jzovwindow &c = console();
    if (!keptForLater(c, x, kind, flags, text)) {
        jzovwindow_enqueue(&c, x, postrow_refname(x), kind, flags, text);
        requestDrain(c);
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
    std::lock_guard<std::mutex> guard(c.lock);
    for (long i = 0, at = c.readIndex; i < c.count; ++i, at = (at + 1) % ringSize)
        clearObject(c.ring[at].object, x);
    for (PrepostRecord &record : c.prepost)
        clearObject(record.object, x);
    t_object *expected = x;
    c.pendingObject.compare_exchange_strong(expected, nullptr);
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

void assemble(t_jzovwindow &c, t_object *obj, t_symbol *name, char kind, char flags, const char *text)
{
    const bool otherObject = (flags & CONSOLE_LINE_START_OTHER) && c.pendingObject.load() != obj;
    if ((flags & CONSOLE_LINE_START) || otherObject)
        closePendingLine(c);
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
}

void freeEntries(t_jzovwindow &c)
{
    for (long i = 0, at = c.readIndex; i < c.count; ++i, at = (at + 1) % ringSize) {
        sysmem_freeptr(c.ring[at].text);
        c.ring[at] = RingEntry{};
    }
    c.readIndex = c.writeIndex = c.count = 0;
    c.overflow = false;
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
    {
        std::lock_guard<std::mutex> guard(x->lock);
        if (!x->overflow && x->count < ringSize) {
            x->ring[x->writeIndex] = {obj, name ? name : emptySymbol(), copy, static_cast<char>(kind),
                                      static_cast<char>(flags)};
            x->writeIndex = (x->writeIndex + 1) % ringSize;
            ++x->count;
            return;
        }
        x->overflow = true;
    }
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
        if (x->count == 0)
            return -1;
        entry = x->ring[x->readIndex];
        x->ring[x->readIndex] = RingEntry{};
        if (!isLiveObject(entry.object))
            entry.object = nullptr;
        x->readIndex = (x->readIndex + 1) % ringSize;
        --x->count;
        if (x->count == 0 && x->overflow) {
            x->overflow = false;
            truncated = true;
        }
    }
    if (truncated)
        object_error_obtrusive(entry.object,
                               "Too many lines (more than %ld) were posted to the Zov Window at once; output truncated.",
                               ringSize);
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

void jzovwindow_qfn(t_jzovwindow *x)
{
    if (!x)
        return;
    for (long handled = 0; handled < ringSize; ++handled) {
        t_object *obj = nullptr;
        t_symbol *name = nullptr;
        char kind = 0;
        char flags = 0;
        char *text = nullptr;
        if (jzovwindow_dequeue(x, &obj, &name, &kind, &flags, &text) != 0) {
            zovviewer_flushrows(nullptr, 1);
            std::lock_guard<std::mutex> guard(x->lock);
            x->tickPending = false;
            return;
        }
        assemble(*x, obj, name, kind, flags, text);
        sysmem_freeptr(text);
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
