"""The fixed-shape WaveNet every embedded model uses, designed constructively.

Shape: one layer array of 23 layers (kernel sizes below), 3 or 8 channels,
leaky ReLU 0.01, no gating, layer 1x1 with bias, input mixin, a 16-tap head
with bias over the summed layer activations, head scale. Per layer and sample:

    z   = sum_m sum_i W[m][i][o] x(t - (k-1-m) d)[i] + bias[o] + mixin[o] u(t)
    a   = leaky_relu(z)            acc[o] += a[o]
    x  += W1 a + b1
    y   = scale * (head_bias + sum_m sum_c H[m][c] acc(t - 15 + m)[c])

How a reference circuit (velmor_circuits) is mapped onto it:

* Neurons come in two roles. A kink neuron computes leaky_relu(+-(s - t)) of
  one signal s: the raw input (through the mixin) or a residual channel (its
  current tap). A linear neuron gets a bias B larger than anything its
  pre-activation reaches, so it stays on the unit-slope side and passes
  v + B; the 1x1 bias takes B back out of the residual stream and the head
  bias takes it out of the output.
* The first layer(s) hold only kink neurons of the input: their weighted sum,
  fitted to f(u) - u, is added to channel 0, which the rechannel set to u.
  Channel 0 then carries n = f(u).
* All other neurons are linear. Their weights are fitted in the frequency
  domain so that, from n, the head produces g L and channel 1 holds the flux
  phi = Lphi n when the transformer layer reads it.
* In the transformer layer, pairs of kink neurons of channel 1 form the
  odd magnetising loss q(phi); it is added to channel 1, and the later linear
  neurons carry it to the output with gain -kappa g.
* Only the last neuron slot feeds the head; every other slot has head weight
  zero, so private neurons can do their work without reaching the output.

The linear fit is a small optimisation over a frequency grid (pink and white
weighting); the kink fits are least squares over the input range. Nothing is
trained on audio, so every test signal is held out.
"""

import math
import os
import re

import numpy as np
import torch

# The shape's tables as the design uses them. The engine recognises the shape
# by its own copy (ENGINE_SHAPE_HEADER); check_against_engine() stops a
# generation whose tables differ from it.
KERNEL_SIZES = [6] * 14 + [15, 15] + [6] * 7
DILATIONS = {
    48000: [1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239],
    96000: [1, 6, 14, 34, 82, 202, 478, 1, 6, 14, 34, 82, 202, 478, 1, 26, 1, 6, 14, 34, 82, 202, 478],
}
ENGINE_SHAPE_HEADER = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                   "engine", "wavenet", "a2_fast", "a2_fast_model.h")
HEAD_TAPS = 16
SLOPE = 0.01
NUM_LAYERS = 23


def engine_tables(header=ENGINE_SHAPE_HEADER):
    """The kernel sizes and the dilations per rate as the engine declares them."""
    with open(header) as f:
        text = f.read()

    def table(name):
        found = re.search(r"\b" + name + r"\s*\{([^}]*)\}", text)
        if found is None:
            raise RuntimeError(f"{header} declares no table {name}")
        return [int(v) for v in found.group(1).split(",")]

    return table("a2KernelSizes"), {48000: table("a2Dilations48k"), 96000: table("a2Dilations96k")}


def check_against_engine(header=ENGINE_SHAPE_HEADER):
    """Raises when the tables here differ from the engine's: a model made with
    other tables would not be recognised as the shape (or would be built with
    the wrong taps)."""
    kernel_sizes, dilations = engine_tables(header)
    if kernel_sizes != KERNEL_SIZES:
        raise RuntimeError(f"kernel sizes differ from the engine's ({header}): {KERNEL_SIZES} != {kernel_sizes}")
    for rate, table in dilations.items():
        if table != DILATIONS[rate]:
            raise RuntimeError(f"{rate} Hz dilations differ from the engine's ({header}): {DILATIONS[rate]} != {table}")


def leaky(x):
    return np.where(x >= 0, x, SLOPE * x)


