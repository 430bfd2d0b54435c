/* The raw format's samples are 32-bit words for the reader whatever was written: the file does
   not say, and the sound-file object gives the reader its length (the stream's size / 4). */

#include "sound/rawaudioformat.h"

#include <algorithm>
#include <cstring>

namespace {

const char *const kRawFormatName = "OST Raw file";

// Bytes 01 02 03 04 give 0x01020304 on any host. Each byte is widened before the shift so that a
// high first byte does not overflow a signed int.
uint32_t be32(const unsigned char *p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

OSTRawAudioFormat::OSTRawAudioFormat() : juce::AudioFormat(kRawFormatName, juce::StringArray{".data", ".raw"}) {}

OSTRawAudioFormat::~OSTRawAudioFormat() = default;

juce::Array<int> OSTRawAudioFormat::getPossibleSampleRates()
{
    return {22050, 32000, 44100, 48000, 88200, 96000, 176400, 192000};
}

juce::Array<int> OSTRawAudioFormat::getPossibleBitDepths() { return {32}; }

bool OSTRawAudioFormat::canDoStereo() { return false; }

bool OSTRawAudioFormat::canDoMono() { return true; }

// The reader owns the stream from here on. The stream is deleted only when the reader could not be
// allocated and the caller asked for that.
juce::AudioFormatReader *OSTRawAudioFormat::createReaderFor(juce::InputStream *stream, bool deleteStreamIfOpeningFails)
{
    if (!stream)
        return nullptr;
    auto *reader = new (std::nothrow) OSTRawAudioFormatReader(stream);
    if (!reader && deleteStreamIfOpeningFails)
        delete stream;
    return reader;
}

// Without a float flag the samples are taken as integers, at 32 bits too.
juce::AudioFormatWriter *OSTRawAudioFormat::createWriterFor(juce::OutputStream *stream, double sampleRate,
                                                            unsigned int channels, int bits,
                                                            const juce::StringPairArray &metadata, int quality)
{
    return createWriterFor(stream, sampleRate, channels, bits, metadata, quality, false);
}

juce::AudioFormatWriter *OSTRawAudioFormat::createWriterFor(juce::OutputStream *stream, double sampleRate,
                                                            unsigned int channels, int bits,
                                                            const juce::StringPairArray &, int, bool floatFlag)
{
    // Refused before a writer exists, so the stream still belongs to the caller.
    if (!stream || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return nullptr;
    return new OSTRawAudioFormatWriter(stream, sampleRate, channels, unsigned(bits), floatFlag);
}

OSTRawAudioFormatReader::OSTRawAudioFormatReader(juce::InputStream *stream)
    : juce::AudioFormatReader(stream, kRawFormatName)
{
    sampleRate = 44100.0;
    bitsPerSample = 32;
    numChannels = 1;
    usesFloatingPointData = false;
    // Until the user sets a length, each read finds nothing available and gives silence.
    lengthInSamples = 0;
}

// Fills the first destination only, since the file is read as one channel. Trouble with the stream
// shows as zeros, not as a false result.
bool OSTRawAudioFormatReader::readSamples(int *const *destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                          juce::int64 startSampleInFile, int numSamples)
{
    if (!destChannels || numSamples <= 0)
        return true;
    // Zeroes the range and reduces numSamples when the request runs past the length: with 100
    // samples, 20 asked from 90 become 10. It can leave 0 or less, hence the test below.
    clearSamplesBeyondAvailableLength(destChannels, numDestChannels, startOffsetInDestBuffer, startSampleInFile,
                                      numSamples, lengthInSamples);
    int *dest = numDestChannels > 0 ? destChannels[0] : nullptr;
    if (numSamples <= 0 || !dest)
        return true;
    dest += startOffsetInDestBuffer;
    // Four bytes to a sample, counted from the start of the stream: sample 1000 lies at byte 4000.
    if (!input->setPosition(startSampleInFile * 4)) {
        std::fill(dest, dest + numSamples, 0);
        return true;
    }
    // Holds 1024 words, so a request for 3000 samples is read as 1024, 1024 and 952.
    unsigned char bytes[4096];
    int done = 0;
    while (done < numSamples) {
        const int want = std::min(numSamples - done, int(sizeof bytes / 4));
        // A negative result counts as nothing read, and the division drops an incomplete last
        // word: 4095 bytes give 1023 samples.
        const int got = std::max(0, input->read(bytes, want * 4)) / 4;
        for (int i = 0; i < got; ++i)
            dest[done + i] = int(be32(bytes + 4 * i));
        done += got;
        // A short read is taken as the end of the data; the loop stops and the remainder is filled
        // below.
        if (got < want)
            break;
    }
    // A file shorter than the length it was given: what is missing is silence.
    std::fill(dest + done, dest + numSamples, 0);
    return true;
}

OSTRawAudioFormatWriter::OSTRawAudioFormatWriter(juce::OutputStream *stream, double rate, unsigned int channels,
                                                 unsigned int bits, bool floatFlag)
    : juce::AudioFormatWriter(stream, kRawFormatName, rate, channels, bits)
{
    // The float flag means nothing at other depths, so a 16-bit writer given it still takes
    // integers.
    usesFloatingPointData = floatFlag && bits == 32;
}

OSTRawAudioFormatWriter::~OSTRawAudioFormatWriter()
{
    // Runs before the base class deletes the stream, so buffered bytes are written while it still
    // exists.
    if (output)
        output->flush();
}

// Packs all the channels into one block, frame by frame, and sends it with a single write. Nothing
// to write counts as success.
bool OSTRawAudioFormatWriter::write(const int **samplesToWrite, int numSamples)
{
    if (numSamples <= 0 || numChannels == 0)
        return true;
    const unsigned width = bitsPerSample / 8;
    // Computed in size_t so that large blocks do not overflow an int: 1000 stereo frames at 16
    // bits take 4000 bytes.
    const size_t bytes = size_t(width) * numChannels * size_t(numSamples);
    // The block only grows and is kept between calls, so blocks of similar size need no new
    // allocation.
    conversion_.ensureSize(bytes, false);
    auto *out = static_cast<unsigned char *>(conversion_.getData());
    // The top `width` bytes of each 32-bit word, most significant first; float bits (the float
    // flag at 32 bits) are stored the same way as an integer's.
    for (int i = 0; i < numSamples; ++i) {
        for (unsigned c = 0; c < numChannels; ++c) {
            // A null channel is written as zeros, which keeps the frame layout intact for the
            // channels after it.
            const uint32_t v = samplesToWrite[c] ? uint32_t(samplesToWrite[c][i]) : 0;
            // At 16 bits 0x12345678 is stored as 12 34: shifts of 24 and 16, with the lower bytes
            // dropped without rounding.
            for (unsigned b = 0; b < width; ++b)
                *out++ = uint8_t(v >> (24 - 8 * b));
        }
    }
    return output->write(conversion_.getData(), bytes);
}
