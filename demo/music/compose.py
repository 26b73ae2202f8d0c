#!/usr/bin/env python3
"""Composes the sample demo's music: 16 seconds at 120 beats per minute, a pad over
Am - F - C - G, a bell arpeggio in eighths and a soft pulse on the beats. Writes a
16-bit stereo WAV; encode it with `oggenc -q 0 -o halcyrne.ogg halcyrne.wav`."""
import math
import struct
import sys
import wave

RATE = 44100
BEAT = 0.5
SECONDS = 16.0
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
        start = int(b * BEAT * RATE)
        for i in range(int(0.25 * RATE)):
            t = i / RATE
            v = 0.25 * math.exp(-18 * t) * math.sin(2 * math.pi * (55 + 90 * math.exp(-30 * t)) * t)
            left[start + i] += v
            right[start + i] += v
    # Fade out over the last two seconds.
    for i in range(n):
        g = min(1.0, (n - i) / (2.0 * RATE))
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
