"""Signals for calibrating and judging the models.

calibration(): what sizes the linear neurons' bias (square waves, low sines,
clipped noise and clicks beyond full scale).
held_out(): the quality test signal: log sweeps at three levels, white and
pink noise bursts at four levels, decaying-tone transients and clicks. It is
made from its own seed and used for nothing but measuring.
"""

import math

import numpy as np


def _sweep(fs, seconds, f0, f1, level):
    t = np.arange(int(seconds * fs)) / fs
    k = math.log(f1 / f0)
    phase = 2 * math.pi * f0 * seconds / k * (np.exp(t * k / seconds) - 1.0)
    fade = np.minimum(1.0, np.minimum(t, seconds - t) / 0.01)
    return level * np.sin(phase) * fade


def _pink(rng, n):
    spectrum = np.fft.rfft(rng.standard_normal(n))
    f = np.arange(spectrum.size)
    spectrum[1:] /= np.sqrt(f[1:])
    spectrum[0] = 0
    x = np.fft.irfft(spectrum, n)
    return x / np.max(np.abs(x))


def _bursts(rng, fs, levels, seconds, pink):
    parts = []
    for level in levels:
        n = int(seconds * fs)
        x = _pink(rng, n) if pink else np.clip(rng.standard_normal(n) / 3.0, -1, 1)
        env = np.minimum(1.0, np.minimum(np.arange(n), n - np.arange(n)) / (0.005 * fs))
        parts += [level * x * env, np.zeros(int(0.05 * fs))]
    return np.concatenate(parts)


def _transients(rng, fs, count, level):
    parts = []
    for i in range(count):
        n = int(0.25 * fs)
        t = np.arange(n) / fs
        f = 40.0 * 2 ** rng.uniform(0, 7)
        tone = np.sin(2 * math.pi * f * t + rng.uniform(0, 6.28)) * np.exp(-t * rng.uniform(8, 40))
        click = np.zeros(n)
        click[0] = rng.uniform(-1, 1)
        x = tone + 0.5 * click
        parts.append(level * (0.3 + 0.7 * rng.uniform()) * x / np.max(np.abs(x)))
    return np.concatenate(parts)


def held_out(fs, seed=20261214):
    rng = np.random.default_rng(seed)
    db = lambda v: 10 ** (v / 20)
    parts = [
        _sweep(fs, 2.0, 20.0, 20000.0, db(-30)),
        _sweep(fs, 2.0, 20.0, 20000.0, db(-12)),
        _sweep(fs, 2.0, 20.0, 20000.0, db(-3)),
        _bursts(rng, fs, [db(-30), db(-18), db(-6), db(0)], 0.35, pink=False),
        _bursts(rng, fs, [db(-30), db(-18), db(-6), db(0)], 0.35, pink=True),
        _transients(rng, fs, 12, db(-2)),
    ]
    gap = np.zeros(int(0.05 * fs))
    out = []
    for p in parts:
        out += [p, gap]
    return np.concatenate(out)


def calibration(fs, peak=2.0, seed=7):
    rng = np.random.default_rng(seed)
    parts = []
    for f in [15, 25, 40, 70, 120, 250, 600, 1500, 4000, 9000]:
        n = int(max(0.25, 6.0 / f) * fs)
        t = np.arange(n) / fs
        parts.append(peak * np.sign(np.sin(2 * math.pi * f * t)))
        parts.append(peak * np.sin(2 * math.pi * f * t))
    parts.append(np.clip(rng.standard_normal(int(0.5 * fs)) * peak, -peak, peak))
    parts.append(peak * _pink(rng, int(0.5 * fs)))
    x = np.zeros(int(0.2 * fs))
    x[::997] = peak
    x[500::1991] = -peak
    parts.append(x)
    return np.concatenate(parts)
