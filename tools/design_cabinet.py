#!/usr/bin/python3
"""Designs the cabinet's kernels and writes them, with their spectra, to
source/dsp/tables/CabinetTables.cpp.

The cabinet filters in two bands that are summed (see CabinetConvolver.h):
the head kernel (1024 taps) at the internal rate fs, and the low band: an
eighth-order Butterworth low-pass at fs / 28, decimation by 8, the tail kernel
(1024 taps, gain 8) at fs / 8, zero-stuffing and the same low-pass again. For
an impulse on a kept sample the low band's response is exactly

    L(f) = B(f) T(f) sum_k B(f - k fs / 8),   k = 0..7,

B the low-pass bank and T the tail kernel's transform at fs / 8; the terms
k > 0 are the images that the anti-image bank leaves.

1. Tail kernel, minimum phase: up to about 1 kHz its magnitude is the cabinet
   curve divided by |L / T|; through the crossover it blends into a free level
   that the filters remove. That level fills the room that the images leave
   under -70 dB above 3 kHz, up to what makes the first tap (for a minimum-
   phase response the exponential of the mean log magnitude) the wanted value.
   Its DC value is the wanted sum of the taps.
2. Head kernel, with L fixed: weighted least squares on the taps, the target
   phase taken from the previous solution (a magnitude fit), so that |H + L|
   follows the whole curve from 1 kHz up while H stays below -60 dB under
   1 kHz; exact equality rows give the tap sum. The crossover dip near 1.5 kHz
   is part of the curve. Late taps are penalised, which keeps the response
   short: a sharp onset and a smooth decay.

The cabinet curve is a smooth interpolation (in log frequency) of the measured
20-point response of the cabinet; both rate families are fitted to the same
curve, so that they agree with each other.

The output is deterministic: every fit is a least-squares problem with one
answer, solved through an orthogonal factorisation (the normal equations would
square its condition and let another BLAS or LAPACK move the taps a hundred
times more), so any machine writes the same table to within rounding
(tools/measure_design_spread.py shows it). The table records the SHA-256 of
this script; the build runs the script again only when the two differ.

Usage: design_cabinet.py [output path] [--report]
"""

import hashlib
import os
import sys

# One BLAS thread: the sums come out in the same order on every run.
os.environ.setdefault('OPENBLAS_NUM_THREADS', '1')
os.environ.setdefault('OMP_NUM_THREADS', '1')

import numpy as np  # noqa: E402
from scipy.interpolate import PchipInterpolator  # noqa: E402

# The cabinet's measured response (Hz, dB), both bands summed, at 48000 Hz.
CURVE_HZ = np.array([40, 56, 80, 113, 160, 320, 452, 640, 905, 1280, 1522, 2152, 2560, 3417,
                     4305, 6088, 7240, 10240, 14481, 20480], float)
CURVE_DB = np.array([-23.7, -15.0, -8.4, -0.7, 1.7, 2.4, 3.3, 9.3, 3.3, 0.9, -4.3, 8.1, 9.2, 9.5,
                     8.5, -2.5, -13.7, -16.9, -24.4, -25.3])

TAPS = 1024
DECIMATION = 8
SPECTRUM = 2 * TAPS
DAMPING = [0.3901806440322564, 1.111140466039204, 1.6629392246050907, 1.9615705608064609]


class Family:
    def __init__(self, rate, peak, head_sum, tail_first, tail_sum, delay, crossover,
                 crossover_weight, crossover_top):
        self.rate = rate
        self.peak = peak              # tap of the head kernel's peak
        self.head_sum = head_sum
        self.tail_first = tail_first  # tap 0 of the tail kernel, its largest
        self.tail_sum = tail_sum
        self.delay = delay            # bulk delay of the head's starting phase, samples
        self.crossover = crossover    # where the low band starts and ends its roll-off, Hz
        # extra weight of the head fit from 1 kHz to crossover_top (Hz)
        self.crossover_weight = crossover_weight
        self.crossover_top = crossover_top


