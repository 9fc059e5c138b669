#!/usr/bin/python3
"""Regenerates every embedded model and the impulse response, then measures them.

    /usr/bin/python3 tools/generate_resources.py [--jobs 4] [--steps 700]
        [--render build/tools/nam_render]

Writes resources/*.nam (two containers per circuit), resources/VelmorBusMasterChainStereoIR96.wav,
tools/QUALITY.md and tools/generate.log. Deterministic: every fit starts from a fixed seed, and
one network per process runs single-threaded (so the result does not depend
on the thread count). With --render, every written file is also run through
the engine (tools/nam_render) and compared with the design's own output.
"""

import argparse
import json
import math
import os
import subprocess
import sys
import tempfile
import time

os.environ.setdefault("OMP_NUM_THREADS", "1")
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import velmor_circuits as vc  # noqa: E402
import velmor_ir as vir  # noqa: E402
import velmor_signals as vs  # noqa: E402

VERSION = "0.7.0"
DATE = {"year": 2026, "month": 12, "day": 14, "hour": 0, "minute": 0, "second": 0}
RATES = (96000, 48000)
WIDTHS = (3, 8)


# ---------------------------------------------------------------------------
# Measurements

def sine(rate, freq, level_db, seconds=1.0):
    t = np.arange(int(seconds * rate)) / rate
    return 10 ** (level_db / 20) * np.sin(2 * math.pi * freq * t)


def _tail_spectrum(y, rate, freq):
    # The last 0.25 s hold a whole number of periods of freq.
    n = rate // 4
    spectrum = np.fft.rfft(y[-n:])
    bin1 = int(round(freq * n / rate))
    return spectrum, bin1


def thd(y, rate, freq):
    spectrum, b = _tail_spectrum(y, rate, freq)
    harmonics = [abs(spectrum[h * b]) ** 2 for h in range(2, 11) if h * b < spectrum.size]
    return math.sqrt(sum(harmonics)) / abs(spectrum[b])


def gain_db(x, y, rate, freq):
    sx, b = _tail_spectrum(x, rate, freq)
    sy, _ = _tail_spectrum(y, rate, freq)
    return 20 * math.log10(abs(sy[b]) / abs(sx[b]))


def default_drive_db(circuit):
    return -18.0 if circuit.name == "73" else -12.0


def measure(circuit, rate, model_fn):
    """ESR on the held-out signal, small-signal gain, THD at two levels."""
    x = vs.held_out(rate)
    ref = vc.render(circuit, rate, x)
    y = model_fn(x)
    res = {"esr": float(np.sum((y - ref) ** 2) / np.sum(ref ** 2))}
    small = sine(rate, 1000.0, -40.0)
    res["gain_db"] = gain_db(small, model_fn(small), rate, 1000.0)
    for key, level, freq in (("thd_default", default_drive_db(circuit), 1000.0), ("thd_full", -1.0, 1000.0),
                             ("thd_full_60", -1.0, 60.0)):
        s = sine(rate, freq, level)
        res[key] = thd(model_fn(s), rate, freq)
        res[key + "_ref"] = thd(vc.render(circuit, rate, s), rate, freq)
    res["loudness"] = float(20 * math.log10(np.sqrt(np.mean(y ** 2))))
    return res


# ---------------------------------------------------------------------------
# One network per job

def build_one(job):
    index, rate, channels, steps = job
    import torch

    torch.set_num_threads(1)
    import velmor_design as vd
    import velmor_wavenet as vw

    circuit = vc.CIRCUITS[index]
    lines = []
    t0 = time.time()
    weights, fit = vd.design(circuit, rate, channels, steps, seed=1000 * index + rate // 1000 + channels,
                             log=lines.append)
    flat = weights.flat()
    # Measure the network with the float32 weights that go into the file.
    exported = vw.Weights(channels, rate)
    _unflatten(exported, flat)
    res = measure(circuit, rate, lambda x: vw.forward(exported, x[None, :])[0])
    res.update({"fit_" + k: v for k, v in fit.items()})
    res["seconds"] = time.time() - t0
    head = f"{circuit.name} {rate} {channels}ch"
    print(f"{head}: ESR {res['esr']:.2e}  gain {res['gain_db']:+.2f} dB  ({res['seconds']:.0f} s)", flush=True)
    return job, flat, res, "\n".join([head] + lines)


