"""Maps one reference circuit onto one fixed-shape network (see velmor_wavenet)."""

import math

import numpy as np

import velmor_circuits as vc
import velmor_signals as vs
import velmor_wavenet as vw

# Input range the static stage is fitted over: the strip soft-clips the model
# input to +-1.35; the margin covers the mix bus's "iron" overdrive a little.
INPUT_RANGE = 1.6
TRANSFORMER_LAYER = 14


def _plan(channels):
    """(layers holding the amplifier's kinks, kink slots per layer, flux pairs)."""
    if channels == 8:
        return [0], {0: list(range(7))}, 3
    return [0, 1], {0: [0, 1], 1: [0, 1]}, 1


def _kink_start(count):
    if count == 7:
        return [1, 1, 1, 1, -1, -1, -1], [0.25, 0.5, 0.8, 1.15, -0.3, -0.65, -1.0]
    return [1, 1, -1, -1], [0.35, 0.85, -0.4, -0.9]


def _small_signal_weight(s):
    # A sine of any level between -40 and +3 dBFS counts alike relative to its
    # own energy, which weighs the error near zero like 1 / s^2.
    return 1.0 / (s * s + 0.03 ** 2) * (np.abs(s) <= 1.45) + 0.05


def design(circuit: vc.Circuit, rate, channels, steps, seed=1, log=print):
    c = channels
    w = vw.Weights(c, rate)
    e_layers, kink_slots, flux_pairs = _plan(c)
    slots_flat = [(l, s) for l in e_layers for s in kink_slots[l]]

    # Amplifier stage: f(u) - u as leaky-ReLU hinges of the input.
    signs, starts = _kink_start(len(slots_flat))
    pos, coef, _, err_e = vw.fit_hinges(lambda s: vc.amplifier(circuit, s) - s, signs, starts,
                                        -INPUT_RANGE, INPUT_RANGE, _small_signal_weight)
    w.rechannel[0] = 1.0 - vw.SLOPE * float(np.dot(signs, coef))
    offset = 0.0
    for (l, s), sg, t, cf in zip(slots_flat, signs, pos, coef):
        w.mixin[l][s] = sg
        w.conv_bias[l][s] = -sg * t
        w.w1[l][s, 0] = cf
        offset += cf * float(vw.leaky(np.array(-sg * t)))
    w.b1[e_layers[-1]][0] -= offset  # exact zero for zero input
    log(f"  amplifier hinges: weighted error {err_e:.2e}")

    # Transformer: odd magnetising loss as symmetric hinge pairs of channel 1.
    has_iron = circuit.kappa > 0
    q_slots = {}
    if has_iron:
        starts = [circuit.knee * v for v in ([0.5, 1.3, 2.4] if flux_pairs == 3 else [1.2])]
        qpos, qcoef, err_q = vw.fit_symmetric_pairs(lambda s: vc.magnetising_loss(circuit, s), starts,
                                                    INPUT_RANGE, lambda s: 0.2 + np.abs(s))
        q_slots = {TRANSFORMER_LAYER: list(range(2 * flux_pairs))}
        log(f"  flux hinges: weighted error {err_q:.2e}")

    kinks = dict(kink_slots)
    kinks.update(q_slots)
    fit = vw.LinearFit(c, rate, first=len(e_layers), kink_slots=kinks,
                       q_layer=TRANSFORMER_LAYER if has_iron else None, seed=seed)
    g = 10 ** (circuit.gain_db / 20)
    # The hinge pairs also pass 0.02 sum(c) of the flux straight on; it reaches
    # the output with the loss's gain, so the straight path makes up for it.
    flux_slope = 2 * vw.SLOPE * float(np.sum(qcoef)) if has_iron else 0.0
    result = fit.fit(lambda om: g * vc.eq_response(circuit, rate, om)
                     + circuit.kappa * g * flux_slope * vc.flux_response(circuit, rate, om),
                     (lambda om: vc.flux_response(circuit, rate, om)) if has_iron else None,
                     -circuit.kappa * g, steps, log=log)
    log("  linear fit: " + "  ".join(f"{k} {v:.2e}" for k, v in result.items()))

    for l in range(len(e_layers), vw.NUM_LAYERS):
        mask = fit.masks[l].numpy()
        wc = fit.wc[l].detach().numpy()
        w1 = fit.w1[l].detach().numpy()
        for o in range(c):
            if mask[o] > 0:
                w.conv[l][:, :, o] = wc[:, :, o]
                w.w1[l][o, :] = w1[o, :]
    w.head[:, c - 1] = fit.head.detach().numpy()

    if has_iron:
        k = vw.KERNEL_SIZES[TRANSFORMER_LAYER]
        for p in range(flux_pairs):
            a, b = 2 * p, 2 * p + 1
            t, cf = float(qpos[p]), float(qcoef[p])
            w.conv[TRANSFORMER_LAYER][k - 1, 1, a] = 1.0
            w.conv[TRANSFORMER_LAYER][k - 1, 1, b] = -1.0
            w.conv_bias[TRANSFORMER_LAYER][a] = -t
            w.conv_bias[TRANSFORMER_LAYER][b] = -t
            w.w1[TRANSFORMER_LAYER][a, 1] = cf
            w.w1[TRANSFORMER_LAYER][b, 1] = -cf

    # Bias of the linear neurons: measure their pre-activation swing on
    # signals beyond full scale with every linear neuron held far on its
    # linear side, then give each a margin above that swing.
    linear = {l: [o for o in range(c) if fit.masks[l][o] > 0] for l in range(vw.NUM_LAYERS)}
    _set_linear_bias(w, linear, {l: {o: 1000.0 for o in linear[l]} for l in linear})
    probe = {}
    vw.forward(w, vs.calibration(rate)[None, :], linear_probe=probe)
    bias = {l: {o: 1.5 * float(probe[l][o]) + 0.05 for o in linear[l]} for l in linear}
    _set_linear_bias(w, linear, bias)
    w.head_bias -= float(vw.forward(w, np.zeros((1, 64)))[0, -1])

    # The frequency-domain fit leaves the level at 1 kHz a little off (about
    # 0.1 dB); the head scale puts the small-signal gain exactly on target.
    t = np.arange(rate) / rate
    probe_in = 0.01 * np.sin(2 * math.pi * 1000.0 * t)
    probe_out = vw.forward(w, probe_in[None, :])[0]
    tail = slice(rate // 2, rate)
    basis = np.exp(-2j * math.pi * 1000.0 * t[tail])
    measured = abs(np.sum(probe_out[tail] * basis)) / abs(np.sum(probe_in[tail] * basis))
    w.head_scale *= g / measured
    log(f"  small-signal gain corrected by {20 * math.log10(g / measured):+.3f} dB")
    return w, {"amp": err_e, **result}


def _set_linear_bias(w, linear, bias):
    c = w.channels
    out_total = 0.0
    for l in range(vw.NUM_LAYERS):
        for o in linear[l]:
            old = w.conv_bias[l][o]
            new = bias[l][o]
            w.conv_bias[l][o] = new
            # The residual stream must not see the bias: take it out again
            # in the 1x1 bias.
            w.b1[l] -= w.w1[l][o, :] * (new - old)
            if o == c - 1:
                out_total += new
    w.head_bias = -out_total * float(np.sum(w.head[:, c - 1]))
