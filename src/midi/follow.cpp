/* "follow", the score follower: a seq whose recorded note-ons are a score, with a cursor that
   the pitches a performer plays move on. The sequence's played bytes go to the object's own
   parser (instead of an outlet), which sends their pitches from the right outlet.

   Stepping stops at the end of the score after one "still end of score", whatever n asks;
   p ± 12 is computed in 64 bits and a recorded pitch is p & 127. */
#include <algorithm>
#include <cstring>

#include "kernel/classicclass.h"
#include "kernel/console.h"
#include "kernel/symbols.h"
#include "messaging/classicports.h"
#include "midi/midiseq.h"
#include "object/atomaccessors.h"
#include "object/objects.h"
#include "objects/objectkit.h"
#include "time/clocks.h"

using namespace zov::midi;

namespace {

// Sizes both the stored list and the working lists in followInt, which are copied over each other
// whole.
enum { RECENT_SLOTS = 16 };

// A score note the cursor skipped, kept so that its late arrival can be recognised. The time is
// score time, not clock time.
struct RecentNote {
    int64_t time;
    int16_t pitch; /* 0: empty */
};

// The sequence must stay the first member: followSink casts its pointer back to t_follow, and the
// seq handlers registered for this class receive the object itself.
struct t_follow {
    t_midiseq seq;
    char following;
    // Zero-based number of the note-on under the cursor, the next one expected; past the last note
    // it equals the number of notes.
    long noteIndex;
    // Sum of the event deltas up to the cursor.
    double scoreTime;
    double lastMatch;
    double restartTime;
    // How many notes one search may skip before the window begins to limit it.
    int16_t tolerance;
    int16_t window;
    char octave;
    RecentNote recent[RECENT_SLOTS];
    // 0 ignores data bytes, 1 waits for a pitch, 2 waits for the velocity.
    long parserState;
    long lastPitch;
    t_outlet *indexOut;
    t_outlet *pitchOut;
};

t_class *g_followClass = nullptr;

/* The cursor: a position in the blocks. */
struct Cursor {
    SeqBlock *block;
    long index; /* -1: before the first event */
};

// Only the last block can be partly filled; lastCount tells how far.
long blockCount(const t_midiseq *x, const SeqBlock *b) { return b->next ? SEQ_BLOCK_EVENTS : x->lastCount; }

// The mask drops the channel, so 0x93 counts as well as 0x90. A velocity of 0 means note-off in
// MIDI and is rejected.
bool noteOn(const SeqEvent &e) { return (e.bytes[0] & 0xF0) == 0x90 && e.bytes[2] != 0; }

// The cursor is the sequence's own position, not a separate one, so followStart calls seqStop
// before placing it.
Cursor cursorOf(t_follow *x) { return {x->seq.current, x->seq.currentIndex}; }

void setCursor(t_follow *x, Cursor c)
{
    x->seq.current = c.block;
    x->seq.currentIndex = c.index;
}

bool atEnd(t_follow *x)
{
    // Index -1 does not count as the end, so currentNote may only be used after a step has reached
    // an event.
    Cursor c = cursorOf(x);
    return !c.block || c.index >= blockCount(&x->seq, c.block);
}

const SeqEvent *currentNote(t_follow *x) { return atEnd(x) ? nullptr : &x->seq.current->events[x->seq.currentIndex]; }

/* Moves to the next event; false at the end (the cursor then sits past the last event). */
bool nextEvent(t_follow *x)
{
    Cursor c = cursorOf(x);
    // Crosses into the next block when there is one. In a last block of 3 events the index goes
    // from 2 to 3 and stays in that block, which is what atEnd looks for.
    if (++c.index >= blockCount(&x->seq, c.block) && c.block->next) {
        c.block = c.block->next;
        c.index = 0;
    }
    setCursor(x, c);
    return c.index < blockCount(&x->seq, c.block);
}

/* Moves to the next note-on, adding the deltas passed to the score time; false at the end. */
bool toNextNote(t_follow *x)
{
    while (nextEvent(x)) {
        const SeqEvent &e = *currentNote(x);
        // Deltas of events that are not notes count too; otherwise the score time would fall
        // behind.
        x->scoreTime += e.delta;
        if (noteOn(e))
            return true;
    }
    return false;
}

void followFwd(t_follow *x)
{
    if (atEnd(x)) {
        post("still end of score");
        return;
    }
    // Counts even when no further note follows: stepping off note 3 of a four-note score leaves 4.
    ++x->noteIndex;
    toNextNote(x);
}

void clearRecent(t_follow *x) { std::memset(x->recent, 0, sizeof x->recent); }

bool samePitch(t_follow *x, int64_t written, int64_t played)
{
    return written == played || (x->octave && (written == played + 12 || written == played - 12));
}

// Puts the cursor on the first note and then skips n more, so n = 3 reports index 3 if the score
// is long enough. Zero or a negative n skips none.
void followStart(t_follow *x, t_atom_long n)
{
    seqStop(&x->seq);
    clearRecent(x);
    x->following = 1;
    x->seq.current = &x->seq.first;
    // Before the first event, so that nextEvent lands on event 0 and its delta is added.
    x->seq.currentIndex = -1;
    x->noteIndex = -1;
    x->scoreTime = 0;
    x->lastMatch = 0;
    if (x->seq.count == 0) {
        x->seq.currentIndex = 0;
    } else {
        /* The first step reaches the first note-on, counting the first event's delta. */
        ++x->noteIndex;
        toNextNote(x);
    }
    x->restartTime = clock_gettime();
    for (t_atom_long i = 0; i < n; ++i) {
        if (atEnd(x)) {
            post("still end of score");
            break;
        }
        followFwd(x);
    }
    outlet_int(x->indexOut, x->noteIndex);
}

// Looks for the played pitch first among recently skipped notes, then forward from the cursor.
// Only a forward match moves the cursor and reports indices.
void followInt(t_follow *x, t_atom_long p)
{
    if (x->seq.recording) {
        // While recording, the pitch is stored as a complete note-on on the first channel with
        // velocity 60, and no following takes place.
        seqInt(&x->seq, 0x90);
        seqInt(&x->seq, p & 127);
        seqInt(&x->seq, 60);
        return;
    }
    if (!x->following)
        return;
    for (RecentNote &r : x->recent) {
        if (!r.pitch)
            continue;
        // Age is measured against the last match: with a window of 150 and a match at 1000, a note
        // at 850 expires and one at 851 stays.
        if (x->lastMatch - static_cast<double>(r.time) >= x->window) {
            r.pitch = 0;
            continue;
        }
        if (samePitch(x, r.pitch, p)) {
            // Emptying the slot lets a skipped note absorb one late arrival only; a repeat of the
            // pitch goes on to the forward search.
            r.pitch = 0;
            return;
        }
    }
    // The search moves the real cursor, so its state is saved to be put back if nothing matches.
    Cursor saved = cursorOf(x);
    long savedIndex = x->noteIndex;
    double savedTime = x->scoreTime;
    RecentNote passed[RECENT_SLOTS];
    long passedCount = 0;
    long misses = 0;
    double limit = -1;
    bool matched = false;
    while (!atEnd(x)) {
        const SeqEvent &e = *currentNote(x);
        if (!noteOn(e))
            bug("follow_check");
        if (limit >= 0 && x->scoreTime > limit)
            break;
        if (samePitch(x, e.bytes[1], p)) {
            matched = true;
            break;
        }
        // When full, the oldest skipped note gives way to the newest.
        if (passedCount == RECENT_SLOTS) {
            std::memmove(passed, passed + 1, sizeof passed[0] * (RECENT_SLOTS - 1));
            --passedCount;
        }
        passed[passedCount++] = {static_cast<int64_t>(x->scoreTime), e.bytes[1]};
        // With tolerance 2 and window 150, misses at 0, 100 and 200 set the limit to 350 on the
        // third. A note at 350 is still tried, one at 351 ends the search.
        if (++misses > x->tolerance && limit < 0)
            limit = x->scoreTime + x->window;
        x->noteIndex++;
        if (!toNextNote(x))
            break;
    }
    if (!matched) {
        setCursor(x, saved);
        x->noteIndex = savedIndex;
        x->scoreTime = savedTime;
        return;
    }
    // Taken before followFwd, which moves the score time on to the following note.
    x->lastMatch = x->scoreTime;
    RecentNote rebuilt[RECENT_SLOTS] = {};
    long n = 0;
    // Notes skipped by this search take slots first; older ones fill what is left.
    for (long i = 0; i < passedCount && n < RECENT_SLOTS; ++i)
        rebuilt[n++] = passed[i];
    for (const RecentNote &r : x->recent)
        if (r.pitch && n < RECENT_SLOTS)
            rebuilt[n++] = r;
    std::memcpy(x->recent, rebuilt, sizeof rebuilt);
    // Leaves the matched note behind, so the next pitch is compared with the one after it.
    followFwd(x);
    x->restartTime = clock_gettime();
    // Reports every index passed, not just the last: from index 4, a match on note 6 moves the
    // cursor to 7 and sends 5, 6 and 7.
    for (long i = savedIndex + 1; i <= x->noteIndex; ++i)
        outlet_int(x->indexOut, i);
}

void followFloat(t_follow *x, double f) { followInt(x, zov::objects::truncated(f)); }

// Plays the note under the cursor itself and steps on, without waiting for the performer.
void followNext(t_follow *x)
{
    clearRecent(x);
    if (!x->following) {
        object_error(&x->seq.ob, "next: need to turn on follow");
        return;
    }
    if (atEnd(x)) {
        post("end of score");
    } else {
        const SeqEvent &e = *currentNote(x);
        if (!noteOn(e))
            object_bug(&x->seq.ob, "follow_next");
        // The third byte completes the note in followIn1, so its pitch leaves the right outlet
        // before the index leaves the left.
        for (int i = 0; i < 3; ++i)
            x->seq.byteSink(&x->seq, e.bytes[i]);
        followFwd(x);
    }
    x->restartTime = clock_gettime();
    x->lastMatch = 0;
    outlet_int(x->indexOut, x->noteIndex);
}

/* The parser of the bytes the sequence plays. */
void followIn1(t_follow *x, t_atom_long b)
{
    if (b & 0x80) {
        x->parserState = (b & 0xF0) == 0x90 ? 1 : 0;
    } else if (x->parserState == 1) {
        x->lastPitch = b;
        x->parserState = 2;
    } else if (x->parserState == 2) {
        outlet_int(x->pitchOut, x->lastPitch & 127);
        // Back to waiting for a pitch, which handles running status: 0x90 60 64 62 64 sends 60 and
        // then 62.
        x->parserState = 1;
    }
}

void followSink(t_midiseq *x, long b) { followIn1(reinterpret_cast<t_follow *>(x), b); }

void followAssist(t_follow *, void *, long m, long a, char *s)
{
    using zov::objects::assistText;
    if (m == zov::objects::ASSIST_INLET)
        assistText(s, " MIDI Pitch Input, Many Other Messages");
    else
        assistText(s, a == 0 ? " Number of Note In Score" : " MIDI Pitch Output");
}

void followFree(t_follow *x) { seqRelease(&x->seq); }

void followStopMessage(t_follow *x) { seqStop(&x->seq); }

} // namespace

