"""The mix bus's master-chain impulse response.

A gentle, minimum-phase colour of a mastering chain, per channel a chain of
RBJ biquads at 96 kHz:

    low-end weight   peak  +1.2 dB at 70 Hz, Q 0.7   (right: +1.0 dB at 78 Hz)
    mid relief       peak  -0.4 dB at 350 Hz, Q 0.9  (right: -0.5 dB at 330 Hz)
    slight air       shelf +0.8 dB from 14 kHz       (right: +0.6 dB from 15 kHz)
    smooth roll-off  shelf -2.5 dB from 26 kHz, Q 0.5 (right: -2.8 dB from 25 kHz)

Every section is minimum phase and none is a steep low-pass, so the main
energy sits at sample 0 and the response adds no delay. The bells return to 0 dB at DC, so the taps sum to 1
(the level of a mix does not change when the bus blends the response in). The
slowest section (the 70 Hz bell) has decayed by far more than 120 dB after
4096 frames; a half-Hann fade over the last 1024 frames and exact zeros in the
final 64 make the end clean all the same.

Written as a plain 44-byte-header RIFF WAVE file, IEEE float (format 3),
2 channels, 96000 Hz, 32 bits, 4096 frames.
"""

import math
import struct

import numpy as np

import velmor_circuits as vc

RATE = 96000
FRAMES = 4096
FILE_NAME = "VelmorBusMasterChainStereoIR96.wav"

CHANNELS = [
    [("peak", 70.0, 1.2, 0.7), ("peak", 350.0, -0.4, 0.9), ("hshelf", 14000.0, 0.8, 0.7), ("hshelf", 26000.0, -2.5, 0.5)],
    [("peak", 78.0, 1.0, 0.7), ("peak", 330.0, -0.5, 0.9), ("hshelf", 15000.0, 0.6, 0.7), ("hshelf", 25000.0, -2.8, 0.5)],
]


def channel_response(sections):
    sec = [vc.biquad(kind, f0, g, q, RATE) for kind, f0, g, q in sections]
    n = 1 << 16
    w = 2 * math.pi * np.arange(n // 2 + 1) / n
    h = np.fft.irfft(vc.sections_response(sec, w), n)[:FRAMES]
    fade = np.ones(FRAMES)
    fade[FRAMES - 1024:] = 0.5 * (1 + np.cos(np.linspace(0, math.pi, 1024)))
    fade[FRAMES - 64:] = 0.0
    return h * fade


def impulse_response():
    return np.stack([channel_response(s) for s in CHANNELS]).astype(np.float32)


def wav_bytes(ir):
    channels, frames = ir.shape
    data = np.ascontiguousarray(ir.T).astype("<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, channels, RATE, RATE * 4 * channels, 4 * channels, 32)
    header += b"data" + struct.pack("<I", len(data))
    assert len(header) == 44
    return header + data
