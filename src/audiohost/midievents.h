/* MIDI between the engine's rings and a plug-in's MIDI buffer. The engine's rings hold
   four-byte elements: status, first data byte, second data byte, 0. */
#ifndef ZOV_AUDIOHOST_MIDIEVENTS_H
#define ZOV_AUDIOHOST_MIDIEVENTS_H

#include <juce_audio_basics/juce_audio_basics.h>

#include "kernel/lockfreequeue.h"

/* Takes the elements waiting in the ring, in order, into the buffer at sample 0: two bytes
   when the status's top three bits are 110 (program change, channel pressure), else three.
   An element without a status byte (first byte below 0x80) is dropped. At most `limit`
   elements are taken, so that a buffer reserved for that many never grows on the audio
   thread; the rest wait for the next call. Answers the number of events added. */
int midieventbuf_tojucemidibuffer(t_lockfreequeue *queue, juce::MidiBuffer &buffer, int limit);
/* Pushes every event of the buffer, in order, as a four-byte element (the message's first
   three bytes, zeros past a shorter message, then 0); sample positions are dropped and an
   event that finds the ring full is dropped. Answers the number pushed. */
int midieventbuf_fromjucemidibuffer(const juce::MidiBuffer &buffer, t_lockfreequeue *queue);

#endif
