/* seq's files: Standard MIDI Files (format 0) and their header-less track, the text form of
   one message per event, and "dump".

   Reading takes outside bytes: events are read to the end of the first "MTrk" chunk, its
   length cut to the file; chunks before it are skipped by their length. A variable-length
   number longer than four bytes, a data byte before any status or a division of 0 end reading
   as a bad file (the division before the sequence is cleared). SMPTE divisions are timed by
   frames (29 means 29.97) and then tempo events do not apply; a tempo event shorter than three
   bytes or giving 0 ticks per second is ignored. Times convert exactly in 64-bit arithmetic,
   each event carrying the remainder to the next.

   Writing gives every event, system-exclusive ones included, its tick delta; events with a
   status of 0xF1-0xFF (and data-byte events outside a system-exclusive message) have no event
   form in the file and are left out, their delta carried forward; a gap over 2^28 - 1 ticks is
   written as empty text events, which the reader keeps as fillers.

   A system-exclusive packet that ends without 0xF7 is continued by the next 0xF7 packet in a
   new event; the last event of the first packet keeps zero bytes in its unused room. */
#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstring>
#include <string>
#include <vector>

#include "files/fileoperations.h"
#include "files/filedialogs.h"
#include "files/filehandle.h"
#include "files/messagebufferfiles.h"
#include "files/pathnames.h"
#include "files/searchpath.h"
#include "files/uistandins.h"
#include "kernel/appservices.h"
#include "kernel/console.h"
#include "kernel/messagebuffer.h"
#include "kernel/symbols.h"
#include "midi/midiseq.h"
#include "object/atomaccessors.h"
#include "object/objects.h"

using namespace zov::midi;

namespace {

// The first character ends up in the top byte: "Midi" becomes 0x4D696469. The array type admits
// four-letter literals only, and the uint8_t casts stop a negative char from spreading into the
// higher bytes.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
           uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kMidiType = fourcc("Midi");
constexpr uint32_t kTrackType = fourcc("n8n9");
constexpr uint32_t kTextType = fourcc("TEXT");
constexpr uint64_t kMaxVlq = (1u << 28) - 1;

/* Reads a file through a 64 KB buffer, with a limit that the track length sets. */
class ByteReader {
public:
    // The reader borrows the handle; whoever opened the file closes it.
    explicit ByteReader(t_filehandle fh) : fh_(fh) {}

    bool byte(uint8_t *b)
    {
        // Tested before the buffer, so the end of the track chunk looks to callers like the end of
        // the file.
        if (remaining_ == 0)
            return false;
        if (pos_ == end_ && !fill())
            return false;
        *b = buffer_[pos_++];
        --remaining_;
        return true;
    }

    bool bytes(uint8_t *dst, size_t n)
    {
        for (size_t i = 0; i < n; ++i)
            if (!byte(dst + i))
                return false;
        return true;
    }

    /* Skips n bytes; false when the end came first. */
    bool skip(uint64_t n)
    {
        while (n > 0) {
            if (remaining_ == 0)
                return false;
            if (pos_ == end_ && !fill())
                return false;
            // Takes the least of what is asked for, what is buffered and what the limit allows, so
            // neither unsigned counter can wrap below zero and pos_ cannot pass end_.
            uint64_t take = std::min<uint64_t>(n, std::min<uint64_t>(end_ - pos_, remaining_));
            pos_ += take;
            remaining_ -= take;
            n -= take;
        }
        return true;
    }

    /* A big-endian number of n bytes. */
    bool number(int n, uint32_t *out)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            uint8_t b;
            if (!byte(&b))
                return false;
            v = (v << 8) | b;
        }
        *out = v;
        return true;
    }

    /* A variable-length number: 0 read, 1 at the end, 2 longer than four bytes. */
    int vlq(uint64_t *out)
    {
        uint64_t v = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(&b))
                return 1;
            // Each byte adds seven bits and a clear top bit ends the number: 0x81 0x48 gives 1 *
            // 128 + 72 = 200.
            v = (v << 7) | (b & 0x7F);
            if (!(b & 0x80)) {
                *out = v;
                return 0;
            }
        }
        return 2;
    }

    // Counts bytes still to be delivered, buffered or not, so it is set directly after the chunk's
    // length has been read.
    void limit(uint64_t n) { remaining_ = n; }

