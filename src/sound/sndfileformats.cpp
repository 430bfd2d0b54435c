/* libsndfile reads through its virtual I/O over the toolkit's stream, from the position the
   stream had when the reader was asked for (the format manager may hand one stream to several
   formats in turn). A reader keeps its own read position so that consecutive blocks cost no
   seek. */

#include "sound/sndfileformats.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "files/filehandle.h"
#include "files/soundfileheader.h"
#include "sound/audioformats.h"

namespace zov::sound {
namespace {

const char *const kWavName = "WAV file";
const char *const kAiffName = "AIFF file";

/* Frames one read of an interleaved scratch buffer covers: about 64 KB of samples. */
int framesPerPiece(int channels) { return std::max(1, 16384 / std::max(1, channels)); }

// What the read callbacks get as user data. libsndfile keeps the pointer, so the view must stay at
// one address until the file is closed.
struct InputView {
    juce::InputStream *in;
    // Where the sound file begins in the stream; positions given to libsndfile are relative to it.
    juce::int64 base;
};

// A stream of unknown length, which reports a negative total, counts as empty.
sf_count_t inputLength(void *user)
{
    auto *v = static_cast<InputView *>(user);
    const juce::int64 total = v->in->getTotalLength();
    return total > v->base ? total - v->base : 0;
}

// Turns an offset within the sound file into a stream position. With base 100 and a total of 600,
// -10 from the end is 490 in the file and 590 in the stream.
sf_count_t inputSeek(sf_count_t offset, int whence, void *user)
{
    auto *v = static_cast<InputView *>(user);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += v->in->getPosition() - v->base;
    else if (whence == SEEK_END)
        target += inputLength(user);
    if (target < 0)
        return -1;
    v->in->setPosition(v->base + target);
    // Answers where the stream really landed, since setPosition may stop short of the target.
    return v->in->getPosition() - v->base;
}

// Repeats until the count is met or the stream gives nothing more, because one read may return
// less than was asked.
sf_count_t inputRead(void *ptr, sf_count_t count, void *user)
{
    auto *v = static_cast<InputView *>(user);
    sf_count_t done = 0;
    while (done < count) {
        // The stream takes an int count, so a larger request is split.
        const int want = int(std::min<sf_count_t>(count - done, INT_MAX));
        const int got = v->in->read(static_cast<char *>(ptr) + done, want);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

// Fills the write slot of a table used only for reading; it reports that nothing was written.
sf_count_t inputWrite(const void *, sf_count_t, void *) { return 0; }

sf_count_t inputTell(void *user)
{
    auto *v = static_cast<InputView *>(user);
    return v->in->getPosition() - v->base;
}

// Filled by position: length, seek, read, write, tell is the order in which SF_VIRTUAL_IO declares
// its callbacks.
SF_VIRTUAL_IO inputIo{inputLength, inputSeek, inputRead, inputWrite, inputTell};

/* The stream's writes, tracking the length written so far for libsndfile's end-relative
   seeks (it rewrites the header on close). */
struct OutputView {
    juce::OutputStream *out;
    juce::int64 base;
    // The furthest point written, relative to base.
    juce::int64 end;
};

// An output stream has no length to ask for, so the tracked end stands in for it.
sf_count_t outputLength(void *user)
{
    auto *v = static_cast<OutputView *>(user);
    return v->end;
}

// Like inputSeek, but the end is the furthest point written, and a stream that cannot move answers
// -1.
sf_count_t outputSeek(sf_count_t offset, int whence, void *user)
{
    auto *v = static_cast<OutputView *>(user);
    juce::int64 target = offset;
    if (whence == SEEK_CUR)
        target += v->out->getPosition() - v->base;
    else if (whence == SEEK_END)
        target += v->end;
    if (target < 0 || !v->out->setPosition(v->base + target))
        return -1;
    return target;
}

sf_count_t outputRead(void *, sf_count_t, void *) { return 0; }

// A write counts in full or not at all: when the stream fails, 0 is reported.
sf_count_t outputWrite(const void *ptr, sf_count_t count, void *user)
{
    auto *v = static_cast<OutputView *>(user);
    if (count <= 0 || !v->out->write(ptr, size_t(count)))
        return 0;
    // The maximum keeps the end in place when earlier bytes are rewritten: after 1000 bytes, a
    // 50-byte rewrite at 0 leaves it at 1000.
    v->end = std::max(v->end, v->out->getPosition() - v->base);
    return count;
}

sf_count_t outputTell(void *user)
{
    auto *v = static_cast<OutputView *>(user);
    return v->out->getPosition() - v->base;
}

SF_VIRTUAL_IO outputIo{outputLength, outputSeek, outputRead, outputWrite, outputTell};

// The stored size of a sample as the reader reports it; encodings not listed are reported as 16.
// Reading does not depend on it, since libsndfile converts to int or float.
unsigned bitsOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return 8;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    default:
        return 16;
    }
}

/* Samples as the toolkit wants them: 32-bit integers, most significant bits first, or float
   bits for floating-point files. */
class SndfileReader : public juce::AudioFormatReader {
public:
    // Takes over the stream, the view and the open file. Moving the unique_ptr leaves the view at
    // its address, which libsndfile still holds.
    SndfileReader(juce::InputStream *in, const char *name, std::unique_ptr<InputView> view, SNDFILE *file,
                  const SF_INFO &info)
        : juce::AudioFormatReader(in, name), view_(std::move(view)), file_(file)
    {
        sampleRate = info.samplerate;
        numChannels = unsigned(info.channels);
        lengthInSamples = info.frames;
        bitsPerSample = bitsOf(info.format);
        const int sub = info.format & SF_FORMAT_SUBMASK;
        // Doubles are marked as floating point too, because they are read through sf_readf_float
        // and arrive as 32-bit floats.
        usesFloatingPointData = sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
    }