FAMILIES = [
    Family(48000.0, 17, 4.5e-4, 1.409, 0.125, 14.0, (1100.0, 1600.0), 15.0, 1700.0),
    Family(44100.0, 11, -2.8e-4, 1.398, 0.0376, 1.5, (950.0, 1450.0), 9.0, 2000.0),
]

HEAD_SUPPORT = 384   # taps beyond are zero
TAIL_SUPPORT = 256
IMAGE_DB = -70.0      # low band above 3 kHz
IMAGE_MARGIN_DB = 0.3    # kept below the bound by the tail design
ERODE_HZ = 15.0         # the kernel smears the magnitude about this much
FREE_CAP_DB = 10.0      # highest level of the tail kernel above the crossover


def bank_sections(rate):
    """The low-pass bank as the stage designs it (the rate cancels)."""
    w = min(np.pi / 4.0 * (2.0 / 7.0), 3.015928947446201)
    s, c = np.sin(w), np.cos(w)
    sections = []
    for d in DAMPING:
        den = 2.0 + d * s
        b0 = (1.0 - c) / den
        sections.append((b0, 2.0 * b0, b0, -4.0 * c / den, (2.0 - d * s) / den))
    return sections


def bank_response(sections, f, rate):
    z1 = np.exp(-2j * np.pi * f / rate)
    h = np.ones(len(f), complex)
    for b0, b1, b2, a1, a2 in sections:
        h *= (b0 + b1 * z1 + b2 * z1 * z1) / (1.0 + a1 * z1 + a2 * z1 * z1)
    return h


def low_band_gain(sections, f, rate):
    """Low band per unit tail response, images included."""
    images = np.zeros(len(f), complex)
    for k in range(DECIMATION):
        images += bank_response(sections, f - k * rate / DECIMATION, rate)
    return bank_response(sections, f, rate) * images


def curve_db(f):
    f = np.asarray(f, float)
    interp = PchipInterpolator(np.log(CURVE_HZ), CURVE_DB)
    out = interp(np.log(np.clip(f, CURVE_HZ[0], CURVE_HZ[-1])))
    high = f > CURVE_HZ[-1]
    out[high] = CURVE_DB[-1] - 3.0 * np.log2(f[high] / CURVE_HZ[-1])
    return out


def head_matrix(f, rate, n):
    return np.exp(-2j * np.pi * np.outer(f, np.arange(n)) / rate)


def tail_matrix(sections, f, rate, n):
    return low_band_gain(sections, f, rate)[:, None] * np.exp(
        -2j * np.pi * np.outer(f, DECIMATION * np.arange(n)) / rate)


def stack(m):
    return np.vstack([m.real, m.imag])


def late_penalty(n, start, scale):
    k = np.arange(n)
    return np.where(k > start, ((k - start) / 50.0) ** 2, 0.0) * scale


def solve_equality(rows, eq_rows, eq_values):
    """The solver of least squares |rows h - rhs| with eq_rows h = eq_values,
    as a function of rhs: through the null space of the equalities and an
    orthogonal factorisation of the rows, made once (never the normal
    equations, whose condition is the square of the rows')."""
    _, sv, vt = np.linalg.svd(eq_rows)
    null = vt[int((sv > sv[0] * 1e-12).sum()):].T
    h0 = np.linalg.lstsq(eq_rows, eq_values, rcond=None)[0]
    q, r = np.linalg.qr(rows @ null)
    base = rows @ h0
    return lambda rhs: h0 + null @ np.linalg.solve(r, q.T @ (rhs - base))