private:
    bool fill()
    {
        // count goes in as the room and comes back as the bytes read. An error that still
        // delivered bytes is treated as a short read.
        t_ptr_uint count = sizeof buffer_;
        if (sysfile_read(fh_, &count, buffer_) != 0 && count == 0)
            return false;
        pos_ = 0;
        end_ = count;
        return count > 0;
    }

    t_filehandle fh_;
    uint8_t buffer_[65536];
    size_t pos_ = 0, end_ = 0;
    // Without a call to limit, as for a header-less track or a dump, reading runs to the end of
    // the file.
    uint64_t remaining_ = UINT64_MAX;
};

/* Ticks to milliseconds with the remainder carried: ticks per second as num / den. */
struct TickClock {
    // num must not be 0, since ms divides by it; readMidi rejects a zero rate and the tempo code
    // ignores one.
    uint64_t num, den;
    uint64_t carry = 0;

    uint64_t ms(uint64_t ticks)
    {
        /* ticks < 2^28, den <= 100: no overflow. */
        unsigned __int128 total = static_cast<unsigned __int128>(ticks) * 1000u * den + carry;
        // At 192 ticks per second one tick is 1000 / 192 = 5 ms with 40 carried; the next gives
        // 1040 / 192 = 5 with 80 carried, so 192 single ticks add up to exactly 1000 ms.
        carry = static_cast<uint64_t>(total % num);
        return static_cast<uint64_t>(total / num);
    }
};

const char *baseName(const char *name)
{
    const char *slash = std::strrchr(name, '/');
    return slash ? slash + 1 : name;
}

