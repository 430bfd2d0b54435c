#!/usr/bin/env python3
"""Writes the assembly tester's three feedback sounds (16-bit mono WAV, 44.1 kHz) into the
folder this script lies in: a short beep for a control moved too early, a click for a value
range reached, a bell for a component passed. Run it again to remake them; the output is the
same every time."""
import math
import os
import struct
import wave

RATE = 44100


def write(name, seconds, sample):
    frames = b"".join(
        struct.pack("<h", int(max(-1.0, min(1.0, sample(i / RATE))) * 32767))
        for i in range(int(seconds * RATE)))
    with wave.open(os.path.join(os.path.dirname(os.path.abspath(__file__)), name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


def fade(t, seconds, edge=0.004):
    return min(1.0, t / edge, (seconds - t) / edge)


# A square-ish 1.2 kHz tone: unmistakably a warning.
write("Ruvo_AssemblyTest_Beep.wav", 0.15,
      lambda t: 0.5 * fade(t, 0.15) * math.tanh(4 * math.sin(2 * math.pi * 1200 * t)))

# A few milliseconds of a damped 3 kHz ring: a tick that does not tire the ear.
write("Ruvo_AssemblyTest_Click.wav", 0.02,
      lambda t: 0.8 * fade(t, 0.02, 0.0005) * math.exp(-t / 0.003) * math.sin(2 * math.pi * 3000 * t))

# Inharmonic partials with long decays: a small bell.
BELL = [(880, 1.0, 0.5), (2090, 0.5, 0.25), (3500, 0.25, 0.12), (5100, 0.12, 0.06)]
write("Ruvo_AssemblyTest_Bell.wav", 0.8,
      lambda t: 0.4 * fade(t, 0.8) * sum(a * math.exp(-t / d) * math.sin(2 * math.pi * f * t)
                                         for f, a, d in BELL))
