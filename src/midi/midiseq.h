/* The "seq" object's record and what its files share: events in blocks of 16, appended with
   fillers for long gaps, walked in order; the Standard MIDI File and text readers and writers
   (midiseqfiles.cpp) work on the same list. */
#ifndef ZOV_MIDI_MIDISEQ_H
#define ZOV_MIDI_MIDISEQ_H

#include <cstdint>

#include "kernel/types.h"
#include "messaging/outlets.h"
#include "object/classes.h"
#include "time/clocks.h"

namespace zov::midi {

/* One stored event: a delta in milliseconds and four message bytes. A first byte of 0xFE marks
   a filler that only carries time. */
struct SeqEvent {
    uint16_t delta;
    uint8_t bytes[4];
};

enum : long {
    SEQ_BLOCK_EVENTS = 16,
    SEQ_MAX_EVENTS = 4194304, /* about 25 MB; reading, text reading and recording stop there */
    SEQ_MAX_DELTA = 65535,
    SEQ_FILLER = 0xFE
};

struct SeqBlock {
    SeqEvent events[SEQ_BLOCK_EVENTS];
    SeqBlock *next;
};

} // namespace zov::midi

struct t_midiseq {
    t_object ob;
    zov::midi::SeqBlock first;  /* part of the object; further blocks are allocated */
    long lastCount;             /* events in the last block; every other block is full */
    t_outlet *byteOut;
    t_outlet *endOut;
    zov::midi::SeqBlock *current; /* playback position: block, its end, the event */
    long currentEnd;
    long currentIndex;
    int64_t elapsed;            /* sequence time played (sum of deltas) */
    int64_t tickCount;
    int64_t lastTick;           /* ms */
    double syncTime;            /* 0 internal clock, -1 waiting for ticks, else schedule limit */
    int64_t speed;              /* 1024 = normal */
    t_clock *clock;
    uint8_t message[4];         /* being recorded */
    double lastRecorded;        /* ms */
    t_symbol *fileName;
    char playing, recording, inSysex;
    long byteIndex, expected;
    /* Beyond the classic fields: the last block and the event count, so that appending is
       constant time and the length limit is checked without a walk. */
    zov::midi::SeqBlock *last;
    long count;
    /* Where played bytes go instead of the byte outlet (follow parses its own). */
    void (*byteSink)(t_midiseq *x, long byte);
};

namespace zov::midi {

/* Stops playing and recording, closing an open system-exclusive message. */
void seqStop(t_midiseq *x);
/* Frees every block but the first and empties the sequence. */
void seqClear(t_midiseq *x);
/* Appends an event after a gap of delta ms (fillers first while it is above 65535). False,
   after the object post "sequence too long", when the limit is reached. */
bool seqAppend(t_midiseq *x, uint64_t delta, const uint8_t bytes[4]);

/* The rest of a new sequence's record: empty, normal speed, its playback clock. */
void seqInit(t_midiseq *x);
/* What freeing a sequence does: stop, clear, free the playback clock. */
void seqRelease(t_midiseq *x);

/* The messages, shared with follow. */
void seqInt(t_midiseq *x, t_atom_long n);
void seqFloat(t_midiseq *x, double f);
void seqRecord(t_midiseq *x);
void seqAppendMessage(t_midiseq *x);
void seqStartMessage(t_midiseq *x, t_symbol *s, long argc, t_atom *argv);
void seqBang(t_midiseq *x);
void seqDelay(t_midiseq *x, t_atom_long d);
void seqHook(t_midiseq *x, double f);
void seqPrint(t_midiseq *x);
void seqRead(t_midiseq *x, t_symbol *s, long argc, t_atom *argv);
void seqWrite(t_midiseq *x, t_symbol *s, long argc, t_atom *argv);
void seqDump(t_midiseq *x);

/* Visits every event in order. */
template <typename F>
void seqEach(const t_midiseq *x, F &&f)
{
    for (const SeqBlock *b = &x->first; b; b = b->next) {
        long n = b->next ? SEQ_BLOCK_EVENTS : x->lastCount;
        for (long i = 0; i < n; ++i)
            f(b->events[i]);
    }
}

/* Whether a status opens a two-byte channel message (program change, channel pressure). */
inline bool twoByteStatus(unsigned s) { return s >= 0xC0 && s <= 0xDF; }

} // namespace zov::midi

extern "C" {
/* Standard MIDI Files and the header-less track ('Midi', 'n8n9'); the text form ('TEXT'). */
void midiseq_readfrom(t_midiseq *x, const char *name, short path);
void midiseq_writeto(t_midiseq *x, const char *name, short path);
void midiseq_readascii(t_midiseq *x, const char *name, short path);
void midiseq_writeascii(t_midiseq *x, const char *name, short path);
/* The deferred bodies of "read", "write" and "dump". */
void midiseq_doread(t_midiseq *x, t_symbol *s, long argc, t_atom *argv);
void midiseq_dowrite(t_midiseq *x, t_symbol *s, long argc, t_atom *argv);
void midiseq_dodump(t_midiseq *x, t_symbol *s, long argc, t_atom *argv);
void *midiseq_new(t_symbol *s, long argc, t_atom *argv);
/* "follow", the score follower built on the sequence. */
void follow_initclass(void);
void *follow_new(t_symbol *s, long argc, t_atom *argv);
}

#endif