/* Reads the track events; false when the file turned out bad (already reported). */
bool readTrack(t_midiseq *x, ByteReader &in, TickClock &clock, uint64_t division, bool smpte, const char *name)
{
    int status = -1;
    x->inSysex = 0;
    static const uint8_t closing[4] = {0xF7, 0, 0, 0};
    for (;;) {
        uint64_t ticks;
        int r = in.vlq(&ticks);
        // The end of the input here counts as a normal end, even in the middle of the number;
        // events already appended stay.
        if (r == 1)
            return true;
        if (r == 2) {
            object_error(&x->ob, "%s: bad midi file", name);
            return false;
        }
        // Converted once per event, ahead of any tempo change in the same event, so the time
        // before a tempo event runs at the old tempo.
        uint64_t delta = clock.ms(ticks);
        uint8_t c;
        if (!in.byte(&c))
            return true;
        // A message left open by an earlier packet is closed with a zero-delta event before
        // anything other than a continuation packet; the new event keeps its own delta.
        if (x->inSysex && c != 0xF7) {
            x->inSysex = 0;
            if (!seqAppend(x, 0, closing))
                return false;
        }
        if (c < 0xF0) {
            uint8_t ev[4] = {0, 0, 0, 0};
            if (c & 0x80) {
                status = c;
                if (!in.byte(&ev[1]))
                    return true;
            } else if (status < 0) {
                object_error(&x->ob, "%s: bad midi file", name);
                return false;
            } else {
                // Running status: after 0x90 0x3C 0x64, a delta followed by 0x3C 0x00 is stored as
                // 0x90 0x3C 0x00, so c is already the first data byte.
                ev[1] = c;
            }
            ev[0] = static_cast<uint8_t>(status);
            if (!twoByteStatus(ev[0]) && !in.byte(&ev[2]))
                return true;
            if (!seqAppend(x, delta, ev))
                return false;
        } else if (c == 0xF0 || c == 0xF7) {
            uint64_t length;
            if (in.vlq(&length) != 0) {
                object_error(&x->ob, "%s: bad midi file", name);
                return false;
            }
            uint8_t ev[4] = {0, 0, 0, 0};
            int used = 0;
            bool firstEvent = true;
            auto flush = [&]() {
                // The packet's delta belongs to its first stored event; later pieces follow with
                // 0.
                bool ok = seqAppend(x, firstEvent ? delta : 0, ev);
                firstEvent = false;
                std::memset(ev, 0, sizeof ev);
                used = 0;
                return ok;
            };
            if (c == 0xF0) {
                // The file's length does not count the 0xF0, so it is added to the stored bytes
                // here. A 0xF7 packet stores just its own data.
                ev[used++] = 0xF0;
                x->inSysex = 1;
            }
            for (uint64_t i = 0; i < length; ++i) {
                uint8_t b;
                bool got = in.byte(&b);
                // A missing byte or a status byte inside the data is bad; 0xF7 is accepted solely
                // as the last byte. The message is then closed with 0xF7, its events stay in the
                // sequence and track reading ends.
                bool bad = !got || ((b & 0x80) && !(b == 0xF7 && i + 1 == length));
                if (bad) {
                    if (used == 4 && !flush())
                        return false;
                    ev[used++] = 0xF7;
                    flush();
                    x->inSysex = 0;
                    return false;
                }
                // Flushing waits until a fifth byte needs the room, so data that fills an event
                // exactly is not followed by an empty one. F0 with 1 2 3 4 F7 gives F0 1 2 3 and 4
                // F7 0 0.
                if (used == 4 && !flush())
                    return false;
                ev[used++] = b;
                // A 0xF7 packet outside an open message opens one if its first byte is not 0xF7,
                // so that a later event closes it.
                if (b == 0xF7)
                    x->inSysex = 0;
                else if (c == 0xF7 && !x->inSysex && i == 0)
                    x->inSysex = 1;
            }
            if (used > 0 && !flush())
                return false;
            // A 0xF7 packet of length 0 stored nothing, so a filler keeps its delta.
            if (firstEvent && !seqAppend(x, delta, (const uint8_t[4]){SEQ_FILLER, 0, 0, 0}))
                return false;
        } else {
            // The remaining first bytes are read as meta events: a type, a length, then data.
            // Reading does not stop at an end-of-track event but goes on to the chunk limit or the
            // end of the file.
            uint8_t type;
            uint64_t length;
            if (!in.byte(&type))
                return true;
            int lr = in.vlq(&length);
            if (lr == 2) {
                object_error(&x->ob, "%s: bad midi file", name);
                return false;
            }
            if (lr == 1)
                return true;
            if (type == 0x51 && length >= 3 && !smpte) {
                uint8_t t[3];
                if (!in.bytes(t, 3))
                    return true;
                uint64_t tempo = (uint64_t(t[0]) << 16) | (uint64_t(t[1]) << 8) | t[2];
                if (tempo > 0) {
                    // tempo is microseconds per quarter note. 500000 gives 120 beats per minute,
                    // and with division 96 that is 120 * 96 / 60 = 192 ticks per second.
                    uint64_t tps = (60000000 / tempo) * division / 60;
                    if (tps > 0) {
                        /* The fraction carried keeps its share of a millisecond. */
                        clock.carry = static_cast<uint64_t>(static_cast<unsigned __int128>(clock.carry) * tps / clock.num);
                        // Set after the carry has been rescaled from the old rate: 96 of 192
                        // becomes 192 of 384, still half a millisecond.
                        clock.num = tps;
                    }
                }
                if (!in.skip(length - 3))
                    return true;
            } else if (!in.skip(length)) {
                return true;
            }
            static const uint8_t filler[4] = {SEQ_FILLER, 0, 0, 0};
            // The event's time would be lost otherwise; stored as a filler, it also keeps silence
            // before the end of the track.
            if (!seqAppend(x, delta, filler))
                return false;
        }
    }
}