def _unflatten(w, flat):
    import velmor_wavenet as vw

    c = w.channels
    pos = 0

    def take(n):
        nonlocal pos
        v = np.asarray(flat[pos:pos + n], dtype=np.float64)
        pos += n
        return v

    w.rechannel = take(c)
    for l, k in enumerate(vw.KERNEL_SIZES):
        w.conv[l] = np.transpose(take(c * c * k).reshape(c, c, k), (2, 1, 0))
        w.conv_bias[l] = take(c)
        w.mixin[l] = take(c)
        w.w1[l] = take(c * c).reshape(c, c).T
        w.b1[l] = take(c)
    w.head = take(vw.HEAD_TAPS * c).reshape(c, vw.HEAD_TAPS).T
    w.head_bias, w.head_scale = take(2)
    assert pos == len(flat)


# ---------------------------------------------------------------------------
# Documents

def wavenet_config(channels, rate, head_scale):
    import velmor_wavenet as vw

    layer = {
        "input_size": 1,
        "condition_size": 1,
        "channels": channels,
        "bottleneck": channels,
        "kernel_sizes": vw.KERNEL_SIZES,
        "dilations": vw.DILATIONS[rate],
        "activation": [{"type": "LeakyReLU", "negative_slope": 0.01} for _ in vw.KERNEL_SIZES],
        "gating_mode": ["none" for _ in vw.KERNEL_SIZES],
        "layer1x1": {"active": True, "groups": 1},
        "head": {"out_channels": 1, "kernel_size": vw.HEAD_TAPS, "bias": True},
    }
    return {"layers": [layer], "head": None, "head_scale": head_scale}


def metadata(circuit, loudness):
    return {"date": DATE, "loudness": round(loudness, 3), "gain": round(circuit.gain_db, 3)}


def wavenet_document(circuit, rate, channels, flat, loudness):
    return {
        "version": VERSION,
        "architecture": "WaveNet",
        "config": wavenet_config(channels, rate, float(flat[-1])),
        "weights": [float(v) for v in flat],
        "sample_rate": rate,
        "metadata": metadata(circuit, loudness),
    }


def container_document(circuit, rate, small, large):
    return {
        "version": VERSION,
        "architecture": "SlimmableContainer",
        "config": {"submodels": [{"max_value": 0.5, "model": small}, {"max_value": 1.0, "model": large}]},
        "weights": [],
        "sample_rate": rate,
        "metadata": metadata(circuit, large["metadata"]["loudness"]),
    }


# ---------------------------------------------------------------------------

def check_with_engine(render, path, rate, widths_flat):
    """Largest difference between the engine and the design on a held-out excerpt."""
    import velmor_wavenet as vw

    x = vs.held_out(rate)[: rate * 3].astype(np.float32)
    worst = 0.0
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in.f32")
        x.tofile(src)
        for width, (channels, flat) in zip((0, 1), widths_flat):
            dst = os.path.join(tmp, "out.f32")
            subprocess.run([render, path, str(width), src, dst, "512"], check=True, capture_output=True)
            engine = np.fromfile(dst, dtype=np.float32).astype(np.float64)
            w = vw.Weights(channels, rate)
            _unflatten(w, flat)
            design = vw.forward(w, x.astype(np.float64)[None, :])[0]
            worst = max(worst, float(np.max(np.abs(engine - design)) / np.sqrt(np.mean(design ** 2))))
    return worst