class Weights:
    """All weights of one network, in numpy, with the engine's meanings."""

    def __init__(self, channels, rate):
        c = channels
        self.channels = c
        self.rate = rate
        self.dilations = DILATIONS[rate]
        self.rechannel = np.zeros(c)
        self.conv = [np.zeros((k, c, c)) for k in KERNEL_SIZES]  # [tap oldest first][in][out]
        self.conv_bias = [np.zeros(c) for _ in KERNEL_SIZES]
        self.mixin = [np.zeros(c) for _ in KERNEL_SIZES]
        self.w1 = [np.zeros((c, c)) for _ in KERNEL_SIZES]        # [neuron][residual channel]
        self.b1 = [np.zeros(c) for _ in KERNEL_SIZES]
        self.head = np.zeros((HEAD_TAPS, c))                       # [tap oldest first][channel]
        self.head_bias = 0.0
        self.head_scale = 1.0

    def flat(self):
        """The weight list in the order the engine reads it."""
        c = self.channels
        out = [self.rechannel]
        for l, k in enumerate(KERNEL_SIZES):
            out.append(np.transpose(self.conv[l], (2, 1, 0)).reshape(-1))  # out, in, taps
            out.append(self.conv_bias[l])
            out.append(self.mixin[l])
            out.append(self.w1[l].T.reshape(-1))                            # residual out, neuron in
            out.append(self.b1[l])
        out.append(self.head.T.reshape(-1))                                  # channel, taps
        out.append([self.head_bias, self.head_scale])
        flat = np.concatenate([np.asarray(v, dtype=np.float64).reshape(-1) for v in out])
        expected = c + sum(c * c * k + 3 * c + c * c for k in KERNEL_SIZES) + HEAD_TAPS * c + 2
        assert flat.size == expected, (flat.size, expected)
        return flat.astype(np.float32)


def forward(weights: Weights, u, linear_probe=None, dtype=torch.float64):
    """Runs the network on a batch of signals (2-D array: batch x time).
    With linear_probe (a dict), records the largest |pre-activation - bias| of
    every neuron."""
    c = weights.channels
    # A few samples of silence first: the head's history then holds the
    # settled activations of silence, as after the engine's warm-up.
    lead = 2 * HEAD_TAPS
    u2 = np.atleast_2d(u)
    u_t = torch.as_tensor(np.concatenate([np.zeros((u2.shape[0], lead)), u2], axis=1), dtype=dtype)
    b, t = u_t.shape
    x = torch.as_tensor(weights.rechannel, dtype=dtype)[None, :, None] * u_t[:, None, :]
    acc = torch.zeros(b, c, t, dtype=dtype)
    with torch.no_grad():
        for l, k in enumerate(KERNEL_SIZES):
            d = weights.dilations[l]
            w = torch.as_tensor(np.transpose(weights.conv[l], (2, 1, 0)).copy(), dtype=dtype)  # out, in, taps
            xp = torch.nn.functional.pad(x, ((k - 1) * d, 0))
            z = torch.nn.functional.conv1d(xp, w, dilation=d)
            z = z + torch.as_tensor(weights.mixin[l], dtype=dtype)[None, :, None] * u_t[:, None, :]
            if linear_probe is not None:
                peak = z.abs().amax(dim=(0, 2)).numpy()
                linear_probe[l] = np.maximum(linear_probe.get(l, 0.0), peak)
            z = z + torch.as_tensor(weights.conv_bias[l], dtype=dtype)[None, :, None]
            a = torch.nn.functional.leaky_relu(z, SLOPE)
            acc = acc + a
            x = x + torch.einsum("oj,bot->bjt", torch.as_tensor(weights.w1[l], dtype=dtype), a) \
                + torch.as_tensor(weights.b1[l], dtype=dtype)[None, :, None]
        hp = torch.nn.functional.pad(acc, (HEAD_TAPS - 1, 0))
        hw = torch.as_tensor(weights.head.T.copy(), dtype=dtype)[None, :, :]  # 1, channel, taps
        y = torch.nn.functional.conv1d(hp, hw)[:, 0, :]
        y = weights.head_scale * (y + weights.head_bias)
    return y[:, lead:].numpy()


# ---------------------------------------------------------------------------
# Kink fits

MIN_KINK = 0.03