def minimum_phase(f, rate, db, delay):
    """Phase of the minimum-phase response with this magnitude, plus a delay."""
    nfft = 1 << 16
    grid = np.arange(nfft // 2 + 1) * rate / nfft
    cep = np.fft.irfft(np.interp(grid, f, db) * (np.log(10.0) / 20.0), nfft)
    fold = np.zeros(nfft)
    fold[0] = cep[0]
    fold[1:nfft // 2] = 2.0 * cep[1:nfft // 2]
    fold[nfft // 2] = cep[nfft // 2]
    phase = np.unwrap(np.angle(np.exp(np.fft.rfft(fold))))
    return np.interp(f, grid, phase) - 2.0 * np.pi * f * delay / rate


def minimum_phase_kernel(log_mag, nfft):
    """Minimum-phase impulse response of a magnitude (natural log, nfft/2 + 1 bins)."""
    cep = np.fft.irfft(log_mag, nfft)
    fold = np.zeros(nfft)
    fold[0] = cep[0]
    fold[1:nfft // 2] = 2.0 * cep[1:nfft // 2]
    fold[nfft // 2] = cep[nfft // 2]
    return np.fft.irfft(np.exp(np.fft.rfft(fold)), nfft)


def image_room_db(sections, f, rate):
    """Highest tail-kernel level (dB) at f that keeps every image of f at or
    above 3 kHz below the bound."""
    step = rate / DECIMATION
    worst = np.full(len(f), -400.0)
    for k in range(DECIMATION // 2 + 1):
        for image in (k * step - f, k * step + f):
            valid = (image >= 3000.0) & (image <= rate / 2.0)
            if not valid.any():
                continue
            g = 20 * np.log10(np.abs(low_band_gain(sections, image, rate)) + 1e-300)
            worst = np.where(valid, np.maximum(worst, g), worst)
    return IMAGE_DB - worst


def smooth(db, f, width):
    """Moving average over width Hz (f evenly spaced)."""
    n = max(1, int(round(width / (f[1] - f[0]))))
    kernel = np.ones(n) / n
    padded = np.concatenate([np.full(n, db[0]), db, np.full(n, db[-1])])
    return np.convolve(padded, kernel, mode='same')[n:-n]


def design_tail(fam, sections):
    """Minimum-phase tail kernel. Up to the crossover its magnitude is the
    curve divided by the low band's filters; through the crossover it blends
    into a free level that the filters remove, set so that the first tap (for
    a minimum-phase response the exponential of the mean log magnitude) comes
    out as wanted. Its DC value is the sum of the taps."""
    rate = fam.rate
    nfft = 1 << 16
    f = np.arange(nfft // 2 + 1) * (rate / DECIMATION) / nfft
    x0, x1 = fam.crossover
    gain_db = 20 * np.log10(np.abs(low_band_gain(sections, f, rate)) + 1e-300)
    band_db = curve_db(f) - gain_db
    low = f < CURVE_HZ[0]
    band_db[low] = np.interp(f[low], [0.0, CURVE_HZ[0]],
                             [20 * np.log10(fam.tail_sum), band_db[np.argmax(~low)]])
    u = np.clip((f - x0) / (x1 - x0), 0.0, 1.0)
    blend = 0.5 - 0.5 * np.cos(np.pi * u)
    # The room, less a margin, narrowed so that no neighbour within ERODE_HZ
    # has less: the kernel's finite length smears the magnitude a little.
    room = image_room_db(sections, f, rate) - IMAGE_MARGIN_DB
    reach = int(round(ERODE_HZ / (f[1] - f[0])))
    room = np.array([room[max(0, i - reach):i + reach + 1].min() for i in range(len(room))])
    weights = np.full(len(f), 2.0)
    weights[0] = weights[-1] = 1.0
    weights /= weights.sum()
    target = 20 * np.log10(fam.tail_first)

    def shape(level, extra):
        limit = room + extra
        free_db = np.minimum(smooth(np.minimum(limit, level), f, 150.0), limit)
        return (1 - blend) * band_db + blend * free_db

    def bisect(fn, lo, hi):
        for _ in range(60):
            mid = 0.5 * (lo + hi)
            if np.sum(weights * fn(mid)) < target:
                lo = mid
            else:
                hi = mid
        return 0.5 * (lo + hi)

    # Water-filling: the free level rises where the images leave room until
    # the mean log magnitude gives the first tap. Where the room does not
    # suffice, the images give up the least that it takes.
    if np.sum(weights * shape(FREE_CAP_DB, 0.0)) >= target:
        db = shape(bisect(lambda v: shape(v, 0.0), -40.0, FREE_CAP_DB), 0.0)
    else:
        db = shape(FREE_CAP_DB, bisect(lambda v: shape(FREE_CAP_DB, v), 0.0, 20.0))
    kernel = minimum_phase_kernel(db * (np.log(10.0) / 20.0), nfft)[:TAPS]
    # Truncation leaves the sum a hair off; the last taps take the difference.
    kernel[-64:] += (fam.tail_sum - kernel.sum()) / 64.0
    kernel[0] = fam.tail_first
    return kernel


def design_head(fam, sections, tail, iterations=80):
    rate, n = fam.rate, HEAD_SUPPORT
    f = np.concatenate([np.arange(900.0, 3000.0, 2.0), np.arange(3000.0, rate / 2.0, 8.0)])
    mag = 10 ** (curve_db(f) / 20.0)
    low = tail_matrix(sections, f, rate, TAPS) @ tail
    weight = 1.0 / mag
    weight[(f > 1000.0) & (f < fam.crossover_top)] *= fam.crossover_weight
    fit = head_matrix(f, rate, n) * weight[:, None]
    fs_ = np.arange(0.0, 1000.0, 2.0)
    stop = stack(head_matrix(fs_, rate, n)) * 3000.0
    pen = late_penalty(n, 64, 1.0)
    fit_ri = stack(fit)
    rows = np.vstack([fit_ri, stop, np.diag(pen), np.sqrt(1e-9) * np.eye(n)])
    padding = np.zeros(rows.shape[0] - fit_ri.shape[0])
    eq = np.ones((1, n))
    eq_values = np.array([fam.head_sum])
    phase = minimum_phase(f, rate, curve_db(f), fam.delay)
    low_phase = np.angle(low)
    blend = np.clip((f - 1000.0) / 600.0, 0.0, 1.0)
    phase = np.angle((1 - blend) * np.exp(1j * low_phase) + blend * np.exp(1j * phase) + 1e-12)
    goal = mag * np.exp(1j * phase)
    h = None
    solve = solve_equality(rows, eq, eq_values)
    for _ in range(iterations):
        b = stack(((goal - low) * weight)[:, None])[:, 0]
        h = solve(np.concatenate([b, padding]))
        total = head_matrix(f, rate, n) @ h + low
        goal = mag * total / np.abs(total)
    out = np.zeros(TAPS)
    out[:n] = h
    return out


def spectrum(kernel):
    """2048-point DFT of the padded kernel: [H(0), H(N/2), Re H(1), Im H(1), ...],
    H(k) = sum_j h[j] e^(-2 pi i j k / N), summed in extended precision so that
    each value is the double nearest to the exact transform."""
    n = SPECTRUM
    pi = np.longdouble('3.14159265358979323846264338327950288')
    angle = (2 * pi / n) * np.arange(n).astype(np.longdouble)
    cos, sin = np.cos(angle), np.sin(angle)
    index = np.outer(np.arange(n // 2 + 1), np.arange(TAPS)) % n
    h = kernel.astype(np.longdouble)
    re = (cos[index] * h).sum(axis=1)
    im = -(sin[index] * h).sum(axis=1)
    out = np.empty(SPECTRUM)
    out[0] = re[0]
    out[1] = re[n // 2]
    out[2::2] = re[1:n // 2]
    out[3::2] = im[1:n // 2]
    return out


def measure(fam, sections, head, tail, f):
    return head_matrix(f, fam.rate, TAPS) @ head + tail_matrix(sections, f, fam.rate, TAPS) @ tail


def report(fam, sections, head, tail):
    rate = fam.rate
    eh = np.cumsum(head ** 2) / np.sum(head ** 2)
    et = np.cumsum(tail ** 2) / np.sum(tail ** 2)
    print('family %d Hz' % rate)
    print('  head: energy in 128 taps %.5f, peak tap %d (%.4f), sum %.3g'
          % (eh[127], np.argmax(np.abs(head)), head[np.argmax(np.abs(head))], head.sum()))
    print('  tail: energy in 128 taps %.6f, peak tap %d (%.4f), sum %.4g'
          % (et[127], np.argmax(np.abs(tail)), tail[0], tail.sum()))
    f = np.arange(0.0, 1000.0, 1.0)
    print('  head band under 1 kHz: max %.1f dB'
          % (20 * np.log10(np.max(np.abs(head_matrix(f, rate, TAPS) @ head)))))
    f = np.arange(3000.0, rate / 2.0, 1.0)
    img = 20 * np.log10(np.abs(tail_matrix(sections, f, rate, TAPS) @ tail))
    print('  low band above 3 kHz: max %.1f dB at %.0f Hz' % (img.max(), f[np.argmax(img)]))
    pts = CURVE_HZ[CURVE_HZ < rate / 2.0]
    db = 20 * np.log10(np.abs(measure(fam, sections, head, tail, pts)))
    print('  table deviation (dB):', ' '.join('%.2f' % e for e in db - CURVE_DB[:len(pts)]))
    f = np.arange(40.0, min(17000.0, rate / 2.0), 1.0)
    dev = 20 * np.log10(np.abs(measure(fam, sections, head, tail, f))) - curve_db(f)
    print('  curve deviation 40 Hz..17 kHz: %.2f (%.0f Hz) .. %.2f (%.0f Hz) dB'
          % (dev.min(), f[np.argmin(dev)], dev.max(), f[np.argmax(dev)]))
    f = np.arange(40.0, 3000.0, 1.0)
    dev = 20 * np.log10(np.abs(tail_matrix(sections, f, rate, TAPS) @ tail)) - curve_db(f)
    for lo, hi in ((40, 100), (100, 1000), (1000, 1300), (1300, 1600), (1600, 3000)):
        m = (f >= lo) & (f < hi)
        print('  low band vs curve %d..%d: %.2f .. %.2f' % (lo, hi, dev[m].min(), dev[m].max()))


def write_table(path, families):
    values = np.concatenate([np.concatenate([h, spectrum(h), t, spectrum(t)]) for h, t in families])
    lines = [
        '// Generated by tools/design_cabinet.py; do not edit.',
        '// SHA-256 of the script: ' + script_sha256(),
        '#include "dsp/tables/CabinetTables.h"',
        '',
        'namespace Tolmer {',
        '',
        'const CabinetTableCopies kCabinetTables = {',
        '    {{',
    ]
    for i in range(0, len(values), 4):
        lines.append('        ' + ' '.join('%s,' % repr(float(v)) for v in values[i:i + 4]))
    lines += ['    }},', '    {{']
    for i in range(0, len(values), 6):
        lines.append('        ' + ' '.join('%sf,' % float_literal(v) for v in values[i:i + 6]))
    lines += ['    }},', '};', '', '}  // namespace Tolmer', '']
    with open(path, 'w') as out:
        out.write('\n'.join(lines))


def script_sha256():
    """The hash the table records of the script that made it, so that the
    build reruns the script only once it has changed."""
    with open(os.path.abspath(__file__), 'rb') as f:
        return hashlib.sha256(f.read()).hexdigest()


def float_literal(v):
    s = repr(float(np.float32(v)))
    if 'e' not in s and '.' not in s:
        s += '.0'
    return s


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    here = os.path.dirname(os.path.abspath(__file__))
    path = args[0] if args else os.path.join(here, '..', 'source', 'dsp', 'tables', 'CabinetTables.cpp')
    designed = []
    for fam in FAMILIES:
        sections = bank_sections(fam.rate)
        tail = design_tail(fam, sections)
        head = design_head(fam, sections, tail)
        designed.append((head, tail))
        if '--report' in sys.argv:
            report(fam, sections, head, tail)
    write_table(path, designed)


if __name__ == '__main__':
    main()
