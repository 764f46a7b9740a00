#!/usr/bin/python3
"""Designs the FIR kernels of the resampler stages and writes them, with their
spectra, to source/dsp/tables/ResamplerKernels.cpp; given a path that ends in
.h, writes the table of resampler types (source/dsp/tables/ResamplerTypes.h)
instead, which needs no design.

Every kernel runs at the higher of a stage's two rates. Frequencies below are
given as nu, relative to fN, the Nyquist frequency of the lower rate; at the
kernel's rate fN is 0.5 / factor cycles per sample.

Linear-phase kernels are designed as symmetric FIRs: the amplitude response is
linear in the taps, so the pass band, the fixed levels of the transition band,
a monotonic fall through it, the stop-band bounds, the sum of the taps and
(types 0 to 2) the sums of the polyphase branches are all linear constraints.
A linear program finds the lowest stop-band level from 1.2 fN up that they
allow; then, of the kernels whose floor lies within FLOOR_MARGIN_DB of it, the
one of least energy is taken.

Minimum-phase kernels start from a symmetric prototype designed the same way to
the minimum-phase figures; its minimum-phase twin (same magnitude) comes from
the folded real cepstrum, and is cut to the tap count.

Every design has one answer, so any machine writes the same table to within
rounding: the lowest floor alone is reached by many sets of taps, and which of
them a solver returned followed the machine's rounding; the least energy near
it is reached by one (a strictly convex objective), found exactly by an
active-set method. tools/measure_design_spread.py shows it. The table records
the SHA-256 of this script; the build runs the script again only when the two
differ.

Usage: design_resampler_kernels.py [output path] [--report]
       design_resampler_kernels.py <path>.h
"""

import hashlib
import os
import sys

import numpy as np
from scipy.optimize import linprog, nnls

# type, name, factor, taps, latency linear, latency minimum (the delay of the
# kernel's peak, at the higher rate), whether an interpolating stage of the
# type adds the second-order low-pass, length of the symmetric prototype
# behind the minimum-phase kernel, how its peak is put on the latency tap when
# the minimum-phase twin misses it by one ("nudge": smallest change of the
# taps that keeps every figure; "reflect": one zero pair moved outside the
# unit circle, which leaves the magnitude as it is and delays the peak)
TYPES = [
    (0, "Oversample2", 2, 64, 31, 2, False, 56, None),
    (1, "Oversample4", 4, 128, 63, 5, False, 108, None),
    (2, "Oversample8", 8, 256, 127, 10, False, 221, "nudge"),
    (3, "Internal16", 16, 512, 255, 38, True, 511, "reflect"),
    (4, "Internal8", 8, 256, 127, 19, True, 255, "reflect"),
    (5, "Internal4", 4, 128, 63, 9, True, 127, None),
    (6, "Internal2", 2, 64, 31, 4, True, 63, None),
]

# Figures the kernels are designed to (levels in dB relative to the sum of taps).
OVERSAMPLE_LINEAR = dict(
    total=0.995421, branch=0.985421, centre_extra=0.01,
    pass_edge=0.82, pass_db=0.08,
    points=[(0.89, -1.0), (0.915, -3.0), (1.0, -40.0)],
    stop=[(1.0, 1.2, -34.0)],
    floor_from=1.2,
)
OVERSAMPLE_MINIMUM = dict(
    total=1.00475,
    pass_edge=0.8, pass_db=0.1,
    points=[(0.915, -3.0), (1.0, -38.0)],
    stop=[(1.0, 1.2, -31.0)],
    floor_from=1.2,
)
INTERNAL_LINEAR = dict(
    total=0.997673,
    pass_edge=0.8, pass_db=0.02,
    points=[(0.9, -1.0), (0.94, -3.0), (1.0, -10.9), (1.1, -40.0)],
    stop=[(1.1, 1.2, -40.0)],
    floor_from=1.2,
)
INTERNAL_MINIMUM = dict(INTERNAL_LINEAR, total=0.997705)
# The factor-8 prototype keeps some room in the stop band for the nudge.
OVERSAMPLE_MINIMUM_NUDGED = dict(OVERSAMPLE_MINIMUM, pass_db=0.08, stop=[(1.0, 1.2, -31.5)])