def fit_hinges(target_fn, signs, init_positions, lo, hi, weight_fn, steps=1500):
    """Least-squares fit of target(s) by sum_k c_k leaky(sign_k (s - t_k)) + b
    with optimised positions t_k (none closer to zero than MIN_KINK).

    The leaky side of every hinge has slope 0.01, so the sum has a slope at
    zero; each basis function is fitted with that slope taken out, so the fit
    has exactly zero slope at zero (a clean signal keeps its gain), and the
    caller puts the removed slope -0.01 sum_k sign_k c_k back through the
    straight path. Returns (positions, coefficients, bias, error)."""
    s = torch.linspace(lo, hi, 4001, dtype=torch.float64)
    target = torch.as_tensor(target_fn(s.numpy()))
    wt = torch.as_tensor(weight_fn(s.numpy()))
    sg = torch.as_tensor(signs, dtype=torch.float64)
    t = torch.tensor(init_positions, dtype=torch.float64, requires_grad=True)
    opt = torch.optim.Adam([t], lr=0.01)

    def solve():
        basis = torch.nn.functional.leaky_relu(sg[None, :] * (s[:, None] - t[None, :]), SLOPE) \
            - SLOPE * sg[None, :] * s[:, None]
        basis = torch.cat([basis, torch.ones_like(s)[:, None]], dim=1)
        sw = wt.sqrt()[:, None]
        a = basis * sw
        rhs = target * sw[:, 0]
        ata = a.T @ a + 1e-12 * torch.eye(a.shape[1], dtype=torch.float64)
        coef = torch.linalg.solve(ata, (a.T @ rhs)[:, None])[:, 0]
        err = ((basis @ coef - target) ** 2 * wt).sum() / wt.sum()
        return coef, err

    for _ in range(steps):
        opt.zero_grad()
        _, err = solve()
        err.backward()
        opt.step()
        with torch.no_grad():
            t.copy_(sg * torch.clamp(sg * t, min=MIN_KINK))
    with torch.no_grad():
        coef, err = solve()
    return t.detach().numpy(), coef[:-1].numpy(), float(coef[-1]), float(err)


def fit_symmetric_pairs(target_fn, init_positions, hi, weight_fn, steps=1500):
    """q(s) by sum_k c_k (leaky(s - t_k) - leaky(-s - t_k)): an odd function.
    Fitted with the pairs' slope at zero (0.02 c_k) taken out, like
    fit_hinges; the caller accounts for 0.02 sum_k c_k s."""
    s = torch.linspace(-hi, hi, 4001, dtype=torch.float64)
    target = torch.as_tensor(target_fn(s.numpy()))
    wt = torch.as_tensor(weight_fn(s.numpy()))
    t = torch.tensor(init_positions, dtype=torch.float64, requires_grad=True)
    opt = torch.optim.Adam([t], lr=0.01)

    def solve():
        basis = torch.nn.functional.leaky_relu(s[:, None] - t[None, :], SLOPE) \
            - torch.nn.functional.leaky_relu(-s[:, None] - t[None, :], SLOPE) - 2 * SLOPE * s[:, None]
        sw = wt.sqrt()[:, None]
        a = basis * sw
        ata = a.T @ a + 1e-12 * torch.eye(a.shape[1], dtype=torch.float64)
        coef = torch.linalg.solve(ata, (a.T @ (target * sw[:, 0]))[:, None])[:, 0]
        err = ((basis @ coef - target) ** 2 * wt).sum() / wt.sum()
        return coef, err

    for _ in range(steps):
        opt.zero_grad()
        _, err = solve()
        err.backward()
        opt.step()
    with torch.no_grad():
        coef, err = solve()
    return t.detach().numpy(), coef.numpy(), float(err)


# ---------------------------------------------------------------------------
# Frequency-domain fit of the linear neurons

def frequency_grid(rate):
    nyq = math.pi * 0.999
    lo = 2 * math.pi * 4.0 / rate
    w_log = np.exp(np.linspace(math.log(lo), math.log(nyq), 800))
    w_lin = np.linspace(lo, nyq, 400)
    w = np.concatenate([w_log, w_lin])
    # Log points weigh each octave alike (sweeps, music), linear points weigh
    # each hertz alike (white noise); both halves carry the same total.
    wt = np.concatenate([np.full(w_log.size, 1.0 / w_log.size), np.full(w_lin.size, 1.0 / w_lin.size)])
    return w, wt


