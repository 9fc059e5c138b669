"""Behavioural reference circuits of the channel-strip preamps.

Every circuit is the same three-stage signal model with its own numbers:

    n   = f(u)                      amplifier stage: a static soft saturation
    phi = Lphi * n                  core flux of the output transformer
    y   = g * (L * n - kappa * q(phi))

u is the model input (the strip drives it at about -12 dBFS at the default
headroom, -18 dB for "73", up to about 0 dBFS at the lowest headroom).

f   Soft saturation S(x) = x / (1 + |x|^h)^(1/h) of k * (u + beta), shifted so
    f(0) = 0 and scaled so f'(0) = 1. k sets the level where saturation sets
    in, h the hardness (high h: abrupt, mostly odd harmonics), beta the bias
    of the stage (even harmonics).
Lphi A one-pole low-pass at f_phi with unity DC gain. The flux of a
    transformer is the integral of its voltage, so above f_phi the flux falls
    with frequency: a bass note reaches the core's knee long before a treble
    note of the same level does.
q   Magnetising loss q(phi) = phi - knee * tanh(phi / knee): nothing while the
    flux is below the knee, growing once the core saturates. Subtracting it
    compresses the low end and adds its (odd) harmonics, level- and
    frequency-dependent as in the iron. kappa = 0 for a transformerless stage.
L   The circuit's frequency response: a chain of RBJ biquads designed from
    analogue corner frequencies at the working rate (so 48 and 96 kHz share
    the character), normalised to 0 dB at 1 kHz. Every section is minimum
    phase, so the response has its main energy at the current sample and the
    circuit has no inherent delay.
g   Small-signal gain 1/U, U the strip's per-circuit output normaliser, so a
    clean signal leaves the strip at unity. "TR" uses the mix bus's +8.05 dB
    make-up (1/U would be -8.09 dB).
"""

import math
import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np

CIRCUIT_TABLE = Path(__file__).resolve().parent.parent / "common" / "include" / "velmor" / "common" / "circuits.h"


@dataclass
class Circuit:
    name: str          # the strip's choice text
    stem96: str        # resource file names
    stem48: str
    normaliser: float  # U
    gain_db: float     # small-signal gain, 20 log10 (1 / U) unless stated
    k: float
    hardness: float
    beta: float
    f_phi: float = 30.0
    knee: float = 0.5
    kappa: float = 0.0
    eq: list = field(default_factory=list)  # (type, f0, gain dB, Q)
    character: str = ""


def _gain_db(u):
    return -20.0 * math.log10(u)