    // Closed here, before the view and then the base class's stream are destroyed, as the
    // callbacks use both.
    ~SndfileReader() override { sf_close(file_); }

    // Reads interleaved pieces into the scratch buffer and spreads them over the destination
    // channels. Only a failed seek gives false; missing frames become zeros.
    bool readSamples(int *const *dest, int destCount, int destOffset, juce::int64 start, int count) override
    {
        // Cuts the count to what the length allows and zeroes the range when the request runs past
        // it; a start beyond the end leaves nothing to read.
        clearSamplesBeyondAvailableLength(dest, destCount, destOffset, start, count, lengthInSamples);
        if (count <= 0)
            return true;
        if (start != position_) {
            if (sf_seek(file_, start, SEEK_SET) < 0) {
                // After a failed seek the file's position is unknown. -1 matches no valid start,
                // so the next read seeks again.
                position_ = -1;
                return false;
            }
            position_ = start;
        }
        const int channels = int(numChannels);
        const int piece = framesPerPiece(channels);
        // Room for one piece: 8192 frames in stereo, 16384 samples.
        scratch_.resize(size_t(piece) * size_t(channels));
        int done = 0;
        while (done < count) {
            const int want = std::min(piece, count - done);
            // Float samples go into the int buffer as their bits; both types are 32 bits wide, so
            // one buffer and one copy loop serve both.
            const sf_count_t got = usesFloatingPointData
                                       ? sf_readf_float(file_, reinterpret_cast<float *>(scratch_.data()), want)
                                       : sf_readf_int(file_, scratch_.data(), want);
            // An error result counts as no frames and ends the loop below like a short read.
            const int n = got > 0 ? int(got) : 0;
            for (int c = 0; c < destCount && c < channels; ++c) {
                if (int *d = dest[c]) {
                    d += destOffset + done;
                    const int *s = scratch_.data() + c;
                    // Picks one channel out of the interleaved frames: in stereo, frame 3 of
                    // channel 1 is at 1 + 3 * 2 = 7.
                    for (int i = 0; i < n; ++i)
                        d[i] = s[size_t(i) * size_t(channels)];
                }
            }
            done += n;
            // Advances by the frames really read, so the next block in sequence matches and needs
            // no seek.
            position_ += n;
            if (n < want)
                break;
        }
        if (done < count) {
            // Fewer frames than the header promised: the rest is silence.
            for (int c = 0; c < destCount; ++c)
                if (dest[c])
                    std::fill(dest[c] + destOffset + done, dest[c] + destOffset + count, 0);
        }
        return true;
    }