/* Reads and checks the header; with a known division, clears the sequence and reads the
   track. */
void readMidi(t_midiseq *x, const char *name, short path, uint32_t type)
{
    const char *shown = baseName(name);
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0) {
        object_error(&x->ob, "%s: can't open", shown);
        return;
    }
    auto in = std::make_unique<ByteReader>(fh);
    uint32_t division = 96;
    bool smpte = false;
    // Default for a header-less track: 96 ticks per quarter note at 120 per minute, 192 per
    // second.
    TickClock clock{192, 1};
    if (type == kMidiType) {
        uint8_t magic[4];
        if (!in->bytes(magic, 4) || std::memcmp(magic, "MThd", 4) != 0) {
            object_error(&x->ob, "%s: bad midi file", shown);
            sysfile_close(fh);
            return;
        }
        uint32_t length, format, tracks;
        if (!in->number(4, &length) || length != 6 || !in->number(2, &format) || !in->number(2, &tracks) ||
            !in->number(2, &division)) {
            ouchstring("%s: bad midi file", shown);
            sysfile_close(fh);
            return;
        }
        if (format != 0) {
            ouchstring("%s: sorry, I take single-track files only", shown);
            sysfile_close(fh);
            return;
        }
        // A set top bit selects frame timing: the high byte is the negated frame rate, 0xE8 for
        // 24, and the low byte the ticks per frame.
        if (division & 0x8000) {
            int frames = -static_cast<int8_t>(division >> 8);
            uint32_t perFrame = division & 0xFF;
            smpte = true;
            // 29 is timed as 29.97 by scaling both sides by 100: with 80 ticks per frame, 239760 /
            // 100 = 2397.6 ticks per second.
            clock = frames == 29 ? TickClock{2997u * perFrame, 100} : TickClock{uint64_t(frames > 0 ? frames : 0) * perFrame, 1};
            // A zero rate is turned into division 0, so the check below rejects both kinds.
            if (clock.num == 0)
                division = 0;
        } else {
            clock = TickClock{uint64_t(division) * 2, 1};
        }
        if (division == 0) {
            ouchstring("%s: bad midi file", shown);
            sysfile_close(fh);
            return;
        }
        /* Chunks before the first track are skipped by their length. */
        for (;;) {
            uint8_t id[4];
            uint32_t chunk;
            if (!in->bytes(id, 4) || !in->number(4, &chunk)) {
                ouchstring("%s: bad midi file", shown);
                sysfile_close(fh);
                return;
            }
            if (std::memcmp(id, "MTrk", 4) == 0) {
                in->limit(chunk);
                break;
            }
            if (!in->skip(chunk)) {
                ouchstring("%s: bad midi file", shown);
                sysfile_close(fh);
                return;
            }
        }
    }
    // A file with a header gets here once that and a track chunk have been accepted, so one
    // rejected above leaves the old sequence intact. Playback has to stop before seqClear frees
    // its blocks.
    seqStop(x);
    seqClear(x);
    post("reading: %s", shown);
    readTrack(x, *in, clock, division, smpte, shown);
    // A track can end inside an open message; left set, the flag would make the next seqStop send
    // out a 0xF7.
    x->inSysex = 0;
    sysfile_close(fh);
}

/* Writing a MIDI file */