# Bounds (nu from, nu to, lowest dB, highest dB) that a nudged kernel keeps.
NUDGE_LIMITS = [
    (0.0, 0.8, -0.14, 0.14),
    (0.915, 0.915, -3.05, -2.95),
    (1.0, 1.0, -38.3, -37.7),
    (1.0, 1.2, None, -30.9),
    (1.2, None, None, -37.1),
]

GRID_PER_TAP = 16
# How far above the lowest reachable floor a design's floor may lie, so that
# of the kernels within it the one of least energy is taken (see
# design_symmetric).
FLOOR_MARGIN_DB = 0.01
# Points of the finer grid on which the floor is checked, per step of the
# design's grid.
FINE_STEPS = 8
CEPSTRUM_FFT = 1 << 18


def symmetric_basis(length):
    """Matrix E with h = E x for the free half x of a symmetric kernel, and the
    distance of each free tap from the centre (for the cosine sums)."""
    half = (length + 1) // 2
    basis = np.zeros((length, half))
    centre = (length - 1) / 2.0
    offsets = np.zeros(half)
    for k in range(half):
        j = int(np.floor(centre)) - k if length % 2 else length // 2 - 1 - k
        basis[j, k] = 1.0
        basis[length - 1 - j, k] = 1.0
        offsets[k] = centre - j
    return basis, offsets


def amplitude_matrix(offsets, omega):
    """Real amplitude A(w) = sum over taps of h[j] cos((j - centre) w) as a
    matrix over the free half."""
    m = 2.0 * np.cos(np.outer(omega, offsets))
    m[:, offsets == 0.0] *= 0.5
    return m


def least_norm(g, h, e, f, weight):
    """The x that minimises sum(weight * x**2) subject to g x <= h and e x = f.

    The objective is strictly convex, so the answer is unique and moves only by
    rounding when the data do: it is what makes every design here one answer
    on every machine. Solved exactly (no iteration to a tolerance): the
    equalities are eliminated through the null space of e, which makes it a
    least-distance problem, solved through its dual by the active-set
    non-negative least squares of Lawson and Hanson (Solving Least Squares
    Problems, ch. 23)."""
    n = g.shape[1]
    root = np.sqrt(weight)
    # x = x0 + null z, with e x0 = f (x0 the least-norm solution) and e null = 0.
    _, sv, vt = np.linalg.svd(e)
    rank = int((sv > sv[0] * n * np.finfo(float).eps).sum())
    null = vt[rank:].T
    x0 = np.linalg.lstsq(e, f, rcond=None)[0]
    # |root (x0 + null z)|: with root null = q r, w = r z + q' root x0 is the
    # distance left to minimise.
    q, r = np.linalg.qr(root[:, None] * null)
    shift = q.T @ (root * x0)
    # g x <= h as p w >= s, each row scaled to unit length. A row that the
    # equalities fix (a bound at the frequency of a fixed level) is left out
    # once x0 meets it: it leaves the free directions nothing to bound.
    p = -np.linalg.solve(r.T, (g @ null).T).T
    s = -(h - g @ x0) + p @ shift
    norms = np.linalg.norm(p, axis=1)
    fixed = norms <= 1e-9 * np.linalg.norm(g, axis=1)
    if (s[fixed] > 1e-9 * np.abs(h[fixed]).clip(1.0)).any():
        raise RuntimeError("least-norm problem infeasible: the equalities break a bound")
    p, s = p[~fixed] / norms[~fixed, None], s[~fixed] / norms[~fixed]
    # Dual: u >= 0 minimising |[p'; s'] u - (0, .., 0, 1)|; the residual gives w.
    k = p.shape[1]
    rhs = np.zeros(k + 1)
    rhs[k] = 1.0
    u, _ = nnls(np.vstack([p.T, s]), rhs, maxiter=50 * (k + 1))
    res = np.vstack([p.T, s]) @ u - rhs
    if abs(res[k]) < 1e-12:
        raise RuntimeError("least-norm problem infeasible")
    w = -res[:k] / res[k]
    return x0 + null @ np.linalg.solve(r, w - shift)


