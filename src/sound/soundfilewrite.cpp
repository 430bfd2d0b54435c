/* "writefloats": the file named at the last open is replaced through a temporary beside it
   (synced, renamed over), so a write that fails leaves the old file whole.

   Each writer gets what it stores: writers of 32-bit floats (WAV at 32 bits, AIFF and raw at
   32 bits with the float flag) get the floats' bits; every other writer gets integers, the
   sample clamped to -1..1 (NaN as 0) and scaled by 2147483647, whose top bits it keeps. */

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "files/fileentry.h"
#include "kernel/console.h"
#include "sound/audioformats.h"
#include "sound/rawaudioformat.h"
#include "sound/sndfileformats.h"
#include "sound/soundfile.h"

using zov::sound::fourcc;

namespace {

/* A seekable stream over a descriptor it does not own. A failed write or seek is noted in
   `failed`, which outlives the stream (the writer deletes it when it finishes the header). */
class DescriptorOutputStream : public juce::OutputStream {
public:
    DescriptorOutputStream(int fd, bool &failed) : fd_(fd), failed_(failed) {}

    void flush() override {}

    bool setPosition(juce::int64 position) override
    {
        if (position < 0 || lseek(fd_, off_t(position), SEEK_SET) < 0) {
            failed_ = true;
            return false;
        }
        position_ = position;
        return true;
    }

    juce::int64 getPosition() override { return position_; }

    bool write(const void *data, size_t size) override
    {
        const char *p = static_cast<const char *>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                failed_ = true;
                return false;
            }
            p += n;
            size -= size_t(n);
            position_ += n;
        }
        return true;
    }

private:
    int fd_;
    bool &failed_;
    juce::int64 position_ = 0;
};

juce::AudioFormatWriter *makeWriter(uint32_t format, juce::OutputStream *out, double rate, unsigned channels,
                                    int bits, bool floatFlag)
{
    if (format == fourcc("AIFF"))
        return zov::sound::SndfileAiffFormat().createWriterFor(out, rate, channels, bits, floatFlag);
    if (format == fourcc("FLAC"))
        return juce::FlacAudioFormat().createWriterFor(out, rate, channels, bits, {}, 0);
    if (format == fourcc("WAVE"))
        return zov::sound::SndfileWavFormat().createWriterFor(out, rate, channels, bits, {}, 0);
    return OSTRawAudioFormat().createWriterFor(out, rate, channels, bits, {}, 0, floatFlag);
}

inline int integerSample(float v)
{
    if (!(v == v))
        return 0;
    return int(double(std::clamp(v, -1.0f, 1.0f)) * 2147483647.0);
}

const char *const kNoStream =
    "jsoundfile_writefloats: could not create output stream. check permissions of output directory.";
const char *const kWriteFailed = "jsoundfile_writefloats: not enough memory for file, try running in 64-bits";

} // namespace

extern "C" t_zov_err jsoundfile_writefloats(t_jsoundfile *x, const float *source, t_atom_long frames, long channels,
                                            long bits, long floatflag)
{
    if (!x || !source || frames <= 0 || channels <= 0)
        return -1;
    if (!x->file) {
        error("%s", kNoStream);
        return -1;
    }
    zov::files::AtomicReplacement replacement;
    if (replacement.begin(x->file, zov::files::ReplaceOptions{}, nullptr, true) != 0) {
        error("%s", kNoStream);
        return -1;
    }
    bool failed = false;
    auto stream = std::make_unique<DescriptorOutputStream>(replacement.descriptor(), failed);
    const int depth = bits == 0 ? 24 : int(bits);
    std::unique_ptr<juce::AudioFormatWriter> writer(
        makeWriter(x->format, stream.get(), x->samplerate, unsigned(channels), depth, floatflag != 0));
    if (!writer) {
        error("jsoundfile_writefloats: bogus format specified");
        return -1;
    }
    stream.release(); // the writer's now
    const bool asFloat = writer->isFloatingPoint();
    const int piece = int(std::max<long>(1, 65536 / channels));
    std::vector<int> words(size_t(piece) * size_t(channels));
    std::vector<const int *> rows(size_t(channels) + 1, nullptr);
    for (long c = 0; c < channels; ++c)
        rows[size_t(c)] = words.data() + size_t(c) * size_t(piece);
    bool ok = true;
    for (t_atom_long done = 0; ok && done < frames;) {
        const int n = int(std::min<t_atom_long>(piece, frames - done));
        const float *in = source + size_t(done) * size_t(channels);
        for (long c = 0; c < channels; ++c) {
            int *row = words.data() + size_t(c) * size_t(piece);
            for (int i = 0; i < n; ++i) {
                const float v = in[size_t(i) * size_t(channels) + size_t(c)];
                if (asFloat)
                    std::memcpy(&row[i], &v, 4);
                else
                    row[i] = integerSample(v);
            }
        }
        ok = writer->write(rows.data(), n);
        done += n;
    }
    writer.reset(); // writes the header's final sizes
    if (!ok || failed || replacement.commit() != 0) {
        error("%s", kWriteFailed);
        return -1;
    }
    return 0;
}