def write_quality(path, results, engine_checks, seconds):
    lines = [
        "# Model quality",
        "",
        "Measured by `tools/generate_resources.py` on the held-out test signal (log sweeps at",
        "-30/-12/-3 dBFS, white and pink noise bursts at -30/-18/-6/0 dBFS, decaying-tone",
        "transients with clicks; see velmor_signals.py). ESR = error energy / reference energy.",
        "Gain: 1 kHz at -40 dBFS. THD (2nd to 10th harmonic) of a 1 kHz sine at the strip's default",
        "drive (-12 dBFS, -18 dBFS for \"73\") and at -1 dBFS, and of a 60 Hz sine at -1 dBFS (the",
        "transformer's low-frequency saturation); model / reference.",
        "Targets: ESR <= 0.01 (8 ch), <= 0.03 (3 ch); gain within 0.3 dB of the target.",
        "",
        "| circuit | rate | ch | ESR | target | gain dB | target dB | THD default | THD -1 dBFS | THD 60 Hz -1 dBFS | engine vs design |",
        "|---|---|---|---|---|---|---|---|---|---|---|",
    ]
    for (index, rate, channels), r in sorted(results.items(), key=lambda kv: (kv[0][0], -kv[0][1], kv[0][2])):
        c = vc.CIRCUITS[index]
        target = 0.01 if channels == 8 else 0.03
        ok = "ok" if r["esr"] <= target and abs(r["gain_db"] - c.gain_db) <= 0.3 else "MISS"
        check = engine_checks.get((index, rate))
        lines.append(
            f"| {c.name} | {rate // 1000}k | {channels} | {r['esr']:.2e} | {ok} | {r['gain_db']:+.2f} | {c.gain_db:+.2f} "
            f"| {100 * r['thd_default']:.2f}% / {100 * r['thd_default_ref']:.2f}% "
            f"| {100 * r['thd_full']:.2f}% / {100 * r['thd_full_ref']:.2f}% "
            f"| {100 * r['thd_full_60']:.2f}% / {100 * r['thd_full_60_ref']:.2f}% "
            f"| {'-' if check is None else f'{check:.1e}'} |")
    lines += ["", f"Generator run time: {seconds / 60:.1f} min.", ""]
    with open(path, "w") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--steps", type=int, default=700)
    parser.add_argument("--render", default=None, help="path of the nam_render tool")
    parser.add_argument("--circuits", default="all", help="comma-separated indices (default all)")
    parser.add_argument("--out", default=os.path.join(os.path.dirname(HERE), "resources"))
    parser.add_argument("--report", default=HERE, help="folder for QUALITY.md and generate.log")
    parser.add_argument("--ir-only", action="store_true", help="write only the impulse response")
    args = parser.parse_args()

    t0 = time.time()
    os.makedirs(args.out, exist_ok=True)
    indices = list(range(8)) if args.circuits == "all" else [int(v) for v in args.circuits.split(",")]

    with open(os.path.join(args.out, vir.FILE_NAME), "wb") as f:
        f.write(vir.wav_bytes(vir.impulse_response()))
    if args.ir_only:
        return

    import velmor_wavenet as vw

    vw.check_against_engine()

    # Biggest jobs first keeps the pool busy to the end.
    jobs = [(i, r, c, args.steps) for r in RATES for c in (8, 3) for i in indices]
    import multiprocessing as mp

    with mp.get_context("fork").Pool(args.jobs) as pool:
        done = pool.map(build_one, jobs, chunksize=1)

    results, flats = {}, {}
    log_lines = []
    for job, flat, res, log in done:
        key = job[:3]
        results[key], flats[key] = res, flat
        log_lines.append(log)

    engine_checks = {}
    for index in indices:
        circuit = vc.CIRCUITS[index]
        for rate in RATES:
            docs = [wavenet_document(circuit, rate, ch, flats[(index, rate, ch)], results[(index, rate, ch)]["loudness"])
                    for ch in WIDTHS]
            doc = container_document(circuit, rate, *docs)
            name = circuit.stem96 if rate == 96000 else circuit.stem48
            path = os.path.join(args.out, name)
            with open(path, "w") as f:
                json.dump(doc, f, separators=(", ", ": "))
                f.write("\n")
            if args.render:
                engine_checks[(index, rate)] = check_with_engine(
                    args.render, path, rate, [(ch, flats[(index, rate, ch)]) for ch in WIDTHS])

    seconds = time.time() - t0
    write_quality(os.path.join(args.report, "QUALITY.md"), results, engine_checks, seconds)
    with open(os.path.join(args.report, "generate.log"), "w") as f:
        f.write("\n\n".join(log_lines) + "\n")
    print(f"done in {seconds / 60:.1f} min")


if __name__ == "__main__":
    main()