    // Reads straight into interleaved floats, without the scratch buffer. Frames before 0 or past
    // the end are zeros: for start -10, 100 frames and a length of 50, that is 10 of silence, 50
    // read and 40 of silence.
    bool readFloats(float *dest, juce::int64 start, juce::int64 frames)
    {
        const size_t channels = numChannels;
        // The part of the request that lies before the file begins, at most all of it.
        const juce::int64 before = std::clamp<juce::int64>(-start, 0, frames);
        // The frames that really exist in what is left of the request; 0 when it starts past the
        // end.
        const juce::int64 wanted = std::clamp<juce::int64>(lengthInSamples - (start + before), 0, frames - before);
        // Shares position_ with readSamples, so the two can be mixed. No seek is made when there
        // is nothing to read.
        if (wanted > 0 && start + before != position_) {
            if (sf_seek(file_, start + before, SEEK_SET) < 0) {
                position_ = -1;
                return false;
            }
            position_ = start + before;
        }
        std::fill(dest, dest + size_t(before) * channels, 0.0f);
        sf_count_t got = 0;
        if (wanted > 0)
            got = std::max<sf_count_t>(0, sf_readf_float(file_, dest + size_t(before) * channels, wanted));
        position_ += got;
        // Starts from what was really read, so a file that ends early is filled out with silence
        // as well.
        std::fill(dest + size_t(before + got) * channels, dest + size_t(frames) * channels, 0.0f);
        return true;
    }

private:
    // Owned so that it lives as long as the open file that points to it.
    std::unique_ptr<InputView> view_;
    SNDFILE *file_;
    // The next frame libsndfile will deliver, or -1 when unknown; a newly opened file stands at 0.
    juce::int64 position_ = 0;
    std::vector<int> scratch_;
};

// Compares the container type only; the mask removes the sample encoding and byte order that share
// the same number.
bool majorIn(int format, std::initializer_list<int> majors)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    return std::find(majors.begin(), majors.end(), major) != majors.end();
}

/* The container's first twelve bytes: a chunk id and a form type at 8. libsndfile opens every
   format it knows, so only our own containers reach it (its Ogg reader leaks on damaged
   streams, and decoding a FLAC file only to refuse it is wasted work). */
bool startsAs(juce::InputStream *in, std::initializer_list<const char *> ids, std::initializer_list<const char *> forms)
{
    const juce::int64 start = in->getPosition();
    char head[12] = {};
    const bool whole = in->read(head, 12) == 12;
    // Put back even when the bytes do not match, so the next format to look at this stream starts
    // from the same place.
    in->setPosition(start);
    auto among = [](const char *p, std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [p](const char *n) { return std::memcmp(p, n, 4) == 0; });
    };
    // Fewer than twelve bytes never match. Bytes 4 to 7, the chunk's size, are not compared.
    return whole && among(head, ids) && among(head + 8, forms);
}

// Opens from the stream's present position. On failure the stream is neither deleted nor put back,
// which leaves both to the caller.
juce::AudioFormatReader *openWithSndfile(juce::InputStream *in, const char *name, std::initializer_list<int> majors)
{
    // On the heap because its address is given to libsndfile before the reader that will own it
    // exists.
    auto view = std::make_unique<InputView>(InputView{in, in->getPosition()});
    // Zeroed because libsndfile expects a format of 0 when it is to detect the format itself.
    SF_INFO info{};
    SNDFILE *file = sf_open_virtual(&inputIo, SFM_READ, &info, view.get());
    if (!file)
        return nullptr;
    // The file opened, but as another container or with a header no reader can use; it is closed
    // while the view is still alive.
    if (!majorIn(info.format, majors) || info.channels <= 0 || info.frames < 0) {
        sf_close(file);
        return nullptr;
    }
    return new SndfileReader(in, name, std::move(view), file, info);
}

/* A file handle over the bytes behind the stream, for the header reader: a memory block or a
   file. Null for any other stream. */
t_filehandle handleOver(juce::InputStream *in)
{
    t_filehandle fh = nullptr;
    if (auto *memory = dynamic_cast<juce::MemoryInputStream *>(in)) {
        if (sysfile_openptrsize(static_cast<char *>(const_cast<void *>(memory->getData())), memory->getDataSize(), 0,
                                &fh) != 0)
            return nullptr;
    } else if (auto *file = dynamic_cast<juce::FileInputStream *>(in)) {
        // The file is opened a second time by its path, so reading the header does not move the
        // stream.
        if (zov::files::openFileHandle(file->getFile().getFullPathName().toRawUTF8(), 1, false, &fh) != 0)
            return nullptr;
    }
    return fh;
}