def design_symmetric(length, factor, fig):
    """Symmetric kernel of `length` taps meeting the figures in `fig`.

    Two stages: a linear program finds the lowest stop-band level from
    floor_from up that the figures allow; of the kernels that keep within
    FLOOR_MARGIN_DB of it, the one with the least energy is taken. The first
    stage alone has many optima (the lowest floor is reached by many sets of
    taps), and which one a solver lands on follows the rounding of the
    machine; the second has one."""
    basis, offsets = symmetric_basis(length)
    n = basis.shape[1]
    total = fig["total"]
    grid = np.linspace(0.0, float(factor), GRID_PER_TAP * length + 1)  # nu

    def amp(nu):
        return amplitude_matrix(offsets, np.pi * np.asarray(nu, dtype=float) / factor)

    a_ub, b_ub, a_eq, b_eq = [], [], [], []

    # Sum of taps.
    a_eq.append(amp([0.0]))
    b_eq.append([total])
    # Levels at fixed frequencies.
    for nu, db in fig["points"]:
        a_eq.append(amp([nu]))
        b_eq.append([total * 10.0 ** (db / 20.0)])
    # Polyphase branch sums.
    if "branch" in fig:
        centre = (length - 1) // 2
        rows, values = [], []
        for b in range(factor):
            row = np.zeros(length)
            row[b::factor] = 1.0
            rows.append(row @ basis)
            values.append(fig["branch"] / factor + (fig["centre_extra"] if centre % factor == b else 0.0))
        # Branches that mirror each other carry the same equation; keep one of each.
        keep = []
        for i, r in enumerate(rows):
            if not any(np.allclose(r, rows[k]) for k in keep):
                keep.append(i)
        a_eq.append(np.array([rows[i] for i in keep]))
        b_eq.append([values[i] for i in keep])

    # Pass band.
    pb = grid[grid <= fig["pass_edge"]]
    m = amp(pb)
    hi = total * (10.0 ** (fig["pass_db"] / 20.0) - 1.0)
    lo = total * (1.0 - 10.0 ** (-fig["pass_db"] / 20.0))
    a_ub += [m / hi, -m / lo]
    b_ub += [np.full(len(pb), total / hi + 1.0), np.full(len(pb), -total / lo + 1.0)]

    # Transition: falls monotonically from the pass-band edge to the last fixed level.
    last = max(nu for nu, _ in fig["points"])
    tb = np.concatenate([[fig["pass_edge"]], grid[(grid > fig["pass_edge"]) & (grid < last)], [last]])
    m = amp(tb)
    a_ub.append((m[1:] - m[:-1]) / total)
    b_ub.append(np.zeros(len(tb) - 1))

    # Stop-band bounds.
    for lo_nu, hi_nu, db in fig["stop"]:
        sb = grid[(grid >= lo_nu) & (grid < hi_nu)]
        m = amp(sb)
        bound = total * 10.0 ** (db / 20.0)
        a_ub += [m / bound, -m / bound]
        b_ub += [np.ones(len(sb)), np.ones(len(sb))]

    a_ub, b_ub = np.vstack(a_ub), np.concatenate(b_ub)
    a_eq, b_eq = np.vstack(a_eq), np.concatenate(b_eq)

    # The floor: |A| <= t from floor_from up, in units of a nominal level so
    # that the solver sees unit sizes.
    scale = total * 1e-4
    # The floor's first point is floor_from itself: the grid need not hold it.
    floor_nu = np.concatenate([[fig["floor_from"]], grid[grid > fig["floor_from"]]])
    floor = amp(floor_nu) / scale

    # Stage 1: the lowest floor (variables: the free taps, then t).
    col = -np.ones((floor.shape[0], 1))
    lp_ub = np.vstack([np.hstack([a_ub, np.zeros((a_ub.shape[0], 1))]),
                       np.hstack([floor, col]), np.hstack([-floor, col])])
    lp_b = np.concatenate([b_ub, np.zeros(2 * floor.shape[0])])
    c = np.zeros(n + 1)
    c[-1] = 1.0
    res = linprog(c, A_ub=lp_ub, b_ub=lp_b, A_eq=np.hstack([a_eq, np.zeros((a_eq.shape[0], 1))]), b_eq=b_eq,
                  bounds=[(None, None)] * (n + 1), method="highs")
    if res.status != 0:
        raise RuntimeError(f"design failed for {length} taps, factor {factor}: {res.message}")
    t = res.x[-1] * 10.0 ** (FLOOR_MARGIN_DB / 20.0)

    # Stage 2: the least energy (sum of h**2) with the floor held at t. The
    # bound holds on the grid; where a lobe of the floor rises over it between
    # the grid's points, its peak joins the bounds and the step runs again.
    fine = grid[0] + (grid[1] - grid[0]) / FINE_STEPS * np.arange(FINE_STEPS * (len(grid) - 1) + 1)
    fine = amp(np.concatenate([[fig["floor_from"]], fine[fine > fig["floor_from"]]])) / scale
    weight = (basis ** 2).sum(axis=0)
    for _ in range(4):
        x = least_norm(np.vstack([a_ub, floor, -floor]), np.concatenate([b_ub, np.full(2 * floor.shape[0], t)]),
                       a_eq, b_eq, weight)
        level = np.abs(fine @ x)
        peaks = np.flatnonzero((level[1:-1] > t) & (level[1:-1] >= level[:-2]) & (level[1:-1] >= level[2:])) + 1
        if len(peaks) == 0:
            break
        floor = np.vstack([floor, fine[peaks]])
    return basis @ x