extern "C" void *follow_new(t_symbol *, long argc, t_atom *argv)
{
    if (!g_followClass)
        return nullptr;
    auto *x = static_cast<t_follow *>(object_alloc(g_followClass));
    if (!x)
        return nullptr;
    // Outlets are created from right to left, so the pitch outlet, made first, is the rightmost.
    x->pitchOut = intout(x);
    x->indexOut = intout(x);
    seqInit(&x->seq);
    x->seq.byteSink = &followSink;
    x->tolerance = 2;
    x->window = 150;
    long i = 0;
    // Arguments go by position after an optional leading "-o": file name, tolerance, window. One
    // of the wrong type is reported but still uses up its place.
    if (i < argc && argv[i].a_type == ATOM_SYMBOL && argv[i].a_w.w_sym == gensym("-o")) {
        x->octave = 1;
        ++i;
    }
    if (i < argc) {
        if (argv[i].a_type == ATOM_SYMBOL) {
            x->seq.fileName = argv[i].a_w.w_sym;
            midiseq_doread(&x->seq, gensym("new"), 1, argv + i);
            if (x->seq.count == 0)
                object_error(&x->seq.ob, "couldn't read %s", argv[i].a_w.w_sym->s_name);
        } else {
            object_error(&x->seq.ob, "bad filename");
        }
        ++i;
    }
    if (i < argc) {
        // Clamped before narrowing to 16 bits, so that -5 gives 0 and 40000 gives 32767 rather
        // than wrapping.
        if (argv[i].a_type == ATOM_LONG)
            x->tolerance = static_cast<int16_t>(argv[i].a_w.w_long < 0 ? 0 : std::min<t_atom_long>(argv[i].a_w.w_long, 32767));
        else
            object_error(&x->seq.ob, "third arg needs an integer");
        ++i;
    }
    if (i < argc) {
        if (argv[i].a_type == ATOM_LONG)
            x->window = static_cast<int16_t>(std::max<t_atom_long>(-32768, std::min<t_atom_long>(argv[i].a_w.w_long, 32767)));
        else
            object_error(&x->seq.ob, "fourth arg needs an integer");
    }
    return x;
}