/* The system's WAVE layout at the data offset its header gives: integers of 1 to 4 bytes
   (8-bit unsigned), 32 or 64-bit floats, little-endian. */
class SystemWaveReader : public juce::AudioFormatReader {
public:
    // Only the layout comes from the header info; the samples are read from the stream, which the
    // base class takes over.
    SystemWaveReader(juce::InputStream *in, const t_soundfileinfo &info, juce::int64 base)
        : juce::AudioFormatReader(in, kWavName), compression_(info.compression), sampleSize_(int(info.samplesize)),
          dataStart_(base + info.dataoffset)
    {
        sampleRate = info.samplerate;
        numChannels = unsigned(info.channels);
        lengthInSamples = info.frames;
        bitsPerSample = unsigned(info.samplesize * 8);
        // Both float sizes are delivered as 32-bit float bits; see sample().
        usesFloatingPointData = compression_ == fourcc("FL32") || compression_ == fourcc("FL64");
    }

    bool readSamples(int *const *dest, int destCount, int destOffset, juce::int64 start, int count) override
    {
        clearSamplesBeyondAvailableLength(dest, destCount, destOffset, start, count, lengthInSamples);
        if (count <= 0)
            return true;
        const int channels = int(numChannels);
        // A 24-bit stereo frame takes 6 bytes, so a piece of at most 65536 bytes holds 10922 whole
        // frames.
        const size_t frameBytes = size_t(channels) * size_t(sampleSize_);
        const int piece = std::max(1, int(65536 / frameBytes));
        bytes_.resize(size_t(piece) * frameBytes);
        int done = 0;
        // Seeks on every call instead of keeping a position. If the seek fails nothing is read,
        // and the fill at the end makes the whole block silent.
        if (input->setPosition(dataStart_ + start * juce::int64(frameBytes))) {
            while (done < count) {
                const int want = std::min(piece, count - done);
                const int got = std::max(0, input->read(bytes_.data(), int(size_t(want) * frameBytes)));
                // Only whole frames count; the bytes of a frame cut off by the end of the file are
                // dropped.
                const int n = int(size_t(got) / frameBytes);
                for (int c = 0; c < destCount && c < channels; ++c)
                    if (dest[c])
                        for (int i = 0; i < n; ++i)
                            dest[c][destOffset + done + i] = sample(bytes_.data() + size_t(i) * frameBytes +
                                                                    size_t(c) * size_t(sampleSize_));
                done += n;
                if (n < want)
                    break;
            }
        }
        // Fills whatever was not read, after a failed seek as well as after a short file; when all
        // was read the range is empty.
        for (int c = 0; c < destCount; ++c)
            if (dest[c])
                std::fill(dest[c] + destOffset + done, dest[c] + destOffset + count, 0);
        return true;
    }

private:
    // Turns one stored sample into the 32-bit word the reader delivers, building it byte by byte
    // so that the host's byte order does not matter.
    int sample(const unsigned char *p) const
    {
        if (compression_ == fourcc("FL64")) {
            uint64_t bits = 0;
            // From the last byte down, because the most significant byte is stored last.
            for (int b = 7; b >= 0; --b)
                bits = (bits << 8) | p[b];
            double d;
            std::memcpy(&d, &bits, 8);
            // The double is narrowed to a float and its bits are returned, as
            // usesFloatingPointData promises 32-bit floats.
            const float f = float(d);
            int out;
            std::memcpy(&out, &f, 4);
            return out;
        }
        // Flipping the top bit turns unsigned 8-bit samples, centred on 0x80, into signed ones:
        // 0x80 gives 0 and 0xFF gives 0x7F000000.
        if (compression_ == fourcc("UNSN"))
            return int(uint32_t(p[0] ^ 0x80) << 24);
        uint32_t v = 0;
        for (int b = sampleSize_ - 1; b >= 0; --b)
            v = (v << 8) | p[b];
        // Moves the sample to the top of the word: bytes 34 12 make 0x1234 and then 0x12340000. At
        // 4 bytes the shift is 0, so 32-bit floats pass through unchanged.
        return int(v << (32 - 8 * sampleSize_));
    }

    uint32_t compression_;
    int sampleSize_;
    juce::int64 dataStart_;
    std::vector<unsigned char> bytes_;
};