def minimum_phase(prototype, taps):
    """Minimum-phase kernel with the prototype's magnitude, from the folded real
    cepstrum, cut to `taps` taps."""
    spectrum = np.abs(np.fft.fft(prototype, CEPSTRUM_FFT))
    floor = spectrum.max() * 1e-9
    cepstrum = np.fft.ifft(np.log(np.maximum(spectrum, floor))).real
    fold = np.zeros(CEPSTRUM_FFT)
    fold[0] = cepstrum[0]
    fold[1:CEPSTRUM_FFT // 2] = 2.0 * cepstrum[1:CEPSTRUM_FFT // 2]
    fold[CEPSTRUM_FFT // 2] = cepstrum[CEPSTRUM_FFT // 2]
    kernel = np.fft.ifft(np.exp(np.fft.fft(fold))).real[:taps]
    return kernel * (prototype.sum() / kernel.sum())


def nudge_peak(h, factor, limits, peak, directions=6):
    """Smallest change of the taps (least energy) that makes tap `peak` the
    largest in magnitude, keeps the sum, and keeps the response inside
    `limits`: every change of the response is held below the room the kernel
    leaves to its bounds, so the bounds hold whatever the phase."""
    taps = len(h)
    total = h.sum()
    nu = np.concatenate([
        np.linspace(0.0, float(factor), 8 * taps + 1),
        np.linspace(0.0, 1.25, int(1.25 * 64 * taps / factor) + 1),
        [lim[0] for lim in limits],
    ])
    nu = np.unique(nu)
    e = np.exp(-1j * np.outer(np.pi * nu / factor, np.arange(taps)))
    mag = np.abs(e @ h)
    room = np.full(len(nu), np.inf)
    for lo_nu, hi_nu, lo_db, hi_db in limits:
        m = (nu >= lo_nu) & (nu <= (factor if hi_nu is None else hi_nu))
        r = total * 10.0 ** (hi_db / 20.0) - mag[m]
        if lo_db is not None:
            r = np.minimum(r, mag[m] - total * 10.0 ** (lo_db / 20.0))
        room[m] = np.minimum(room[m], r)
    if (room < 0.0).any():
        raise RuntimeError("kernel outside its limits before the nudge")
    bounded = np.isfinite(room)
    # Variables: the tap changes.
    rows, bounds = [], []
    for k in range(directions):
        turn = np.exp(-2j * np.pi * k / directions)
        rows.append((e[bounded] * turn).real)
        bounds.append(0.9 * np.cos(np.pi / directions) * room[bounded])
    margin = 1e-4 * abs(h[peak])
    for j in range(taps):
        if j == peak:
            continue
        for sign in (1.0, -1.0):
            row = np.zeros((1, taps))
            row[0, j] = sign
            row[0, peak] = -1.0
            rows.append(row)
            bounds.append([h[peak] - sign * h[j] - margin])
    change = least_norm(np.vstack(rows), np.concatenate(bounds), np.ones((1, taps)), np.zeros(1), np.ones(taps))
    out = h + change
    return out * (total / out.sum())


def reflect_for_peak(h, peak):
    """Moves one complex zero pair of h from inside the unit circle to its
    mirror image outside: the magnitude response stays as it is, the energy
    comes later. Of the pairs that put the largest tap at `peak`, takes the one
    that changes the taps least."""
    n = len(h)
    while h[n - 1] == 0.0 or abs(h[n - 1]) < 1e-9 * np.abs(h).max():
        n -= 1
    poly = h[:n]
    best = None
    for a in np.roots(poly):
        if a.imag <= 1e-9 or abs(a) > 0.999:
            continue
        for _ in range(5):
            a = a - np.polyval(poly, a) / np.polyval(np.polyder(poly), a)
        quotient, _ = np.polydiv(poly, np.array([1.0, -2.0 * a.real, abs(a) ** 2]))
        moved = np.polymul(quotient, np.array([abs(a) ** 2, -2.0 * a.real, 1.0]))
        out = np.zeros(len(h))
        out[:len(moved)] = moved
        if int(np.argmax(np.abs(out))) != peak:
            continue
        change = np.abs(out - h).max()
        if best is None or change < best[0]:
            best = (change, out)
    if best is None:
        raise RuntimeError("no zero pair puts the peak on its tap")
    return best[1] * (h.sum() / best[1].sum())


def spectrum_layout(kernel):
    """DFT of the kernel zero-padded to twice its length: H(0), H(N/2), then
    Re and Im of H(1) .. H(N/2 - 1)."""
    n = 2 * len(kernel)
    h = np.fft.fft(kernel, n)
    out = np.empty(n)
    out[0] = h[0].real
    out[1] = h[n // 2].real
    out[2::2] = h[1:n // 2].real
    out[3::2] = h[1:n // 2].imag
    return out


def design_all():
    kernels = []
    for rtype, _, factor, taps, _, latency, _, proto, placing in TYPES:
        oversample = rtype <= 2
        lin_fig = OVERSAMPLE_LINEAR if oversample else INTERNAL_LINEAR
        min_fig = OVERSAMPLE_MINIMUM if oversample else INTERNAL_MINIMUM
        if placing == "nudge":
            min_fig = OVERSAMPLE_MINIMUM_NUDGED
        linear = np.zeros(taps)
        linear[:taps - 1] = design_symmetric(taps - 1, factor, lin_fig)
        prototype = design_symmetric(proto, factor, min_fig)
        minimum = minimum_phase(prototype, taps)
        if placing == "nudge":
            minimum = nudge_peak(minimum, factor, NUDGE_LIMITS, latency)
        elif placing == "reflect":
            minimum = reflect_for_peak(minimum, latency)
        kernels.append((minimum, linear))
    return kernels


def response_db(kernel, factor, nu):
    w = np.pi * np.asarray(nu, dtype=float) / factor
    h = np.exp(-1j * np.outer(w, np.arange(len(kernel)))) @ kernel
    return 20.0 * np.log10(np.abs(h) / abs(kernel.sum()))


def report(kernels):
    for (rtype, _, factor, taps, lat_lin, lat_min, _, _, _), (minimum, linear) in zip(TYPES, kernels):
        for name, k, lat in (("min", minimum, lat_min), ("lin", linear, lat_lin)):
            grid = np.linspace(0.0, factor, 8 * taps * 16 + 1)
            db = response_db(k, factor, grid)
            pb = np.abs(db[grid <= (0.82 if rtype <= 2 and name == "lin" else 0.8)]).max()
            worst = db[grid >= 1.0].max()
            above = db[grid >= 1.2].max()
            pts = [0.89, 0.9, 0.915, 0.94, 1.0, 1.1]
            levels = " ".join(f"{p}:{v:.2f}" for p, v in zip(pts, response_db(k, factor, pts)))
            print(f"type {rtype} {name}: peak {int(np.argmax(np.abs(k)))} (want {lat}) sum {k.sum():.7f} "
                  f"pass {pb:.4f} {levels} worst>=fN {worst:.2f} >=1.2 {above:.2f}")


def script_sha256():
    """The hash the table records of the script that made it, so that the
    build reruns the script only once it has changed."""
    with open(os.path.abspath(__file__), "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def format_table(kernels):
    values = []
    for minimum, linear in kernels:
        values.extend(minimum)
        values.extend(spectrum_layout(minimum))
        values.extend(linear)
        values.extend(spectrum_layout(linear))
    assert len(values) == sum(6 * t[3] for t in TYPES)
    lines = [
        "// Generated by tools/design_resampler_kernels.py; do not edit by hand.",
        "// SHA-256 of the script: " + script_sha256(),
        "// For each resampler type 0 to 6: minimum-phase kernel, its spectrum,",
        "// linear-phase kernel, its spectrum (spectra: DFT of the kernel zero-padded",
        "// to twice its length; H(0), H(N/2), then Re and Im of H(1) .. H(N/2 - 1)).",
        '#include "dsp/tables/ResamplerKernels.h"',
        "",
        "namespace Tolmer {",
        "",
        "namespace {",
        "",
        "constexpr std::array<float, kResamplerKernelTableSize> roundedToFloat(",
        "    const std::array<double, kResamplerKernelTableSize>& values) {",
        "    std::array<float, kResamplerKernelTableSize> out{};",
        "    for (int32_t i = 0; i < kResamplerKernelTableSize; ++i) out[i] = static_cast<float>(values[i]);",
        "    return out;",
        "}",
        "",
        "}  // namespace",
        "",
        "constexpr std::array<double, kResamplerKernelTableSize> kResamplerKernelTablesDouble = {{",
    ]
    for i in range(0, len(values), 4):
        chunk = values[i:i + 4]
        lines.append("    " + " ".join(f"{float(v):.17g}," for v in chunk))
    lines += [
        "}};",
        "",
        "constexpr std::array<float, kResamplerKernelTableSize> kResamplerKernelTablesFloat =",
        "    roundedToFloat(kResamplerKernelTablesDouble);",
        "",
        "}  // namespace Tolmer",
        "",
    ]
    return "\n".join(lines)


def format_types():
    lines = [
        "// Generated by tools/design_resampler_kernels.py; do not edit by hand.",
        "// SHA-256 of the script: " + script_sha256(),
        "// The resampler types: the kernels of ResamplerKernels.cpp are designed",
        "// for them, and the stages run them.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstdint>",
        "",
        "namespace Tolmer {",
        "",
        "enum ResamplerType : int32_t {",
    ]
    lines += [f"    k{name} = {rtype}," for rtype, name, *_ in TYPES]
    lines += [
        f"    kNumResamplerTypes = {len(TYPES)}",
        "};",
        "",
        "struct ResamplerTypeInfo {",
        "    int32_t factor;          // factor when none is given",
        "    int32_t taps;",
        "    int32_t latencyLinear;   // delay of the kernel's peak, at the higher rate",
        "    int32_t latencyMinimum;",
        "    bool lowPass;            // second-order low-pass on an interpolating stage",
        "};",
        "",
        "inline constexpr std::array<ResamplerTypeInfo, kNumResamplerTypes> kResamplerTypes = {{",
    ]
    for _, _, factor, taps, lat_lin, lat_min, lowpass, _, _ in TYPES:
        lines.append(f"    {{{factor}, {taps}, {lat_lin}, {lat_min}, {'true' if lowpass else 'false'}}},")
    lines += ["}};", "", "}  // namespace Tolmer", ""]
    return "\n".join(lines)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    out = args[0] if args else os.path.join(here, "..", "source", "dsp", "tables", "ResamplerKernels.cpp")
    if out.endswith(".h"):
        with open(out, "w") as f:
            f.write(format_types())
        return
    kernels = design_all()
    if "--report" in sys.argv:
        report(kernels)
    with open(out, "w") as f:
        f.write(format_table(kernels))


if __name__ == "__main__":
    main()
