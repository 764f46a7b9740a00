#!/usr/bin/python3
"""Derives the polynomials of the tone stack's core network that
source/amp/design/ToneStackDesign.cpp evaluates, and prints them as C++.

The core is the network from the source to the treble wiper W, without the
master pot and the load: the source (gain g, resistance Rg) feeds node I; R13
from I to X; C8 from I to P; the treble pot (upper part RTu from P to W, lower
part RTl from W to L); C9 from X to L; the bass pot RB from L to M; the middle
pot (upper part RMu from M to N, lower part RMl from N to ground); C10 from X
to N. Nodal analysis gives, with one common denominator Dc(s):

    open-circuit voltage at W   = g x Nc(s) / Dc(s)
    output impedance at W       = Zc(s) / Dc(s)

Each is a polynomial in s whose coefficients are sums of products of the
element values. The admittance determinant and its cofactors are multilinear
in the element admittances; multiplying them by the product of the
resistances and by s C for every capacitor gives polynomials that stay valid
when a pot part is 0 ohm (a plain connection).

Run by hand (needs sympy); the output is pasted into ToneStackDesign.cpp.
"""
import sympy as sp

s = sp.Symbol("s")
Rg, R13, RTu, RTl, RB, RMu, RMl = sp.symbols("Rg R13 RTu RTl RB RMu RMl")
C8, C9, C10 = sp.symbols("C8 C9 C10")

elements = [("S", "I", "R", Rg), ("I", "X", "R", R13), ("I", "P", "C", C8),
            ("P", "W", "R", RTu), ("W", "L", "R", RTl), ("X", "L", "C", C9),
            ("L", "M", "R", RB), ("M", "N", "R", RMu), ("N", "G", "R", RMl),
            ("X", "N", "C", C10)]
nodes = ["I", "X", "P", "W", "L", "M", "N"]
index = {n: i for i, n in enumerate(nodes)}
ys = sp.symbols("y0:%d" % len(elements))
Y = sp.zeros(len(nodes))
drive = sp.zeros(len(nodes), 1)
for k, (a, b, _, _) in enumerate(elements):
    for p, q in ((a, b), (b, a)):
        if p in index:
            Y[index[p], index[p]] += ys[k]
            if q in index:
                Y[index[p], index[q]] -= ys[k]
            elif q == "S":
                drive[index[p]] += ys[k]


def polynomial(expr):
    """Multilinear expression in the admittances -> polynomial in s."""
    poly = sp.Poly(sp.expand(expr), *ys)
    result = 0
    for monomial, coef in poly.terms():
        term = coef
        for k, (_, _, kind, value) in enumerate(elements):
            assert monomial[k] <= 1
            if kind == "R":
                term *= 1 if monomial[k] else value
            else:
                term *= s * value if monomial[k] else 1
        result += term
    return sp.Poly(sp.expand(result), s)


w = index["W"]
withDrive = Y.copy()
withDrive[:, w] = drive
polys = {"dc": polynomial(Y.det(method="berkowitz")),
         "nc": polynomial(withDrive.det(method="berkowitz")),
         "zc": polynomial(Y.minor_submatrix(w, w).det(method="berkowitz"))}
capacitors = [C8 * C9 * C10, C8 * C9, C8 * C10, C9 * C10, C8, C9, C10]
for name, p in polys.items():
    for k in range(p.degree() + 1):
        c = sp.expand(p.coeff_monomial(s**k))
        groups = sp.collect(c, capacitors, evaluate=False) if c != 0 else {}
        parts = [sp.ccode(sp.factor(v)) if key == 1 else "%s * (%s)" % (sp.ccode(key), sp.ccode(sp.factor(v)))
                 for key, v in groups.items()]
        print("%s[%d] = %s;" % (name, k, "\n    + ".join(parts) if parts else "0"))
