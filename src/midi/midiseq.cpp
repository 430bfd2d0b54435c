/* "seq": records a stream of MIDI bytes with their times, plays it back at a tempo or locked
   to external ticks, and reads and writes it as files (midiseqfiles.cpp).

   Recording and playback run in the object's scheduler; reading and writing are deferred to
   the main thread. Playback arithmetic is 64-bit, each firing moves at least one event on, and
   an event whose first byte is a data byte (left by "delay" on a running-status stream, say)
   outputs nothing and keeps its time. */
#include "midi/midiseq.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "time/clocklist.h"
#include "time/deferred.h"

using namespace zov::midi;

namespace {

using zov::objects::truncated;

t_class *g_seqClass = nullptr;

/* Expected lengths of system messages by the status's low nibble. */
const long kSystemLength[16] = {0, 1, 3, 2, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

int64_t nowMs() { return zov::time::truncatedTime(clock_gettime()); }

/* Recording */

void recordEvent(t_midiseq *x, const uint8_t bytes[4])
{
    int64_t now = nowMs();
    // Both times are cut to whole milliseconds before subtracting, so rounding does not build up
    // over a recording. Started at 10.7 with a byte at 15.2, the delta is 15 - 10 = 5.
    int64_t delta = now - zov::time::truncatedTime(x->lastRecorded);
    x->lastRecorded = static_cast<double>(now);
    if (!seqAppend(x, delta < 0 ? 0 : static_cast<uint64_t>(delta), bytes))
        x->recording = 0;
}

void flushSysex(t_midiseq *x)
{
    uint8_t bytes[4] = {0, 0, 0, 0};
    for (long i = 0; i < x->byteIndex && i < 4; ++i)
        bytes[i] = x->message[i];
    x->byteIndex = 0;
    recordEvent(x, bytes);
}

/* An event is stored when its fourth byte or 0xF7 completes it. */
void recordSysexByte(t_midiseq *x, uint8_t b)
{
    // byteIndex is 0 to 3 on entry because four bytes flush at once. F0 1 2 3 4 F7 is stored as F0
    // 1 2 3 and 4 F7 0 0.
    x->message[x->byteIndex++] = b;
    if (b == 0xF7) {
        flushSysex(x);
        x->inSysex = 0;
        x->expected = 0;
    } else if (x->byteIndex == 4) {
        flushSysex(x);
    }
}

void recordByte(t_midiseq *x, t_atom_long value)
{
    uint8_t b = static_cast<uint8_t>(value & 0xFF);
    // 0xFE is the filler mark in stored events, so it must not be recorded as a message.
    if (b == 0xFE)
        return;
    if (x->inSysex) {
        // Data bytes and 0xF7 continue the open message. Another status byte closes it with a
        // supplied 0xF7 and is then handled below as the start of a new message.
        if (!(b & 0x80) || b == 0xF7) {
            recordSysexByte(x, b);
            return;
        }
        object_post(&x->ob, "unterminated sysex");
        recordSysexByte(x, 0xF7);
        // Storing that 0xF7 may have hit the length limit and ended the recording.
        if (!x->recording)
            return;
    }
    if (b == 0xF0) {
        x->inSysex = 1;
        x->byteIndex = 0;
        recordSysexByte(x, b);
        return;
    }
    if (b & 0x80) {
        // A byteIndex of 1 is the normal rest state under running status, so a notice appears only
        // when data bytes are lost.
        if (x->byteIndex > 1 && x->byteIndex < x->expected)
            object_post(&x->ob, "truncated midi message");
        x->message[0] = b;
        x->message[1] = x->message[2] = x->message[3] = 0;
        x->byteIndex = 1;
        x->expected = b >= 0xF0 ? kSystemLength[b & 0x0F] : twoByteStatus(b) ? 2 : 3;
    } else {
        if (x->expected == 0 || x->byteIndex == 0)
            return;
        x->message[x->byteIndex++] = b;
    }
    if (x->byteIndex >= x->expected) {
        recordEvent(x, x->message);
        /* Running status: further data bytes form a new message of the same kind. */
        x->byteIndex = 1;
        x->message[1] = x->message[2] = x->message[3] = 0;
        // Running status holds for channel messages: 144 60 100 62 0 yields two events with status
        // 144. After a system message, an expected length of 0 makes recordByte ignore stray data
        // bytes.
        if (x->message[0] >= 0xF0)
            x->expected = 0;
    }
}

/* Playback */

int64_t scaled(int64_t delta, int64_t speed) { return delta * speed / 1024; }

// Valid only while currentIndex is below currentEnd, so not after advance has returned false.
SeqEvent *currentEvent(t_midiseq *x) { return &x->current->events[x->currentIndex]; }

/* Moves to the next event; false past the last. */
bool advance(t_midiseq *x)
{
    if (++x->currentIndex < x->currentEnd)
        return true;
    SeqBlock *next = x->current->next;
    if (!next)
        return false;
    x->current = next;
    x->currentIndex = 0;
    x->currentEnd = next->next ? SEQ_BLOCK_EVENTS : x->lastCount;
    return x->currentEnd > 0;
}

void outputByte(t_midiseq *x, long b)
{
    if (x->byteSink)
        x->byteSink(x, b);
    else
        outlet_int(x->byteOut, b);
}

void outputEvent(t_midiseq *x, const SeqEvent &e)
{
    const uint8_t *b = e.bytes;
    if (b[0] == SEQ_FILLER)
        return;
    // The flag carries an open system-exclusive message across events: without it, a continuation
    // starting with a data byte would be taken for a stray and dropped. Output stops at 0xF7,
    // which leaves out the zero padding.
    if (b[0] == 0xF0 || x->inSysex) {
        x->inSysex = 1;
        for (int i = 0; i < 4; ++i) {
            outputByte(x, b[i]);
            if (b[i] == 0xF7) {
                x->inSysex = 0;
                break;
            }
        }
        return;
    }
    if (b[0] < 0x80)
        return;
    outputByte(x, b[0]);
    if (b[0] < 0xF1) {
        outputByte(x, b[1]);
        if (!twoByteStatus(b[0]))
            outputByte(x, b[2]);
    } else if (b[0] == 0xF2 || b[0] == 0xF3 || b[0] == 0xF5) {
        outputByte(x, b[1]);
        if (b[0] == 0xF2)
            outputByte(x, b[2]);
    }
}

/* Sets the clock for the next event's delay, or leaves it to the ticks in sync mode. */
void scheduleNext(t_midiseq *x, int64_t delay)
{
    if (x->syncTime == 0) {
        clock_fdelay(x->clock, static_cast<double>(delay));
    } else if (x->syncTime > 0 && x->syncTime > clock_gettime() + static_cast<double>(delay)) {
        // Sync mode schedules an event only if it falls before syncTime, the limit seqTick last
        // set; a later one waits for another tick to reschedule it. At -1 no limit has been set
        // yet and nothing is scheduled.
        clock_fdelay(x->clock, static_cast<double>(delay < 0 ? 0 : delay));
    }
}

void seqFire(t_midiseq *x)
{
    if (!x->playing)
        return;
    outputEvent(x, *currentEvent(x));
    bool more = advance(x);
    // Events sharing the same time go out in one firing. playing is tested again after each output
    // because a byte sent downstream can lead back to a stop message.
    while (more && currentEvent(x)->delta == 0 && x->playing) {
        outputEvent(x, *currentEvent(x));
        more = advance(x);
    }
    if (!x->playing)
        return;
    if (!more) {
        // Cleared before the bang, so a start triggered by it is not cancelled on return.
        x->playing = 0;
        if (x->endOut)
            outlet_bang(x->endOut);
        return;
    }
    int64_t d = currentEvent(x)->delta;
    // elapsed adds the unscaled delta, because seqTick compares it with sequence time.
    x->elapsed += d;
    scheduleNext(x, scaled(d, x->speed));
}

void seqStart(t_midiseq *x, t_atom_long tempo)
{
    seqStop(x);
    // A negative tempo waits for ticks; zero and negative values both take normal speed as their
    // starting point.
    x->syncTime = tempo < 0 ? -1 : 0;
    if (tempo <= 0)
        tempo = 1024;
    // speed is a delay factor, the inverse of tempo: tempo 2048 gives 1048576 / 2048 = 512, and
    // scaled then turns 500 ms into 250.
    int64_t speed = static_cast<int64_t>(1024 * 1024) / tempo;
    x->speed = speed;
    if (x->count == 0)
        return;
    x->playing = 1;
    x->current = &x->first;
    x->currentIndex = 0;
    x->currentEnd = x->first.next ? SEQ_BLOCK_EVENTS : x->lastCount;
    x->elapsed = x->first.events[0].delta;
    x->tickCount = 0;
    if (x->syncTime == 0)
        clock_fdelay(x->clock, static_cast<double>(scaled(x->elapsed, x->speed)));
}

void seqTick(t_midiseq *x)
{
    if (!x->playing || x->syncTime == 0)
        return;
    int64_t now = nowMs();
    int64_t n = x->tickCount++;
    int64_t previous = x->lastTick;
    x->lastTick = now;
    if (n == 0)
        return;
    int64_t interval = now - previous;
    interval = interval < 2 ? 2 : interval > 1200 ? 1200 : interval;
    x->speed = 21333 / interval;
    // Sequence time due after n ticks at 48 per second. Whole groups of 48 are exactly 1000 ms, so
    // truncation stays within one group: n = 50 gives 1000 + 42666 / 1024 = 1041.
    int64_t expected = 1000 * (n / 48) + ((n % 48) * 21333) / 1024;
    int64_t delay = scaled(x->elapsed - expected, x->speed);
    // Playback may run 40 ms past this tick; scheduleNext and the test below leave later events
    // for a following tick.
    x->syncTime = static_cast<double>(now) + 40.0;
    if (static_cast<double>(now + delay) < x->syncTime)
        clock_fdelay(x->clock, static_cast<double>(delay < 0 ? 0 : delay));
}

} // namespace

namespace zov::midi {

void seqStop(t_midiseq *x)
{
    if (x->inSysex) {
        object_post(&x->ob, "incomplete sysex");
        // Recording and playback share inSysex. A recording gets its closing 0xF7 stored; playback
        // sends it out, so that the receiver is not left inside an open message.
        if (x->recording) {
            recordSysexByte(x, 0xF7);
        } else {
            // Cleared first, since the byte sent may lead back to seqStop, which would send a
            // second 0xF7.
            x->inSysex = 0;
            outputByte(x, 0xF7);
        }
        x->inSysex = 0;
    }
    x->playing = 0;
    x->recording = 0;
    if (x->clock)
        clock_unset(x->clock);
}

void seqClear(t_midiseq *x)
{
    // The playback position may point into a block freed here, so callers run seqStop first. The
    // first block is a member of the object and is just emptied.
    SeqBlock *b = x->first.next;
    while (b) {
        SeqBlock *next = b->next;
        delete b;
        b = next;
    }
    x->first.next = nullptr;
    x->last = &x->first;
    x->lastCount = 0;
    x->count = 0;
}

namespace {

bool appendOne(t_midiseq *x, uint16_t delta, const uint8_t bytes[4])
{
    if (x->count >= SEQ_MAX_EVENTS) {
        object_error(&x->ob, "sequence too long");
        return false;
    }
    // A block is added only when an event needs it, so the last block is empty only in an empty
    // sequence.
    if (x->lastCount == SEQ_BLOCK_EVENTS) {
        auto *b = new (std::nothrow) SeqBlock;
        if (!b) {
            object_error(&x->ob, "sequence too long");
            return false;
        }
        b->next = nullptr;
        x->last->next = b;
        x->last = b;
        x->lastCount = 0;
    }
    SeqEvent &e = x->last->events[x->lastCount++];
    e.delta = delta;
    for (int i = 0; i < 4; ++i)
        e.bytes[i] = bytes[i];
    ++x->count;
    return true;
}

} // namespace

bool seqAppend(t_midiseq *x, uint64_t delta, const uint8_t bytes[4])
{
    static const uint8_t filler[4] = {SEQ_FILLER, 0, 0, 0};
    // A gap of 70000 ms becomes a filler of 65535 and an event with 4465. If the limit is hit
    // midway, fillers already added remain.
    while (delta > SEQ_MAX_DELTA) {
        if (!appendOne(x, SEQ_MAX_DELTA, filler))
            return false;
        delta -= SEQ_MAX_DELTA;
    }
    return appendOne(x, static_cast<uint16_t>(delta), bytes);
}


/* Messages */

void seqInt(t_midiseq *x, t_atom_long n)
{
    if (x->recording)
        recordByte(x, n);
}

void seqFloat(t_midiseq *x, double f) { seqInt(x, truncated(f)); }

void seqRecord(t_midiseq *x)
{
    seqStop(x);
    seqClear(x);
    x->recording = 1;
    x->lastRecorded = clock_gettime();
    x->byteIndex = 0;
    x->expected = 0;
}

void seqAppendMessage(t_midiseq *x)
{
    // Existing events stay; the first new event's delta counts from this message rather than from
    // the last stored event.
    seqStop(x);
    x->recording = 1;
    x->lastRecorded = clock_gettime();
    x->byteIndex = 0;
    x->expected = 0;
}

void seqStartMessage(t_midiseq *x, t_symbol *, long argc, t_atom *argv)
{
    t_atom_long tempo = 0;
    if (argc > 0 && argv)
        tempo = argv[0].a_type == ATOM_FLOAT ? truncated(atom_getfloat(argv)) : atom_getlong(argv);
    seqStart(x, tempo);
}

void seqBang(t_midiseq *x) { seqStart(x, 1024); }

void seqDelay(t_midiseq *x, t_atom_long d)
{
    if (x->count == 0) {
        object_warn(&x->ob, "empty");
        return;
    }
    if (d >= SEQ_MAX_DELTA) {
        object_error(&x->ob, "delay limited to 65535");
        d = SEQ_MAX_DELTA;
    }
    // seqStart reads this delta as the wait before playback begins, so the change applies from the
    // next start.
    x->first.events[0].delta = static_cast<uint16_t>(d < 0 ? 0 : d);
}

void seqHook(t_midiseq *x, double f)
{
    for (SeqBlock *b = &x->first; b; b = b->next) {
        long n = b->next ? SEQ_BLOCK_EVENTS : x->lastCount;
        for (long i = 0; i < n; ++i) {
            double product = static_cast<double>(b->events[i].delta) * f;
            // Each delta is truncated on its own and keeps its low 16 bits: 3 times 0.5 is stored
            // as 1, and 40000 times 2 as 14464.
            b->events[i].delta = static_cast<uint16_t>(static_cast<uint64_t>(truncated(product)) & 0xFFFF);
        }
    }
}

void seqPrint(t_midiseq *x)
{
    if (x->count == 0) {
        post("no sequence");
        return;
    }
    post("midiseq:");
    bool open = false;
    // Printing covers the first block, at most 16 events; a trailing "..." shows that more follow.
    long n = x->first.next ? SEQ_BLOCK_EVENTS : x->lastCount;
    for (long i = 0; i < n; ++i) {
        const SeqEvent &e = x->first.events[i];
        const uint8_t *b = e.bytes;
        char line[96];
        if (b[0] == SEQ_FILLER) {
            std::snprintf(line, sizeof line, "(%ld)-> ", static_cast<long>(e.delta));
        } else if (b[0] == 0xF0 || open) {
            int used = std::snprintf(line, sizeof line, b[0] == 0xF0 ? "(%ld) " : "(%ld)-> ", static_cast<long>(e.delta));
            open = true;
            for (int k = 0; k < 4; ++k) {
                used += std::snprintf(line + used, sizeof line - static_cast<size_t>(used), k ? " %d" : "%d", b[k]);
                if (b[k] == 0xF7) {
                    open = false;
                    break;
                }
            }
        } else if (twoByteStatus(b[0])) {
            std::snprintf(line, sizeof line, "(%ld) %d %d", static_cast<long>(e.delta), b[0], b[1]);
        } else {
            std::snprintf(line, sizeof line, "(%ld) %d %d %d", static_cast<long>(e.delta), b[0], b[1], b[2]);
        }
        post("%s", line);
    }
    if (x->first.next)
        post("...");
}

void seqRead(t_midiseq *x, t_symbol *s, long argc, t_atom *argv)
{
    defer(x, zov::asMethod(&midiseq_doread), s, zov::objects::shortCount(argc), argv);
}

void seqWrite(t_midiseq *x, t_symbol *s, long argc, t_atom *argv)
{
    defer(x, zov::asMethod(&midiseq_dowrite), s, zov::objects::shortCount(argc), argv);
}

void seqDump(t_midiseq *x) { defer(x, zov::asMethod(&midiseq_dodump), gensym("dump"), 0, nullptr); }

void seqAssistOf(t_midiseq *, void *, long m, long a, char *s)
{
    using zov::objects::assistText;
    if (m == zov::objects::ASSIST_INLET)
        assistText(s, " MIDI Data In, Many Other Messages");
    else
        assistText(s, a == 0 ? " MIDI Data Out When Playing" : " bang When Sequence Done");
}

void seqRelease(t_midiseq *x)
{
    // Stopping first unsets the clock, so it cannot fire into blocks that seqClear frees.
    seqStop(x);
    seqClear(x);
    if (x->clock)
        clock_free(x->clock);
    x->clock = nullptr;
}

void seqInit(t_midiseq *x)
{
    x->clock = clock_new(x, zov::asMethod(&seqFire));
    x->first.next = nullptr;
    // appendOne writes through last, so it must point at the embedded block even while the
    // sequence is empty.
    x->last = &x->first;
    x->lastCount = 0;
    x->count = 0;
    x->speed = 1024;
    x->fileName = nullptr;
    x->byteSink = nullptr;
}

} // namespace zov::midi

namespace {


void seqSetup()
{
    using zov::asMethod;
    c_new(gensym("seq"), asMethod(&seqRelease), sizeof(t_midiseq), 0, 0);
    c_addmess(asMethod(&seqInt), gensym("int"), ATOM_LONG, 0);
    c_addmess(asMethod(&seqFloat), gensym("float"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&seqRecord), gensym("record"), 0);
    c_addmess(asMethod(&seqAppendMessage), gensym("append"), 0);
    c_addmess(asMethod(&seqStartMessage), gensym("start"), ATOM_VARLIST, 0);
    c_addmess(asMethod(&seqBang), gensym("bang"), 0);
    c_addmess(asMethod(&seqStop), gensym("stop"), 0);
    c_addmess(asMethod(&seqTick), gensym("tick"), 0);
    c_addmess(asMethod(&seqDelay), gensym("delay"), ATOM_LONG, 0);
    c_addmess(asMethod(&seqHook), gensym("hook"), ATOM_FLOAT, 0);
    c_addmess(asMethod(&seqPrint), gensym("print"), 0);
    c_addmess(asMethod(&seqRead), gensym("read"), ATOM_VARLIST, 0);
    c_addmess(asMethod(&seqWrite), gensym("write"), ATOM_VARLIST, 0);
    c_addmess(asMethod(&seqDump), gensym("dump"), 0);
    c_addmess(asMethod(&seqAssistOf), gensym("assist"), ATOM_NOTCALLABLE, 0);
}

} // namespace

extern "C" void *midiseq_new(t_symbol *, long argc, t_atom *argv)
{
    auto *x = static_cast<t_midiseq *>(box_obj_new(&g_seqClass, zov::asMethod(&seqSetup)));
    if (!x)
        return nullptr;
    // Outlets are created right to left, which puts the byte outlet on the left.
    x->endOut = bangout(x);
    x->byteOut = intout(x);
    seqInit(x);
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym && *argv[0].a_w.w_sym->s_name) {
        x->fileName = argv[0].a_w.w_sym;
        // Called directly instead of deferred; the symbol "new" makes midiseq_doread return
        // without opening a dialog when the file is not found.
        midiseq_doread(x, gensym("new"), 1, argv);
    }
    return x;
}
