#!/usr/bin/env python3
"""Composes the sample demo's music: 64 seconds at 120 beats per minute over
Am - F - C - G (two seconds a chord). A pad throughout; a bell arpeggio in eighths from
8 s; a pulse on the beats from 16 s to 48 s and again from 56 s; a bass on the beats
from 32 s to 48 s; from 48 s to 56 s the pulse rests. The sections fall on multiples of
eight seconds, where the demo cuts. Writes a 16-bit stereo WAV; encode it with
`oggenc -q 0 -o halcyrne.ogg halcyrne.wav` (vorbis-tools)."""
import math
import struct
import sys
import wave

RATE = 44100
BEAT = 0.5
SECONDS = 64.0
CHORDS = [[57, 60, 64], [53, 57, 60], [48, 52, 55], [55, 59, 62]]  # MIDI notes


def freq(note):
    return 440.0 * 2 ** ((note - 69) / 12.0)


def main(path):
    n = int(RATE * SECONDS)
    left = [0.0] * n
    right = [0.0] * n
    # Pad: each chord for four beats, soft attack and release, slightly detuned sides.
    for bar in range(int(SECONDS / (4 * BEAT))):
        chord = CHORDS[bar % 4]
        start = int(bar * 4 * BEAT * RATE)
        length = int(4 * BEAT * RATE)
        for note in chord:
            f = freq(note)
            for i in range(length):
                t = i / RATE
                env = min(1.0, t / 0.4) * min(1.0, (length - i) / (0.3 * RATE))
                v = 0.05 * env * (math.sin(2 * math.pi * f * t) + 0.3 * math.sin(4 * math.pi * f * t))
                left[start + i] += v * (1 + 0.002 * math.sin(t * 3))
                right[start + i] += v * (1 - 0.002 * math.sin(t * 3))
    # Bell arpeggio: chord tones an octave up, one per eighth, panned across.
    eighth = BEAT / 2
    for k in range(int(SECONDS / eighth)):
        if k * eighth < 8.0:
            continue
        chord = CHORDS[int(k * eighth / (4 * BEAT)) % 4]
        note = chord[[0, 1, 2, 1][k % 4]] + 12 + (12 if k % 8 == 7 else 0)
        f = freq(note)
        start = int(k * eighth * RATE)
        pan = 0.5 + 0.4 * math.sin(k * 0.7)
        for i in range(int(0.9 * RATE)):
            if start + i >= n:
                break
            t = i / RATE
            v = 0.07 * math.exp(-4.5 * t) * (math.sin(2 * math.pi * f * t) + 0.25 * math.sin(2 * math.pi * 2.76 * f * t))
            left[start + i] += v * (1 - pan)
            right[start + i] += v * pan
    # Pulse on each beat: a short falling sine.
    for b in range(int(SECONDS / BEAT)):
        if not (16.0 <= b * BEAT < 48.0 or b * BEAT >= 56.0):
            continue
        start = int(b * BEAT * RATE)
        for i in range(int(0.25 * RATE)):
            t = i / RATE
            v = 0.25 * math.exp(-18 * t) * math.sin(2 * math.pi * (55 + 90 * math.exp(-30 * t)) * t)
            left[start + i] += v
            right[start + i] += v
    # Bass: the chord's root two octaves down on each beat of the third part.
    for b in range(int(32.0 / BEAT), int(48.0 / BEAT)):
        f = freq(CHORDS[int(b * BEAT / (4 * BEAT)) % 4][0] - 24)
        start = int(b * BEAT * RATE)
        for i in range(int(0.45 * RATE)):
            t = i / RATE
            v = 0.16 * math.exp(-5 * t) * min(1.0, t / 0.01) * math.sin(2 * math.pi * f * t)
            left[start + i] += v
            right[start + i] += v
    # Fade in over the first four seconds and out over the last four.
    for i in range(int(4.0 * RATE)):
        g = i / (4.0 * RATE)
        left[i] *= g
        right[i] *= g
    for i in range(n):
        g = min(1.0, (n - i) / (4.0 * RATE))
        left[i] *= g
        right[i] *= g
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        frames = bytearray()
        for a, b in zip(left, right):
            frames += struct.pack("<hh", int(max(-1, min(1, a)) * 32000), int(max(-1, min(1, b)) * 32000))
        w.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "halcyrne.wav")