void putVlq(std::vector<uint8_t> &out, uint64_t v)
{
    // Groups are collected low end first and written in reverse, with the top bit set on all but
    // the last: 200 gives 0x48 and 0x01, written as 0x81 0x48. Values must not exceed kMaxVlq, as
    // bits past the fourth group are dropped.
    uint8_t groups[4];
    int n = 0;
    do {
        groups[n++] = static_cast<uint8_t>(v & 0x7F);
        v >>= 7;
    } while (v && n < 4);
    while (n-- > 0)
        out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

/* The accumulated delta, with empty text events for what exceeds four bytes. */
void putDelta(std::vector<uint8_t> &out, uint64_t ticks)
{
    while (ticks > kMaxVlq) {
        putVlq(out, kMaxVlq);
        out.insert(out.end(), {0xFF, 0x01, 0x00});
        ticks -= kMaxVlq;
    }
    putVlq(out, ticks);
}

void putNumber(uint8_t *at, uint32_t v, int n)
{
    for (int i = n - 1; i >= 0; --i) {
        at[i] = static_cast<uint8_t>(v & 0xFF);
        v >>= 8;
    }
}

std::vector<uint8_t> midiBytes(const t_midiseq *x)
{
    std::vector<uint8_t> out;
    out.reserve(22 + static_cast<size_t>(x->count) * 5 + 4);
    // Format 0, one track, 96 ticks per quarter note. No tempo event is written, so readers assume
    // 120 per minute, hence 192 ticks per second. The last four zeros are the track length, filled
    // in at the end.
    out.insert(out.end(), {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 0});
    uint64_t pending = 0, carry = 0;
    bool open = false;
    seqEach(x, [&](const SeqEvent &e) {
        /* 0.192 ticks per ms: 1024 ms units of 125 make 24576 ticks / 1024. */
        uint64_t total = uint64_t(e.delta) * 24576u + carry;
        // For two gaps of 10 ms, the first gives 245760 / 128000 = 1 tick with 117760 carried, the
        // second 363520 / 128000 = 2 ticks with 107520 carried.
        pending += total / 128000u;
        carry = total % 128000u;
        const uint8_t *b = e.bytes;
        if (b[0] == SEQ_FILLER)
            return;
        if (b[0] == 0xF0 || open) {
            bool first = b[0] == 0xF0;
            int from = first ? 1 : 0, to = from;
            while (to < 4 && b[to] != 0xF7)
                ++to;
            open = to == 4;
            if (to < 4)
                ++to; /* up to and including 0xF7 */
            putDelta(out, pending);
            pending = 0;
            // Continuations become 0xF7 packets, the form readTrack joins again. F0 1 2 3 and 4 F7
            // 0 0 are written as F0 with length 3 and F7 with length 2.
            out.push_back(first ? 0xF0 : 0xF7);
            putVlq(out, uint64_t(to - from));
            out.insert(out.end(), b + from, b + to);
            return;
        }
        if (b[0] < 0x80 || b[0] >= 0xF1)
            return;
        putDelta(out, pending);
        pending = 0;
        out.push_back(b[0]);
        out.push_back(b[1]);
        if (!twoByteStatus(b[0]))
            out.push_back(b[2]);
    });
    // Time left after the last written event goes in front of the end-of-track event.
    putDelta(out, pending);
    out.insert(out.end(), {0xFF, 0x2F, 0x00});
    // Offset 18 is the length field in the initial 22 bytes, which the track length does not
    // count.
    putNumber(out.data() + 18, static_cast<uint32_t>(out.size() - 22), 4);
    return out;
}

/* The text form */

void textForm(const t_midiseq *x, t_binbuf *b)
{
    int64_t time = 0;
    bool open = false;
    seqEach(x, [&](const SeqEvent &e) {
        // Text lines carry absolute times, so fillers add time before they are skipped: deltas 500
        // and 250 are written as 500 and 750.
        time += e.delta;
        const uint8_t *p = e.bytes;
        if (p[0] == SEQ_FILLER)
            return;
        t_atom atoms[5]; /* binbuf_insert ends the message with its semicolon */
        long n = 0;
        atom_setlong(&atoms[n++], time);
        if (p[0] == 0xF0 || open) {
            open = true;
            for (int i = 0; i < 4; ++i) {
                atom_setlong(&atoms[n++], p[i]);
                if (p[i] == 0xF7) {
                    open = false;
                    break;
                }
            }
        } else {
            // System messages get three numbers as well, which is the count readText requires of
            // them.
            atom_setlong(&atoms[n++], p[0]);
            atom_setlong(&atoms[n++], p[1]);
            if (!(twoByteStatus(p[0])))
                atom_setlong(&atoms[n++], p[2]);
        }
        binbuf_insert(b, nullptr, n, atoms);
    });
}

/* Reads the next atom as an integer: 0 read, 1 at a semicolon (not taken), 2 not a number,
   3 at the end. */
int nextInt(t_binbuf *b, long *ti, long *vi, t_atom_long *out)
{
    t_atom a;
    // Saved so that a semicolon can be put back; readText relies on it to end a short
    // system-exclusive line and then check for the semicolon itself.
    long ti0 = *ti, vi0 = *vi;
    if (binbuf_getatom(b, ti, vi, &a) != 0)
        return 3;
    if (a.a_type == ATOM_LONG) {
        *out = a.a_w.w_long;
        return 0;
    }
    if (a.a_type == ATOM_FLOAT) {
        // NaN becomes 0 and large values are limited first, because converting a double outside
        // the integer's range is undefined.
        double f = a.a_w.w_float;
        *out = f != f ? 0 : f >= 9.2e18 ? INT64_MAX : f <= -9.2e18 ? INT64_MIN : static_cast<t_atom_long>(f);
        return 0;
    }
    if (a.a_type == ATOM_SEMICOLON) {
        *ti = ti0;
        *vi = vi0;
        return 1;
    }
    return 2;
}

bool semicolonNext(t_binbuf *b, long *ti, long *vi)
{
    t_atom a;
    return binbuf_getatom(b, ti, vi, &a) == 0 && a.a_type == ATOM_SEMICOLON;
}

void readText(t_midiseq *x, t_binbuf *b)
{
    long ti = 0, vi = 0;
    t_atom_long previous = 0;
    x->inSysex = 0;
    auto truncatedFile = [] { ouchstring("bad MIDI file (truncated)"); };
    for (;;) {
        t_atom_long t, first;
        // Running out of atoms where a time is due is the normal end of the text.
        int r = nextInt(b, &ti, &vi, &t);
        if (r == 3)
            return;
        if (r != 0 || nextInt(b, &ti, &vi, &first) != 0) {
            truncatedFile();
            return;
        }
        /* The delta without overflow; negative counts as 0. */
        uint64_t delta = t > previous ? static_cast<uint64_t>(t) - static_cast<uint64_t>(previous) : 0;
        // Updated even when time runs backwards: times 100, 50 and 80 give deltas 100, 0 and 30.
        previous = t;
        uint8_t ev[4] = {0, 0, 0, 0};
        ev[0] = static_cast<uint8_t>(first & 0xFF);
        if (first == 0xF0 || x->inSysex) {
            if (first != 0xF0 && (first & 0x80) && first != 0xF7) {
                truncatedFile();
                return;
            }
            x->inSysex = first != 0xF7;
            int used = 1;
            t_atom_long v;
            // Ends when 0xF7 closes the message, the event is full, or no number comes next.
            // Without a 0xF7 the message stays open and the next line continues it.
            while (x->inSysex && used < 4 && nextInt(b, &ti, &vi, &v) == 0) {
                if (v & 0x80) {
                    ev[used++] = 0xF7;
                    x->inSysex = 0;
                } else {
                    ev[used++] = static_cast<uint8_t>(v);
                }
            }
            if (!semicolonNext(b, &ti, &vi)) {
                truncatedFile();
                return;
            }
        } else {
            // 254 is the filler mark and cannot stand for a message.
            if (first == 254) {
                truncatedFile();
                return;
            }
            int more = twoByteStatus(ev[0]) ? 1 : 2;
            for (int i = 1; i <= more; ++i) {
                t_atom_long v;
                if (nextInt(b, &ti, &vi, &v) != 0) {
                    truncatedFile();
                    return;
                }
                ev[i] = static_cast<uint8_t>(v & 0xFF);
            }
            if (!semicolonNext(b, &ti, &vi)) {
                truncatedFile();
                return;
            }
        }
        if (!seqAppend(x, delta, ev))
            return;
    }
}

/* A file's type: what the file layer says when it is one of seq's, else decided from the
   first bytes ("MThd" 'Midi', text 'TEXT'); 0 when neither or unreadable. */
uint32_t seqFileType(const char *name, short path)
{
    t_fileinfo info{};
    if (path_extendedfileinfo(name, path, &info, nullptr, 0, 1) == 0 &&
        (info.type == kMidiType || info.type == kTrackType || info.type == kTextType))
        return info.type;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0)
        return 0;
    uint8_t head[256];
    t_ptr_uint count = sizeof head;
    if (sysfile_read(fh, &count, head) != 0 && count == 0)
        count = 0;
    sysfile_close(fh);
    // Tested before the text check, which the zero bytes in a MIDI header would fail.
    if (count >= 4 && std::memcmp(head, "MThd", 4) == 0)
        return kMidiType;
    if (count == 0)
        return 0;
    for (t_ptr_uint i = 0; i < count; ++i) {
        uint8_t c = head[i];
        // Bytes from 0x80 up pass, so UTF-8 text is accepted. A header-less track is recognised
        // solely through the file layer's type above, as no content test returns it.
        if (c == 0x7F || (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v'))
            return 0;
    }
    return kTextType;
}

bool endsWith(const std::string &s, const char *suffix)
{
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

bool textName(const std::string &s)
{
    return endsWith(s, ".txt") || endsWith(s, ".text") || endsWith(s, ".TXT") || endsWith(s, ".TEXT");
}

void readByType(t_midiseq *x, const char *name, short path, uint32_t type, bool fromDialog)
{
    // From the dialog, a file of unknown type is tried as text; otherwise it goes to
    // midiseq_readfrom, which reports it.
    if (type == kTextType || (fromDialog && type != kMidiType && type != kTrackType))
        midiseq_readascii(x, name, path);
    else
        midiseq_readfrom(x, name, path);
}

} // namespace

extern "C" {

void midiseq_readfrom(t_midiseq *x, const char *name, short path)
{
    t_fileinfo info{};
    // Asked first so that a missing file gives "can't open" instead of "not a MIDI file".
    if (path_fileinfo(name, path, &info) != 0) {
        object_error(&x->ob, "%s: can't open", baseName(name));
        return;
    }
    uint32_t type = seqFileType(name, path);
    if (type != kMidiType && type != kTrackType) {
        object_error(&x->ob, "%s: not a MIDI file", baseName(name));
        return;
    }
    readMidi(x, name, path, type);
}

void midiseq_readascii(t_midiseq *x, const char *name, short path)
{
    t_binbuf *b = binbuf_new();
    if (!b)
        return;
    if (binbuf_read(b, name, path, 0) != 0) {
        readerror(name);
        freeobject(reinterpret_cast<t_object *>(b));
        return;
    }
    seqStop(x);
    seqClear(x);
    post("reading %s", baseName(name));
    readText(x, b);
    x->inSysex = 0;
    freeobject(reinterpret_cast<t_object *>(b));
}

void midiseq_writeto(t_midiseq *x, const char *name, short path)
{
    t_filehandle fh = nullptr;
    if (path_createsysfile(name, path, kMidiType, &fh) != 0) {
        object_error(&x->ob, "%s: can't create", baseName(name));
        return;
    }
    post("writing: %s", baseName(name));
    // Built in memory first, since the track length is known only at the end and sits near the
    // start.
    std::vector<uint8_t> bytes = midiBytes(x);
    t_ptr_uint count = bytes.size();
    if (sysfile_write(fh, &count, bytes.data()) != 0 || count != bytes.size())
        object_error(&x->ob, "%s: can't create", baseName(name));
    sysfile_close(fh);
}

void midiseq_writeascii(t_midiseq *x, const char *name, short path)
{
    t_binbuf *b = binbuf_new();
    if (!b)
        return;
    post("writing: %s", baseName(name));
    textForm(x, b);
    if (binbuf_write(b, name, path, 0) != 0)
        object_error(&x->ob, "%s: can't create", baseName(name));
    freeobject(reinterpret_cast<t_object *>(b));
}

void midiseq_doread(t_midiseq *x, t_symbol *s, long argc, t_atom *argv)
{
    char name[MAX_PATH_CHARS] = "";
    short path = 0;
    uint32_t type = 0;
    uint32_t types[3] = {kTrackType, kMidiType, kTextType};
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym) {
        std::snprintf(name, sizeof name, "%s", argv[0].a_w.w_sym->s_name);
        if (locatefile_extended(name, &path, &type, nullptr, 0) == 0) {
            type = seqFileType(name, path);
            if (type == kTrackType || type == kMidiType || type == kTextType) {
                readByType(x, name, path, type, false);
                return;
            }
        }
        // While the object is being created, a missing or unsuitable file is passed over without a
        // dialog.
        if (s == gensym("new"))
            return;
        std::snprintf(name, sizeof name, "%s", argv[0].a_w.w_sym->s_name);
    }
    if (open_dialog(name, &path, &type, types, 3) != 0)
        return;
    readByType(x, name, path, type, true);
}

void midiseq_dowrite(t_midiseq *x, t_symbol *, long argc, t_atom *argv)
{
    std::string name;
    short path = 0;
    if (argc > 0 && argv && argv[0].a_type == ATOM_SYMBOL && argv[0].a_w.w_sym) {
        name = argv[0].a_w.w_sym->s_name;
        if (textName(name)) {
            midiseq_writeascii(x, name.c_str(), 0);
            return;
        }
    } else {
        char chosen[MAX_PATH_CHARS];
        std::snprintf(chosen, sizeof chosen, "%s", x->fileName ? x->fileName->s_name : "Untitled.mid");
        uint32_t types[2] = {kMidiType, kTextType};
        uint32_t type = kMidiType;
        saveas_autoextension(1);
        saveas_setselectedtype(kMidiType);
        if (saveasdialog_extended(chosen, &path, &type, types, 2) != 0)
            return;
        name = chosen;
        if (type != kMidiType) {
            midiseq_writeascii(x, name.c_str(), path);
            return;
        }
    }
    // "song" is written as "song.mid". Text formats have returned above.
    if (!endsWith(name, ".mid"))
        name += ".mid";
    midiseq_writeto(x, name.c_str(), path);
}

void midiseq_dodump(t_midiseq *x, t_symbol *, long, t_atom *)
{
    char name[MAX_PATH_CHARS];
    // dump shows the bytes of a file chosen here, not the sequence in memory.
    std::snprintf(name, sizeof name, "%s", x->fileName ? x->fileName->s_name : "");
    short path = 0;
    uint32_t type = 0;
    uint32_t types[2] = {kTrackType, kMidiType};
    if (open_dialog(name, &path, &type, types, 2) != 0)
        return;
    t_filehandle fh = nullptr;
    if (path_opensysfile(name, path, &fh, 1) != 0) {
        object_error(&x->ob, "%s: can't open", baseName(name));
        return;
    }
    std::string text;
    auto in = std::make_unique<ByteReader>(fh);
    uint8_t b;
    long n = 0;
    char number[8];
    while (in->byte(&b)) {
        std::snprintf(number, sizeof number, "%d ", b);
        text += number;
        if (++n % 8 == 0)
            text += '\n';
    }
    sysfile_close(fh);
    if (t_object *editor = zov::files::newTextEditor(nullptr, 0))
        object_method(editor, gensym("settext"), text.c_str(), gensym("utf-8"));
}

} // extern "C"