# The reference model of each circuit by its caption. The caption, the place
# in the "model" choice, the model file names and U come from the strip's
# circuit table.
REFERENCES = {
    "12": dict(k=1.1, hardness=2.6, beta=0.04, f_phi=25.0, knee=0.45, kappa=0.35,
               eq=[("hp1", 18.0, 0, 0), ("peak", 70.0, 0.8, 0.8), ("peak", 3200.0, 1.2, 0.9),
                   ("hshelf", 16000.0, -0.5, 0.7)],
               character="tight, forward upper mids; firm knee, mostly odd harmonics; moderate iron"),
    "TR": dict(gain_db=-8.05,
               k=0.9, hardness=2.0, beta=0.06, f_phi=35.0, knee=0.3, kappa=0.6,
               eq=[("hp2", 14.0, 0, 0.6), ("lshelf", 90.0, 1.5, 0.7), ("peak", 500.0, -0.6, 0.8),
                   ("hshelf", 9000.0, -1.2, 0.7)],
               character="heavy iron: low end blooms then compresses; even and odd in balance; soft top"),
    "GR": dict(k=1.0, hardness=2.2, beta=0.05, f_phi=22.0, knee=0.5, kappa=0.35,
               eq=[("hp1", 12.0, 0, 0), ("peak", 110.0, 1.0, 0.7), ("peak", 1800.0, 0.7, 0.8),
                   ("hshelf", 12000.0, 0.5, 0.7)],
               character="warm weight with an open top; balanced harmonics; moderate iron"),
    "P1": dict(k=0.8, hardness=2.0, beta=0.08, f_phi=18.0, knee=0.7, kappa=0.25,
               eq=[("hp1", 10.0, 0, 0), ("lshelf", 60.0, 0.5, 0.7), ("hshelf", 14000.0, 1.5, 0.7)],
               character="smooth and airy; soft knee, even harmonics first; light iron"),
    "73": dict(k=1.5, hardness=2.0, beta=0.07, f_phi=40.0, knee=0.3, kappa=0.5,
               eq=[("hp2", 20.0, 0, 0.7), ("peak", 85.0, 1.6, 0.7), ("peak", 700.0, 0.8, 0.7),
                   ("hshelf", 15000.0, -1.0, 0.7)],
               character="thick low end and mids; early, rich saturation (driven 6 dB lower); strong iron"),
    "25": dict(k=0.95, hardness=2.0, beta=0.06, f_phi=30.0, knee=0.4, kappa=0.45,
               eq=[("hp1", 16.0, 0, 0), ("peak", 200.0, 1.3, 0.8), ("hshelf", 7000.0, -1.6, 0.7)],
               character="dense low mids, rounded top; even-leaning; solid iron"),
    "RED": dict(k=0.8, hardness=2.4, beta=0.08, f_phi=15.0, knee=0.8, kappa=0.2,
                eq=[("hp1", 10.0, 0, 0), ("peak", 40.0, 0.4, 0.7), ("hshelf", 18000.0, 0.6, 0.7)],
                character="wide and clean, late saturation; subtle iron"),
    "4K": dict(k=1.0, hardness=5.0, beta=0.03, kappa=0.0,
               eq=[("hp1", 10.0, 0, 0), ("peak", 300.0, -0.4, 0.8), ("peak", 4500.0, 0.9, 1.0),
                   ("hshelf", 12000.0, 0.8, 0.7)],
               character="transformerless: bright and tight; clean until an abrupt, odd-harmonic clip"),
}

_ROW = re.compile(r'\{ Circuit::\w+, (\d+), "([^"]+)",')
_MODEL_FILES = re.compile(r'"([A-Za-z0-9]+\.nam)", "([A-Za-z0-9]+\.nam)",')
_NEURAL = re.compile(r'\{ (-?[\d.]+)f, (-?[\d.]+)f, (-?[\d.]+)f, (?:true|false),')


def _circuit_rows(text):
    """(choice index, caption, 96 kHz file, 48 kHz file, U) of every row of the table."""
    starts = [m.start() for m in _ROW.finditer(text)]
    rows = []
    for begin, end in zip(starts, starts[1:] + [len(text)]):
        chunk = text[begin:end]
        index, caption = _ROW.match(chunk).groups()
        stem96, stem48 = _MODEL_FILES.search(chunk).groups()
        normaliser = float(_NEURAL.search(chunk).group(3))
        rows.append((int(index), caption, stem96, stem48, normaliser))
    return rows


def _circuits():
    rows = sorted(_circuit_rows(CIRCUIT_TABLE.read_text()))
    captions = [caption for _, caption, *_ in rows]
    if [index for index, *_ in rows] != list(range(len(rows))) or sorted(captions) != sorted(REFERENCES):
        raise ValueError(f"{CIRCUIT_TABLE}: circuits {captions} do not match the reference models {sorted(REFERENCES)}")
    circuits = []
    for _, caption, stem96, stem48, normaliser in rows:
        reference = dict(REFERENCES[caption])
        gain = reference.pop("gain_db", _gain_db(normaliser))
        circuits.append(Circuit(caption, stem96, stem48, normaliser, gain, **reference))
    return circuits


# Index order is the strip's "model" choice order.
CIRCUITS = _circuits()


# ---------------------------------------------------------------------------
# Static stages

def soft(x, h):
    return x / np.power(1.0 + np.power(np.abs(x), h), 1.0 / h)


def soft_slope(x, h):
    # d/dx of x (1 + |x|^h)^(-1/h) = (1 + |x|^h)^(-1/h - 1)
    return np.power(1.0 + np.power(np.abs(x), h), -1.0 / h - 1.0)


def amplifier(c: Circuit, u):
    u = np.asarray(u, dtype=np.float64)
    kb = c.k * c.beta
    return (soft(c.k * (u + c.beta), c.hardness) - soft(kb, c.hardness)) / (c.k * soft_slope(kb, c.hardness))