extern "C" void follow_initclass(void)
{
    using zov::asMethod;
    t_class *c = class_new("follow", asMethod(&follow_new), asMethod(&followFree), sizeof(t_follow), nullptr, ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&followInt), "int", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&followFloat), "float", ATOM_FLOAT, 0);
    class_addmethod(c, asMethod(&followStart), "follow", ATOM_LONG_OPT, 0);
    class_addmethod(c, asMethod(&followNext), "next", 0);
    class_addmethod(c, asMethod(&followIn1), "in1", ATOM_LONG, 0);
    // The seq handlers take a t_midiseq and work unchanged on this object because the sequence is
    // its first member.
    class_addmethod(c, asMethod(&seqStartMessage), "start", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&seqDelay), "delay", ATOM_LONG, 0);
    class_addmethod(c, asMethod(&followStopMessage), "stop", 0);
    class_addmethod(c, asMethod(&seqRecord), "record", 0);
    class_addmethod(c, asMethod(&seqAppendMessage), "append", 0);
    class_addmethod(c, asMethod(&seqBang), "bang", 0);
    class_addmethod(c, asMethod(&seqRead), "read", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&seqWrite), "write", ATOM_VARLIST, 0);
    class_addmethod(c, asMethod(&seqDump), "dump", 0);
    class_addmethod(c, asMethod(&seqPrint), "print", 0);
    class_addmethod(c, asMethod(&followAssist), "assist", ATOM_NOTCALLABLE, 0);
    // Set last; until then follow_new answers null.
    g_followClass = zov::objects::registerBoxClass(c);
}