// The second attempt at a WAV file, with the system's header reader in place of libsndfile. A null
// answer leaves the stream with the caller.
juce::AudioFormatReader *openSystemWave(juce::InputStream *in)
{
    const juce::int64 base = in->getPosition();
    // The handle covers the bytes from their beginning, so it fits only a stream that stands at 0.
    t_filehandle fh = base == 0 ? handleOver(in) : nullptr;
    if (!fh)
        return nullptr;
    t_soundfileinfo info{};
    const short err = zov::files::soundfileInfoFromHandle(fh, fourcc("WAVE"), &info);
    // Closed before the result is looked at, so every way out leaves it closed; the info is all
    // that is needed from it.
    sysfile_close(fh);
    if (err != 0)
        return nullptr;
    const uint32_t c = info.compression;
    // Only pairs of encoding and size that sample() can decode pass. A 'NONE' file of 1-byte
    // samples, for example, is refused.
    const bool integer = (c == fourcc("NONE") && info.samplesize >= 2 && info.samplesize <= 4) ||
                         (c == fourcc("UNSN") && info.samplesize == 1);
    const bool floating = (c == fourcc("FL32") && info.samplesize == 4) || (c == fourcc("FL64") && info.samplesize == 8);
    if (!integer && !floating)
        return nullptr;
    return new SystemWaveReader(in, info, base);
}

/* 32-bit AIFF through libsndfile: float samples as an AIFC of 'FL32', integers as AIFF. */
class SndfileAiffWriter : public juce::AudioFormatWriter {
public:
    // The view starts at the stream's present position with nothing written. If the rate, channels
    // or format do not suit libsndfile, file_ stays null and ok() tells.
    SndfileAiffWriter(juce::OutputStream *out, double rate, unsigned channels, bool floatFlag)
        : juce::AudioFormatWriter(out, kAiffName, rate, channels, 32), view_{out, out->getPosition(), 0}
    {
        usesFloatingPointData = floatFlag;
        SF_INFO info{};
        // libsndfile takes whole rates, so a fraction is cut off.
        info.samplerate = int(rate);
        info.channels = int(channels);
        info.format = SF_FORMAT_AIFF | (floatFlag ? SF_FORMAT_FLOAT : SF_FORMAT_PCM_32);
        if (info.samplerate > 0 && info.channels > 0 && sf_format_check(&info))
            file_ = sf_open_virtual(&outputIo, SFM_WRITE, &info, &view_);
    }

    ~SndfileAiffWriter() override
    {
        // Closing makes libsndfile finish the header through the view, so it must come before the
        // base class deletes the stream.
        if (file_)
            sf_close(file_);
        else
            output = nullptr; // never made: the stream goes back to the caller
    }

    // To be asked before the first write, which uses the file without testing it.
    bool ok() const { return file_ != nullptr; }

    // The reverse of the reader's loop: gathers separate channels into interleaved pieces, 8192
    // frames at a time in stereo.
    bool write(const int **samples, int count) override
    {
        const int channels = int(numChannels);
        const int piece = framesPerPiece(channels);
        scratch_.resize(size_t(piece) * size_t(channels));
        for (int done = 0; done < count;) {
            const int n = std::min(piece, count - done);
            // In stereo, frame 3 of channel 1 goes to 3 * 2 + 1 = 7; a null channel becomes
            // silence.
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    scratch_[size_t(i) * size_t(channels) + size_t(c)] = samples[c] ? samples[c][done + i] : 0;
            const sf_count_t wrote = usesFloatingPointData
                                         ? sf_writef_float(file_, reinterpret_cast<const float *>(scratch_.data()), n)
                                         : sf_writef_int(file_, scratch_.data(), n);
            // A piece written only in part is a failure; pieces before it are already in the
            // stream.
            if (wrote != n)
                return false;
            done += n;
        }
        return true;
    }

private:
    // A member so that its address stays fixed while libsndfile holds it.
    OutputView view_;
    SNDFILE *file_ = nullptr;
    std::vector<int> scratch_;
};

} // namespace

// True only for a reader made by openWithSndfile whose seek succeeded. A null reader, or any other
// kind such as SystemWaveReader, gives false and the destination is untouched, so the caller must
// read another way.
bool readInterleavedFloats(juce::AudioFormatReader *reader, float *dest, juce::int64 start, juce::int64 frames)
{
    auto *ours = dynamic_cast<SndfileReader *>(reader);
    return ours && ours->readFloats(dest, start, frames);
}