def magnetising_loss(c: Circuit, phi):
    phi = np.asarray(phi, dtype=np.float64)
    return phi - c.knee * np.tanh(phi / c.knee)


# ---------------------------------------------------------------------------
# Linear stages: RBJ biquads (b0, b1, b2, a0, a1, a2)

def biquad(kind, f0, gain_db, q, fs):
    w0 = 2.0 * math.pi * f0 / fs
    cw, sw = math.cos(w0), math.sin(w0)
    a_lin = 10.0 ** (gain_db / 40.0)
    alpha = sw / (2.0 * q) if q > 0 else 0.0
    if kind == "hp1":
        k = math.tan(w0 / 2.0)
        return (1.0, -1.0, 0.0, 1.0 + k, k - 1.0, 0.0)
    if kind == "lp1":
        k = math.tan(w0 / 2.0)
        return (k, k, 0.0, 1.0 + k, k - 1.0, 0.0)
    if kind == "hp2":
        return ((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha)
    if kind == "peak":
        return (1 + alpha * a_lin, -2 * cw, 1 - alpha * a_lin, 1 + alpha / a_lin, -2 * cw, 1 - alpha / a_lin)
    sa = 2.0 * math.sqrt(a_lin) * alpha
    if kind == "lshelf":
        return (a_lin * ((a_lin + 1) - (a_lin - 1) * cw + sa), 2 * a_lin * ((a_lin - 1) - (a_lin + 1) * cw),
                a_lin * ((a_lin + 1) - (a_lin - 1) * cw - sa), (a_lin + 1) + (a_lin - 1) * cw + sa,
                -2 * ((a_lin - 1) + (a_lin + 1) * cw), (a_lin + 1) + (a_lin - 1) * cw - sa)
    if kind == "hshelf":
        return (a_lin * ((a_lin + 1) + (a_lin - 1) * cw + sa), -2 * a_lin * ((a_lin - 1) + (a_lin + 1) * cw),
                a_lin * ((a_lin + 1) + (a_lin - 1) * cw - sa), (a_lin + 1) - (a_lin - 1) * cw + sa,
                2 * ((a_lin - 1) - (a_lin + 1) * cw), (a_lin + 1) - (a_lin - 1) * cw - sa)
    raise ValueError(kind)


def sections_response(sections, w):
    """Complex response of a biquad chain at normalised angular frequencies w."""
    z1 = np.exp(-1j * w)
    z2 = z1 * z1
    h = np.ones_like(z1)
    for b0, b1, b2, a0, a1, a2 in sections:
        h = h * (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2)
    return h


def eq_sections(c: Circuit, fs):
    return [biquad(kind, f0, g, q, fs) for kind, f0, g, q in c.eq]


def eq_response(c: Circuit, fs, w):
    """L, normalised to 0 dB at 1 kHz."""
    sec = eq_sections(c, fs)
    ref = abs(sections_response(sec, np.array([2 * math.pi * 1000.0 / fs]))[0])
    return sections_response(sec, w) / ref


def flux_response(c: Circuit, fs, w):
    return sections_response([biquad("lp1", c.f_phi, 0, 0, fs)], w)


def impulse_response(response_fn, fs, n=1 << 17):
    """Impulse response of a stable filter given by its frequency response,
    long enough that the truncated tail is below float precision."""
    w = 2 * math.pi * np.arange(n // 2 + 1) / n
    return np.fft.irfft(response_fn(fs, w), n)


def fft_filter(x, h):
    n = len(x) + len(h)
    size = 1 << (n - 1).bit_length()
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(h, size), size)
    return y[: len(x)]


def render(c: Circuit, fs, u):
    """The reference circuit's output for input u (float64 array)."""
    g = 10.0 ** (c.gain_db / 20.0)
    n = amplifier(c, u)
    h_eq = impulse_response(lambda fs_, w: eq_response(c, fs_, w), fs)
    y = fft_filter(n, h_eq)
    if c.kappa > 0:
        h_phi = impulse_response(lambda fs_, w: flux_response(c, fs_, w), fs)
        phi = fft_filter(n, h_phi)
        y = y - c.kappa * magnetising_loss(c, phi)
    return g * y
