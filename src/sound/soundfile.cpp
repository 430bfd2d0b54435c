/* "jsoundfile": opening, properties, instrument values and markers, reading floats, and the
   class. A file named with a path-table id is opened by its real path; any other is read whole
   through the path layer into a memory block and opened from a stream over it.

   The AIFF instrument values and markers come from the header reader of the file layer (its
   bounded INST and MARK copies), not from the toolkit: its AIFF reader is not used at all. */

#include "sound/soundfile.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "files/fileoperations.h"
#include "files/pathnames.h"
#include "files/soundfileheader.h"
#include "kernel/console.h"
#include "kernel/memory.h"
#include "kernel/symbols.h"
#include "object/attributes.h"
#include "object/classes.h"
#include "object/objects.h"
#include "sound/audioformats.h"
#include "sound/sndfileformats.h"
#include "sound/soundfilestate.h"

using zov::sound::guardOf;
using zov::sound::readerOf;
using zov::sound::fourcc;
using zov::sound::SoundFileGuard;

namespace {

// Null until jsoundfile_initclass has registered the class. That function also uses it as its
// "already done" test, and jsoundfile_new allocates from it.
t_class *g_jsoundfileClass = nullptr;

int16_t hostInt16(const char *p)
{
    // A copy instead of a pointer cast: the bytes belong to a char block, which may not be aligned
    // for, or legally read as, an int16_t.
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

int16_t bigInt16(const char *p)
{
    // Unsigned bytes keep a high bit in either byte from spreading over the other. The sign comes
    // from the last cast: FF FE becomes 0xFFFE, then -2.
    const auto *b = reinterpret_cast<const unsigned char *>(p);
    return int16_t(uint16_t((b[0] << 8) | b[1]));
}

/* The header reader's INST block: the gain and the sustain loop in host order, the release
   loop as stored (most significant byte first), the notes and velocities as unsigned bytes. */
void takeInstrument(t_jsoundfile *x, const char *inst)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(inst);
    int32_t *v = x->instrument;
    // Offsets count from the start of the chunk, so its id and size fill the first 8 bytes and the
    // fields start at 8. The loop start and end are AIFF marker ids, not frame numbers;
    // jsoundfile_searchmarkers turns an id into a position.
    v[JSOUNDFILE_SUSTAINLOOPMODE] = hostInt16(inst + 16);
    v[JSOUNDFILE_SUSTAINLOOPSTART] = hostInt16(inst + 18);
    v[JSOUNDFILE_SUSTAINLOOPEND] = hostInt16(inst + 20);
    v[JSOUNDFILE_RELEASELOOPMODE] = bigInt16(inst + 22);
    v[JSOUNDFILE_RELEASELOOPSTART] = bigInt16(inst + 24);
    v[JSOUNDFILE_RELEASELOOPEND] = bigInt16(inst + 26);
    v[JSOUNDFILE_BASEPITCH] = bytes[8];
    v[JSOUNDFILE_DETUNE] = bytes[9];
    v[JSOUNDFILE_LOWPITCH] = bytes[10];
    v[JSOUNDFILE_HIGHPITCH] = bytes[11];
    v[JSOUNDFILE_LOWVELOCITY] = bytes[12];
    v[JSOUNDFILE_HIGHVELOCITY] = bytes[13];
    v[JSOUNDFILE_GAIN] = hostInt16(inst + 14);
}

/* A file handle over what was opened: the memory block, or the file again by its path. */
t_filehandle handleOverOpened(t_jsoundfile *x, t_ptr_uint contentsSize)
{
    // The memory block is tested first, as in makeReader. With neither block nor path the result
    // is null, like a failed open. The caller closes the handle.
    t_filehandle fh = nullptr;
    if (x->contents) {
        if (sysfile_openptrsize(x->contents, contentsSize, 0, &fh) != 0)
            return nullptr;
    } else if (x->file) {
        if (zov::files::openFileHandle(x->file, 1, false, &fh) != 0)
            return nullptr;
    }
    return fh;
}

// Called from jsoundfile_open with the lock held and the old markers already freed, so storing a
// new pointer loses nothing. A failure here is silent: the file still counts as opened.
void takeAiffChunks(t_jsoundfile *x, t_ptr_uint contentsSize)
{
    t_filehandle fh = handleOverOpened(x, contentsSize);
    if (!fh)
        return;
    // Zeroed, so both chunk pointers are null unless the header reader fills them in.
    t_soundfileinfo info{};
    if (zov::files::soundfileInfoFromHandle(fh, fourcc("AIFF"), &info) == 0) {
        if (info.inst)
            takeInstrument(x, info.inst);
        // The two copies have different lifetimes: the marker block stays with the object until
        // jsoundfile_close frees it, while the instrument block is freed as soon as its numbers
        // are taken.
        x->markers = info.mark; // ours now
        sysmem_freeptr(info.inst);
    }
    sysfile_close(fh);
}

// The match is on the exact name a reader reports. The code decides more than what "getformat"
// answers: 'DATA' makes the open recompute the length and 'AIFF' makes it read the chunks, so a
// renamed format would lose both.
uint32_t formatCode(const juce::String &name)
{
    if (name == "FLAC file")
        return fourcc("FLAC");
    if (name == "WAV file")
        return fourcc("WAVE");
    if (name == "AIFF file")
        return fourcc("AIFF");
    if (name == "OST Raw file")
        return fourcc("DATA");
    return fourcc("????");
}

/* Reads the file whole through the path layer; 0 or the layer's error. */
short readWhole(const char *name, short path, char **contents, t_ptr_uint *size)
{
    t_filehandle fh = nullptr;
    if (short err = path_opensysfile(name, path, &fh, PATH_READ_PERM))
        return err;
    uint64_t eof = 0;
    short err = short(sysfile_geteof_64(fh, &eof));
    char *block = nullptr;
    if (!err) {
        // An empty file still gets one byte, because a non-null contents pointer is how the rest
        // of the code knows the file was read into memory.
        block = sysmem_newptr(t_ptr_uint(eof ? eof : 1));
        if (!block)
            err = ZOV_ERR_OUT_OF_MEM;
    }
    t_ptr_uint count = t_ptr_uint(eof);
    // An empty file skips the read. A nonzero result is an error only if the count also differs
    // from the file's length, and the count must be compared after the call, which updates it.
    // That count, not the length, is the size reported to the caller.
    if (!err && eof && sysfile_read(fh, &count, block) != 0 && count != eof)
        err = -1;
    // The handle is closed on success and failure alike. The block is freed here only on failure;
    // otherwise the caller owns it.
    sysfile_close(fh);
    if (err) {
        sysmem_freeptr(block);
        return err;
    }
    *contents = block;
    *size = count;
    return 0;
}

// The copy comes from sysmem_newptr because jsoundfile_close releases it with sysmem_freeptr. Null
// when there is no memory.
char *copyText(const char *text)
{
    const size_t n = std::strlen(text) + 1;
    char *copy = sysmem_newptr(t_ptr_uint(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

/* The reader of the block just read, or of the named file; null when no format takes it. */
std::unique_ptr<juce::AudioFormatReader> makeReader(t_jsoundfile *x, juce::AudioFormatManager &manager,
                                                    t_ptr_uint contentsSize)
{
    if (x->contents) {
        // The false means the stream keeps no copy of its own but reads x->contents in place, so
        // the block must outlive the reader.
        auto *stream = new juce::MemoryInputStream(x->contents, contentsSize, false);
        // Only a borrowed pointer: ownership passes to the manager on the next line, and then to
        // the reader it makes.
        x->stream = stream;
        auto reader = zov::sound::checkedReader(manager.createReaderFor(std::unique_ptr<juce::InputStream>(stream)),
                                                juce::int64(contentsSize));
        if (!reader)
            x->stream = nullptr; // freed by the manager, or with the refused reader
        return reader;
    }
    // Opened by path, the manager offers the file only to formats that accept its suffix; the
    // stream version above tries the formats on the content itself.
    const juce::File file(juce::CharPointer_UTF8(x->file));
    return zov::sound::checkedReader(manager.createReaderFor(file), file.getSize());
}

/* A piece of read words made floats in place: integers scaled by 2^-31 (float bits stay). */
void wordsToFloats(int *const *rows, long count, int frames, bool asFloat)
{
    if (asFloat)
        return;
    for (long c = 0; c < count; ++c) {
        int *row = rows[c];
        for (int i = 0; i < frames; ++i) {
            // The toolkit's readers left-justify integers in 32 bits, so one factor serves every
            // bit depth. A 16-bit sample of 16384 arrives as 1073741824 and becomes 0.5.
            const float f = float(row[i]) * (1.0f / 2147483648.0f);
            // The float's bits go back into the int's own storage, so no second buffer is needed;
            // floatAt reads them out the same way.
            std::memcpy(&row[i], &f, 4);
        }
    }
}

inline float floatAt(const int *row, int i)
{
    float f;
    std::memcpy(&f, row + i, 4);
    return f;
}

} // namespace

extern "C" {

static void *jsoundfile_new(t_symbol *, long, t_atom *)
{
    auto *x = static_cast<t_jsoundfile *>(object_alloc(g_jsoundfileClass));
    if (!x)
        return nullptr;
    x->guard = new (std::nothrow) SoundFileGuard;
    if (!x->guard) {
        // This runs jsoundfile_free, which returns at once on the null guard.
        object_free(x);
        return nullptr;
    }
    // Starting values for an object that has opened nothing. A successful open replaces the format
    // but leaves this sample rate alone.
    x->format = fourcc("FLAC");
    x->samplerate = 44100;
    return x;
}

static void jsoundfile_free(t_jsoundfile *x)
{
    if (!x->guard)
        return;
    // Closing takes the lock that lives inside the guard, so the guard can be deleted only after
    // the close has returned and let go of it.
    jsoundfile_close(x);
    delete &guardOf(x);
    x->guard = nullptr;
}

void jsoundfile_close(t_jsoundfile *x)
{
    if (!x || !x->guard)
        return;
    // Keeps the audio code out while the chain and reader are taken down. The order below matters:
    // the playback chain uses the reader, and the reader's stream reads x->contents, so each goes
    // before what it depends on. Every freed pointer is set to null, which makes a second close
    // harmless.
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    zov::sound::freePlayback(x);
    delete readerOf(x); // and the stream it reads
    x->reader = nullptr;
    x->stream = nullptr;
    sysmem_freeptr(x->contents);
    x->contents = nullptr;
    sysmem_freeptr(x->file);
    x->file = nullptr;
    sysmem_freeptr(x->markers);
    x->markers = nullptr;
    x->opened = 0;
    x->playing = 0;
}

t_zov_err jsoundfile_open(t_jsoundfile *x, short path, const char *name, long channels, long bufferlength)
{
    if (!x || !x->guard || !name)
        return -1;
    juce::AudioFormatManager manager;
    zov::sound::registerFormats(manager);
    jsoundfile_close(x); // stops the transport with the rest
    t_ptr_uint contentsSize = 0;
    // A negative path is a path-table id and sets x->file; any other sets x->contents. After the
    // close above just one of the two is set, and later steps tell the cases apart by testing
    // contents.
    if (path < 0) {
        char real[MAX_PATH_CHARS];
        if (path_toabsolutesystempath(path, name, real) != 0)
            return -1;
        x->file = copyText(real);
        if (!x->file)
            return -1;
    } else {
        char *contents = nullptr;
        if (short err = readWhole(name, path, &contents, &contentsSize))
            return err;
        x->contents = contents;
    }
    auto reader = makeReader(x, manager, contentsSize);
    // Taken only after the file has been read and parsed, so that slow work does not hold the
    // lock. jsoundfile_close takes the same non-recursive mutex, so the failure paths below must
    // free things by hand and not call it.
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    if (!reader) {
        // The file name stays: "writefloats" makes the file an open could not read.
        sysmem_freeptr(x->contents);
        x->contents = nullptr;
        return -1;
    }
    const uint32_t code = formatCode(reader->getFormatName());
    if (code == fourcc("DATA")) {
        // The raw format's length is worked out from the byte size at four bytes a frame, dropping
        // a remainder: 4002 bytes give 1000 frames.
        const juce::int64 bytes =
            x->contents ? juce::int64(contentsSize) : juce::File(juce::CharPointer_UTF8(x->file)).getSize();
        reader->lengthInSamples = bytes / 4;
    }
    // From here the object owns the reader through a plain pointer. It has to be in place before
    // buildPlayback, which is handed x and not the reader. A buffer length of 0 or less opens the
    // file without a playback chain.
    x->reader = reader.release();
    if (bufferlength > 0 && !zov::sound::buildPlayback(x, channels, bufferlength)) {
        // The chain goes before the reader it plays from. The path or memory block stays until the
        // next close.
        zov::sound::freePlayback(x);
        delete readerOf(x);
        x->reader = nullptr;
        x->stream = nullptr;
        return ZOV_ERR_OUT_OF_MEM;
    }
    // Set only once nothing can fail any more, so a failed open leaves the earlier code in place.
    x->format = code;
    if (code == fourcc("AIFF"))
        takeAiffChunks(x, contentsSize);
    x->opened = 1;
    return 0;
}

void jsoundfile_readfloats(t_jsoundfile *x, float *dest, t_atom_long start, t_atom_long frames, long channels)
{
    if (!x || !x->guard || !dest || frames <= 0 || channels <= 0)
        return;
    // Held for the whole read because playback shares this reader; blocks rendered meanwhile come
    // out silent.
    std::lock_guard<std::mutex> hold(guardOf(x).lock);
    juce::AudioFormatReader *reader = readerOf(x);
    if (!reader)
        return;
    const int fileChannels = int(reader->numChannels);
    // One channel asked of a file with several means their average, so all the file's channels
    // must be read. Otherwise only as many as the caller wants are read.
    const bool mix = fileChannels >= 2 && channels == 1;
    const long readChannels = mix ? fileChannels : channels;
    const bool asFloat = reader->usesFloatingPointData || x->forcefloat;
    // Every channel of a libsndfile file as floats: straight into the destination, without the
    // toolkit's channel buffers (forcing floats on an integer file needs its words).
    if (channels == fileChannels && (reader->usesFloatingPointData || !x->forcefloat) &&
        zov::sound::readInterleavedFloats(reader, dest, start, frames))
        return;
    // The buffer holds about 65536 words shared among the channels: stereo gets pieces of 32768
    // frames, six channels 10922. The maximum keeps a piece at one frame or more for huge channel
    // counts, which would otherwise give 0 and a loop that never advances.
    const int piece = int(std::max<long>(1, 65536 / readChannels));
    std::vector<int> words;
    // One entry more than the channels, left null to end the list.
    std::vector<int *> rows(size_t(readChannels) + 1, nullptr);
    try {
        words.resize(size_t(piece) * size_t(readChannels));
    } catch (const std::bad_alloc &) {
        cpost("jsoundfile fail\n");
        return;
    }
    for (long c = 0; c < readChannels; ++c)
        rows[size_t(c)] = words.data() + size_t(c) * size_t(piece);
    for (t_atom_long done = 0; done < frames;) {
        // The last piece is usually short: 70000 stereo frames go as 32768, 32768 and 4464.
        const int n = int(std::min<t_atom_long>(piece, frames - done));
        // The overflow test must come first, since the call computes start + done; done is not
        // negative, so the subtraction itself cannot overflow. The final true makes the toolkit
        // fill channels the file lacks with copies, so a mono file read as stereo gives the same
        // signal twice. On failure the pieces already written to dest stay there.
        if (start > LLONG_MAX - done ||
            !reader->read(rows.data(), int(readChannels), start + done, n, true)) {
            cpost("jsoundfile fail\n");
            return;
        }
        wordsToFloats(rows.data(), readChannels, n, asFloat);
        float *out = dest + size_t(done) * size_t(channels);
        if (mix) {
            for (int i = 0; i < n; ++i) {
                // The plain mean, summed in double: 0.5 and -0.25 give 0.125.
                double sum = 0;
                for (int c = 0; c < fileChannels; ++c)
                    sum += floatAt(rows[size_t(c)], i);
                out[i] = float(sum / fileChannels);
            }
        } else {
            // The rows hold one channel each, while dest wants whole frames: left 0, right 0, left
            // 1, right 1.
            for (int i = 0; i < n; ++i)
                for (long c = 0; c < channels; ++c)
                    *out++ = floatAt(rows[size_t(c)], i);
        }
        done += n;
    }
}

t_atom_long jsoundfile_sr(t_jsoundfile *x, double rate)
{
    if (!x)
        return 0;
    // A NaN or infinite rate changes nothing and just returns the current value. The clamp comes
    // before the cast because converting an out-of-range double to int32_t is undefined: 1e12 is
    // stored as 2147483647, and 44100.9 as 44100.
    if (std::isfinite(rate))
        x->samplerate = int32_t(std::clamp(rate, double(INT32_MIN), double(INT32_MAX)));
    return x->samplerate;
}

t_atom_long jsoundfile_getsr(t_jsoundfile *x)
{
    // The open file's own rate, cut to a whole number, not the one "sr" sets; 0 with no reader.
    juce::AudioFormatReader *reader = x ? readerOf(x) : nullptr;
    return reader ? t_atom_long(reader->sampleRate) : 0;
}

t_atom_long jsoundfile_format(t_jsoundfile *x, t_atom_long code)
{
    if (!x)
        return 0;
    // Keeps the low 32 bits and does not check the code. The next successful open overwrites it.
    x->format = uint32_t(code);
    return x->format;
}

t_atom_long jsoundfile_getformat(t_jsoundfile *x) { return x ? x->format : 0; }

t_atom_long jsoundfile_getchannelcount(t_jsoundfile *x)
{
    juce::AudioFormatReader *reader = x ? readerOf(x) : nullptr;
    return reader ? t_atom_long(reader->numChannels) : 0;
}

t_atom_long jsoundfile_getlength(t_jsoundfile *x)
{
    // Counted in frames, so a stereo file's length is not doubled.
    juce::AudioFormatReader *reader = x ? readerOf(x) : nullptr;
    return reader ? t_atom_long(reader->lengthInSamples) : 0;
}

// Each use below makes one getter. The index must be the slot takeInstrument fills for that name;
// a wrong pair would still compile and return another value.
#define ZOV_INSTRUMENT_GETTER(fn, index) \
    t_atom_long fn(t_jsoundfile *x) { return x ? x->instrument[index] : 0; }
ZOV_INSTRUMENT_GETTER(jsoundfile_getsustainloopmode, JSOUNDFILE_SUSTAINLOOPMODE)
ZOV_INSTRUMENT_GETTER(jsoundfile_getsustainloopstart, JSOUNDFILE_SUSTAINLOOPSTART)
ZOV_INSTRUMENT_GETTER(jsoundfile_getsustainloopend, JSOUNDFILE_SUSTAINLOOPEND)
ZOV_INSTRUMENT_GETTER(jsoundfile_getreleaseloopmode, JSOUNDFILE_RELEASELOOPMODE)
ZOV_INSTRUMENT_GETTER(jsoundfile_getreleaseloopstart, JSOUNDFILE_RELEASELOOPSTART)
ZOV_INSTRUMENT_GETTER(jsoundfile_getreleaseloopend, JSOUNDFILE_RELEASELOOPEND)
ZOV_INSTRUMENT_GETTER(jsoundfile_getbasepitch, JSOUNDFILE_BASEPITCH)
ZOV_INSTRUMENT_GETTER(jsoundfile_getdetune, JSOUNDFILE_DETUNE)
ZOV_INSTRUMENT_GETTER(jsoundfile_getlowpitch, JSOUNDFILE_LOWPITCH)
ZOV_INSTRUMENT_GETTER(jsoundfile_gethighpitch, JSOUNDFILE_HIGHPITCH)
ZOV_INSTRUMENT_GETTER(jsoundfile_getlowvelocity, JSOUNDFILE_LOWVELOCITY)
ZOV_INSTRUMENT_GETTER(jsoundfile_gethighvelocity, JSOUNDFILE_HIGHVELOCITY)
ZOV_INSTRUMENT_GETTER(jsoundfile_getgain, JSOUNDFILE_GAIN)
#undef ZOV_INSTRUMENT_GETTER

t_atom_long jsoundfile_searchmarkers(t_jsoundfile *x, long id)
{
    if (!x || !x->markers)
        return 0;
    // The block: chunk id and size, the count at 8, then records of id (2), position (4) and a
    // name counted by its first byte, each padded to even. A record is read only when it is
    // whole inside the block.
    const char *block = x->markers;
    // The limit is the block's allocated size, not the size field stored in the chunk, so every
    // check below is against memory that exists. Ten bytes are the chunk header and the count.
    const t_ptr_uint size = sysmem_ptrsize(x->markers);
    if (size < 10)
        return 0;
    uint16_t count;
    std::memcpy(&count, block + 8, 2);
    t_ptr_uint at = 10;
    for (unsigned i = 0; i < count; ++i) {
        // Seven bytes are the id, the position and the name's length byte, which must be inside
        // the block before the length can be read.
        if (at + 7 > size)
            break;
        const unsigned length = static_cast<unsigned char>(block[at + 6]);
        // The length byte counts towards the padding: a 4-letter name takes 7 + 4 + 1 = 12 bytes,
        // a 5-letter name 7 + 5 = 12. The check below leaves out the pad byte, so a last record
        // without one is still accepted.
        const t_ptr_uint record = 7 + length + ((length & 1) == 0 ? 1 : 0);
        if (at + 7 + length > size)
            break;
        // Ids compare as signed 16-bit numbers: one stored as 0xFFFF matches -1, not 65535.
        if (hostInt16(block + at) == id) {
            // Unsigned, so positions from 2^31 up do not turn negative.
            uint32_t position;
            std::memcpy(&position, block + at + 2, 4);
            return position;
        }
        at += record;
    }
    return 0;
}

void jsoundfile_initclass(void)
{
    if (g_jsoundfileClass)
        return;
    t_class *c = class_new("jsoundfile", zov::asMethod(&jsoundfile_new), zov::asMethod(&jsoundfile_free),
                           sizeof(t_jsoundfile), nullptr, ATOM_VARLIST, 0);
    if (!c)
        return;
    // The names are what callers look up. All functions are stored as one generic method type, so
    // the compiler cannot check a caller's arguments; a changed signature means changing the
    // callers too.
    const struct {
        const char *name;
        method fn;
    } messages[] = {
        {"open", zov::asMethod(&jsoundfile_open)},
        {"close", zov::asMethod(&jsoundfile_close)},
        {"readfloats", zov::asMethod(&jsoundfile_readfloats)},
        {"writefloats", zov::asMethod(&jsoundfile_writefloats)},
        {"sr", zov::asMethod(&jsoundfile_sr)},
        {"getsr", zov::asMethod(&jsoundfile_getsr)},
        {"format", zov::asMethod(&jsoundfile_format)},
        {"getformat", zov::asMethod(&jsoundfile_getformat)},
        {"getchannelcount", zov::asMethod(&jsoundfile_getchannelcount)},
        {"getlength", zov::asMethod(&jsoundfile_getlength)},
        {"getsustainloopmode", zov::asMethod(&jsoundfile_getsustainloopmode)},
        {"getsustainloopstart", zov::asMethod(&jsoundfile_getsustainloopstart)},
        {"getsustainloopend", zov::asMethod(&jsoundfile_getsustainloopend)},
        {"getreleaseloopmode", zov::asMethod(&jsoundfile_getreleaseloopmode)},
        {"getreleaseloopstart", zov::asMethod(&jsoundfile_getreleaseloopstart)},
        {"getreleaseloopend", zov::asMethod(&jsoundfile_getreleaseloopend)},
        {"getbasepitch", zov::asMethod(&jsoundfile_getbasepitch)},
        {"getdetune", zov::asMethod(&jsoundfile_getdetune)},
        {"getlowpitch", zov::asMethod(&jsoundfile_getlowpitch)},
        {"gethighpitch", zov::asMethod(&jsoundfile_gethighpitch)},
        {"getlowvelocity", zov::asMethod(&jsoundfile_getlowvelocity)},
        {"gethighvelocity", zov::asMethod(&jsoundfile_gethighvelocity)},
        {"getgain", zov::asMethod(&jsoundfile_getgain)},
        {"searchmarkers", zov::asMethod(&jsoundfile_searchmarkers)},
        {"start", zov::asMethod(&jsoundfile_start)},
        {"stop", zov::asMethod(&jsoundfile_stop)},
        {"pause", zov::asMethod(&jsoundfile_pause)},
        {"resume", zov::asMethod(&jsoundfile_resume)},
        {"loop", zov::asMethod(&jsoundfile_loop)},
        {"speed", zov::asMethod(&jsoundfile_speed)},
        {"getposition", zov::asMethod(&jsoundfile_getposition)},
        {"preparetoplay", zov::asMethod(&jsoundfile_preparetoplay)},
        {"playsamples", zov::asMethod(&jsoundfile_playsamples)},
        {"setcallback", zov::asMethod(&jsoundfile_setcallback)},
    };
    for (const auto &m : messages)
        class_addmethod(c, m.fn, m.name, ATOM_NOTCALLABLE, 0);
    // Tied to the struct field by offset and type, so the field must stay a char.
    // jsoundfile_readfloats looks at it on each call, so a change takes effect at the next read
    // without reopening.
    class_addattr(c, attr_offset_new("forcefloat", gensym("char"), 0, nullptr, nullptr,
                                     offsetof(t_jsoundfile, forcefloat)));
    class_register(gensym("nobox"), c);
    // Set last, so if class_new fails the pointer stays null and a later call tries again.
    g_jsoundfileClass = c;
}

} // extern "C"