// Both formats offer the toolkit's own list of WAV rates.
juce::Array<int> SndfileFormat::getPossibleSampleRates() { return juce::WavAudioFormat().getPossibleSampleRates(); }
bool SndfileFormat::canDoStereo() { return true; }
bool SndfileFormat::canDoMono() { return true; }

SndfileWavFormat::SndfileWavFormat() : SndfileFormat(kWavName, juce::StringArray{".wav", ".bwf"}) {}
SndfileWavFormat::~SndfileWavFormat() = default;
// WAV writing is left entirely to the toolkit's format, so the depths are the ones it can write.
juce::Array<int> SndfileWavFormat::getPossibleBitDepths() { return writers_.getPossibleBitDepths(); }

juce::AudioFormatReader *SndfileWavFormat::createReaderFor(juce::InputStream *in, bool deleteStreamIfOpeningFails)
{
    if (!in)
        return nullptr;
    // Tests twelve bytes before any decoder is tried; a stream that does not match is deleted only
    // if the caller asked.
    if (!startsAs(in, {"RIFF", "RIFX", "RF64"}, {"WAVE"})) {
        if (deleteStreamIfOpeningFails)
            delete in;
        return nullptr;
    }
    // Noted before libsndfile moves the stream.
    const juce::int64 start = in->getPosition();
    juce::AudioFormatReader *reader = openWithSndfile(in, kWavName, {SF_FORMAT_WAV, SF_FORMAT_WAVEX, SF_FORMAT_RF64});
    if (!reader) {
        // The rewind is needed because openSystemWave takes the present position as the file's
        // start and gives up unless it is 0.
        in->setPosition(start);
        reader = openSystemWave(in);
    }
    // When neither way worked the stream still has no owner, so this is the one place it is
    // deleted after the attempts.
    if (!reader && deleteStreamIfOpeningFails)
        delete in;
    return reader;
}

juce::AudioFormatWriter *SndfileWavFormat::createWriterFor(juce::OutputStream *out, double rate, unsigned channels,
                                                           int bits, const juce::StringPairArray &metadata, int quality)
{
    return writers_.createWriterFor(out, rate, channels, bits, metadata, quality);
}

SndfileAiffFormat::SndfileAiffFormat() : SndfileFormat(kAiffName, juce::StringArray{".aiff", ".aif"}) {}
SndfileAiffFormat::~SndfileAiffFormat() = default;
// Of these, 32 goes through SndfileAiffWriter and the rest through the toolkit's writer.
juce::Array<int> SndfileAiffFormat::getPossibleBitDepths() { return {8, 16, 24, 32}; }

juce::AudioFormatReader *SndfileAiffFormat::createReaderFor(juce::InputStream *in, bool deleteStreamIfOpeningFails)
{
    if (!in)
        return nullptr;
    // A stream that is not a FORM of type AIFF or AIFC never reaches libsndfile; there is no
    // second decoder to try as there is for WAV.
    juce::AudioFormatReader *reader =
        startsAs(in, {"FORM"}, {"AIFF", "AIFC"}) ? openWithSndfile(in, kAiffName, {SF_FORMAT_AIFF}) : nullptr;
    if (!reader && deleteStreamIfOpeningFails)
        delete in;
    return reader;
}

// Metadata and quality are not used, and 32-bit samples are written as integers.
juce::AudioFormatWriter *SndfileAiffFormat::createWriterFor(juce::OutputStream *out, double rate, unsigned channels,
                                                            int bits, const juce::StringPairArray &, int)
{
    return createWriterFor(out, rate, channels, bits, false);
}

juce::AudioFormatWriter *SndfileAiffFormat::createWriterFor(juce::OutputStream *out, double rate, unsigned channels,
                                                            int bits, bool floatFlag)
{
    if (!out)
        return nullptr;
    // The float flag has no effect here, as it applies to 32 bits only.
    if (bits != 32)
        return writers_.createWriterFor(out, rate, channels, bits, {}, 0);
    auto writer = std::make_unique<SndfileAiffWriter>(out, rate, channels, floatFlag);
    // A writer that could not open its file is deleted here, and its destructor lets go of the
    // stream first, so the caller still owns the stream after a null answer.
    return writer->ok() ? writer.release() : nullptr;
}

} // namespace zov::sound
