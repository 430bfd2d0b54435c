/* A MIDI sensor parser: an audio processor player whose processor, the driver, hands every MIDI
   event of each audio block to the parser's parseMidiMessage, in order of time. The player
   collects the MIDI when it is attached as a MIDI input callback and runs the driver when it is
   attached as an audio device callback. */
#ifndef RUVO_FENNICSENSORS_MIDISENSORPARSER_H
#define RUVO_FENNICSENSORS_MIDISENSORPARSER_H

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <QObject>

class FennicSensors_MIDISensorParserDriver;

class FennicSensors_MIDISensorParser : public QObject, public juce::AudioProcessorPlayer {
    Q_OBJECT

public:
    explicit FennicSensors_MIDISensorParser(QObject *parent = nullptr);
    ~FennicSensors_MIDISensorParser() override;

    virtual void parseMidiMessage(const juce::MidiMessage &message) = 0;

private:
    FennicSensors_MIDISensorParserDriver *driver; // a QObject child
};

class FennicSensors_MIDISensorParserDriver : public QObject, public juce::AudioProcessor {
    Q_OBJECT

public:
    explicit FennicSensors_MIDISensorParserDriver(FennicSensors_MIDISensorParser *parser);

    void processBlock(juce::AudioBuffer<float> &buffer, juce::MidiBuffer &midiMessages) override;

    const juce::String getName() const override { return {}; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor *createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String &) override {}
    void getStateInformation(juce::MemoryBlock &) override {}
    void setStateInformation(const void *, int) override {}

private:
    FennicSensors_MIDISensorParser *parser;
};

#endif
