/* WAV and AIFF for the toolkit's audio-format framework, read through libsndfile. The toolkit's
   own WAV and AIFF readers trust the header's channel count and sample size (a few hostile bytes
   crash or hang them); libsndfile checks both. The formats keep the toolkit's names and
   suffixes, so what the sound-file object makes of a format name is unchanged.

   Writing goes to the toolkit's writers (WAV 8/16/24 and 32-bit float, AIFF 8/16/24), except
   32-bit AIFF, which libsndfile writes: a float AIFC ('FL32') with the float flag, 32-bit
   integer AIFF without. */
#ifndef ZOV_SOUND_SNDFILEFORMATS_H
#define ZOV_SOUND_SNDFILEFORMATS_H

#include <juce_audio_formats/juce_audio_formats.h>

namespace zov::sound {

/* What the two have in common: the toolkit's sample rates, mono and stereo. */
class SndfileFormat : public juce::AudioFormat {
public:
    using juce::AudioFormat::AudioFormat;
    juce::Array<int> getPossibleSampleRates() override;
    bool canDoStereo() override;
    bool canDoMono() override;
};

/* "WAV file" (.wav, .bwf). The system's own WAVE files of more than 2 channels (their
   sub-format GUID 28 bytes into "fmt "), which libsndfile refuses, are read at the data offset
   the header reader finds, when the stream is a file or a memory block. */
class SndfileWavFormat : public SndfileFormat {
public:
    SndfileWavFormat();
    ~SndfileWavFormat() override;

    juce::Array<int> getPossibleBitDepths() override;
    juce::AudioFormatReader *createReaderFor(juce::InputStream *stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter *createWriterFor(juce::OutputStream *stream, double sampleRate, unsigned int channels,
                                             int bits, const juce::StringPairArray &metadata, int quality) override;
    using juce::AudioFormat::createWriterFor;

private:
    juce::WavAudioFormat writers_;
};

/* "AIFF file" (.aiff, .aif). */
class SndfileAiffFormat : public SndfileFormat {
public:
    SndfileAiffFormat();
    ~SndfileAiffFormat() override;

    juce::Array<int> getPossibleBitDepths() override;
    juce::AudioFormatReader *createReaderFor(juce::InputStream *stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter *createWriterFor(juce::OutputStream *stream, double sampleRate, unsigned int channels,
                                             int bits, const juce::StringPairArray &metadata, int quality) override;
    using juce::AudioFormat::createWriterFor;
    /* At 32 bits: float AIFC with the flag, integer AIFF without; below, the toolkit's writer. */
    juce::AudioFormatWriter *createWriterFor(juce::OutputStream *stream, double sampleRate, unsigned int channels,
                                             int bits, bool floatFlag);

private:
    juce::AiffAudioFormat writers_;
};

/* For a reader these formats made through libsndfile: `frames` interleaved frames of every
   channel from `start` straight into `dest` as libsndfile's floats (the same values as the
   toolkit's integers scaled by 2^-31), zeros before the first frame and past the last. False,
   with `dest` untouched, for any other reader or when the file cannot be read there. */
bool readInterleavedFloats(juce::AudioFormatReader *reader, float *dest, juce::int64 start, juce::int64 frames);

} // namespace zov::sound

#endif