class LinearFit:
    """The linear neurons of layers first..22 as torch parameters, fitted to
    the circuit's responses. Sources: n (channel 0 before layer `first`) and
    q (channel 1 after the transformer layer)."""

    def __init__(self, channels, rate, first, kink_slots, q_layer, seed):
        c = channels
        self.c, self.rate, self.first = c, rate, first
        self.kink_slots = kink_slots  # layer -> list of slots
        self.q_layer = q_layer
        self.out = c - 1
        gen = torch.Generator().manual_seed(seed)
        self.masks = []
        self.wc, self.w1 = [], []
        for l, k in enumerate(KERNEL_SIZES):
            mask = torch.zeros(c)
            if l >= first:
                mask[:] = 1.0
                for s in kink_slots.get(l, []):
                    mask[s] = 0.0
            self.masks.append(mask)
            self.wc.append((torch.randn(k, c, c, generator=gen, dtype=torch.float64) * 0.03).requires_grad_())
            self.w1.append((torch.randn(c, c, generator=gen, dtype=torch.float64) * 0.03).requires_grad_())
        with torch.no_grad():
            # Start from a straight path: the last layer's output neuron reads
            # channel 0 at the current sample.
            self.wc[-1][KERNEL_SIZES[-1] - 1, 0, self.out] = 1.0
        self.head = torch.zeros(HEAD_TAPS, dtype=torch.float64)
        self.head[-1] = 1.0
        self.head.requires_grad_()

    def params(self):
        return self.wc + self.w1 + [self.head]

    def responses(self, w):
        """(Y_n, Y_q, Phi_n) at angular frequencies w (torch float64), as
        complex tensors. Internally real: real and imaginary parts of both
        sources are stacked along the first axis (n, q real; n, q imaginary)."""
        c = self.c
        f = w.shape[0]
        x = torch.zeros(4, f, c, dtype=torch.float64)
        x[0, :, 0] = 1.0
        y = torch.zeros(4, f, dtype=torch.float64)
        phi = None
        dil = DILATIONS[self.rate]
        for l in range(self.first, NUM_LAYERS):
            k, d = KERNEL_SIZES[l], dil[l]
            if l == self.q_layer:
                phi = torch.complex(x[0, :, 1], x[2, :, 1])
            lags = torch.arange(k - 1, -1, -1, dtype=torch.float64)  # tap m has lag k-1-m
            ang = (lags[None, :] * d) * w[:, None]                    # F x k
            pr, pi = torch.cos(ang)[None, :, :, None], -torch.sin(ang)[None, :, :, None]
            xr, xi = x[:2, :, None, :], x[2:, :, None, :]            # S x F x 1 x C
            xp = torch.cat([pr * xr - pi * xi, pr * xi + pi * xr], dim=0)  # 2S x F x k x C
            wc = (self.wc[l] * self.masks[l][None, None, :]).reshape(k * c, c)
            v = xp.reshape(4, f, k * c) @ wc                            # 2S x F x C
            y = y + v[:, :, self.out]
            w1 = self.w1[l] * self.masks[l][:, None]
            x = x + v @ w1
            if l == self.q_layer:
                x = x.clone()
                x[1, :, 1] = x[1, :, 1] + 1.0
        lags = torch.arange(HEAD_TAPS - 1, -1, -1, dtype=torch.float64)
        ang = lags[None, :] * w[:, None]
        hr = torch.complex((torch.cos(ang) * self.head[None, :]).sum(1), (-torch.sin(ang) * self.head[None, :]).sum(1))
        yn = torch.complex(y[0], y[2]) * hr
        yq = torch.complex(y[1], y[3]) * hr
        return yn, yq, phi

    def fit(self, target_y, target_phi, target_q, steps, log=None):
        w_np, wt_np = frequency_grid(self.rate)
        w = torch.as_tensor(w_np)
        wt = torch.as_tensor(wt_np)
        ty = torch.as_tensor(target_y(w_np))
        tphi = torch.as_tensor(target_phi(w_np)) if target_phi is not None else None
        tq = target_q
        opt = torch.optim.Adam(self.params(), lr=0.004)
        sched = torch.optim.lr_scheduler.OneCycleLR(opt, max_lr=0.004, total_steps=steps, pct_start=0.1)
        ey = (wt * ty.abs() ** 2).sum()
        best = None
        for step in range(steps):
            opt.zero_grad()
            yn, yq, phi = self.responses(w)
            loss_y = (wt * (yn - ty).abs() ** 2).sum() / ey
            loss = loss_y
            parts = [float(loss_y)]
            if tphi is not None:
                loss_phi = (wt * (phi - tphi).abs() ** 2).sum() / (wt * tphi.abs() ** 2).sum()
                loss_q = (wt * (yq - tq).abs() ** 2).sum() / (wt * abs(tq) ** 2).sum()
                loss = loss + 0.3 * loss_phi + 0.3 * loss_q
                parts += [float(loss_phi), float(loss_q)]
            loss.backward()
            opt.step()
            sched.step()
            if log is not None and (step % 250 == 0 or step == steps - 1):
                log(f"    step {step:5d}  " + "  ".join(f"{p:.2e}" for p in parts))
        with torch.no_grad():
            yn, yq, phi = self.responses(w)
            result = {"y": float((wt * (yn - ty).abs() ** 2).sum() / ey)}
            if tphi is not None:
                result["phi"] = float((wt * (phi - tphi).abs() ** 2).sum() / (wt * tphi.abs() ** 2).sum())
                result["q"] = float((wt * (yq - tq).abs() ** 2).sum() / (wt * abs(tq) ** 2).sum())
        return result
