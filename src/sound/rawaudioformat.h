/* The headerless sample format: bare big-endian samples, frame by frame, nothing else in the
   file. Its reader assumes one channel of 32-bit words at 44100 Hz and leaves the length to its
   user; its writer stores 8, 16 or 24-bit integers, 32-bit integers or 32-bit floats. */
#ifndef ZOV_SOUND_RAWAUDIOFORMAT_H
#define ZOV_SOUND_RAWAUDIOFORMAT_H

#include <juce_audio_formats/juce_audio_formats.h>

class OSTRawAudioFormat : public juce::AudioFormat {
public:
    OSTRawAudioFormat();
    ~OSTRawAudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override;
    juce::Array<int> getPossibleBitDepths() override;
    bool canDoStereo() override;
    bool canDoMono() override;

    /* Always a reader: the bytes carry no description to check. */
    juce::AudioFormatReader *createReaderFor(juce::InputStream *stream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter *createWriterFor(juce::OutputStream *stream, double sampleRate, unsigned int channels,
                                             int bits, const juce::StringPairArray &metadata, int quality) override;
    using juce::AudioFormat::createWriterFor;
    /* Null for bit depths other than 8, 16, 24 and 32 (the stream is then not taken). With the
       float flag, 32-bit samples are the caller's float bits. */
    juce::AudioFormatWriter *createWriterFor(juce::OutputStream *stream, double sampleRate, unsigned int channels,
                                             int bits, const juce::StringPairArray &metadata, int quality,
                                             bool floatFlag);
};

class OSTRawAudioFormatReader : public juce::AudioFormatReader {
public:
    explicit OSTRawAudioFormatReader(juce::InputStream *stream);

    /* Frames at or past the length read nothing and leave zeros; a null destination is
       skipped. */
    bool readSamples(int *const *destChannels, int numDestChannels, int startOffsetInDestBuffer,
                     juce::int64 startSampleInFile, int numSamples) override;
};

class OSTRawAudioFormatWriter : public juce::AudioFormatWriter {
public:
    OSTRawAudioFormatWriter(juce::OutputStream *stream, double sampleRate, unsigned int channels, unsigned int bits,
                            bool floatFlag);
    ~OSTRawAudioFormatWriter() override;

    bool write(const int **samplesToWrite, int numSamples) override;

private:
    juce::MemoryBlock conversion_;
};

#endif
