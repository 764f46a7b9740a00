// Polynomials in s for the transfer functions of passive networks, built from
// sums of products of the component values only.
//
// No step divides by a resistance: a pot segment at 0 ohm (a wiper at an end
// stop) gives finite coefficients like any other value. A ladder network (series
// and shunt branches from the source to an open output) is built as a product
// of two-port chain matrices whose entries are polynomials; each element's
// matrix is scaled by the denominator of its immittance, so the output voltage
// over the source voltage is (product of those scales) / A, with A the upper-left
// entry of the product. The degree of A is the number of capacitors.
#pragma once

#include <array>
#include <cstddef>

namespace Tolmer::design {

struct Poly {
    static constexpr int kCapacity = 8;  // degree 7 at most
    std::array<double, kCapacity> c{};

    static Poly constant(double v) {
        Poly p;
        p.c[0] = v;
        return p;
    }
    // c0 + c1·s
    static Poly linear(double c0, double c1) {
        Poly p;
        p.c[0] = c0;
        p.c[1] = c1;
        return p;
    }
    double operator[](int i) const { return c[static_cast<std::size_t>(i)]; }

    friend Poly operator+(const Poly& a, const Poly& b) {
        Poly r;
        for (int i = 0; i < kCapacity; ++i) r.c[i] = a.c[i] + b.c[i];
        return r;
    }
    friend Poly operator*(const Poly& a, const Poly& b) {
        Poly r;
        for (int i = 0; i < kCapacity; ++i) {
            if (a.c[i] == 0.0) continue;
            for (int j = 0; i + j < kCapacity; ++j) r.c[i + j] += a.c[i] * b.c[j];
        }
        return r;
    }
    friend Poly operator*(double k, const Poly& a) {
        Poly r;
        for (int i = 0; i < kCapacity; ++i) r.c[i] = k * a.c[i];
        return r;
    }
    // The polynomial times s.
    Poly timesS() const {
        Poly r;
        for (int i = 1; i < kCapacity; ++i) r.c[i] = c[i - 1];
        return r;
    }
};

// Chain matrix [[a, b], [c, d]] of a two-port, with the scale its entries carry.
struct TwoPort {
    Poly a = Poly::constant(1.0), b, c, d = Poly::constant(1.0);
    Poly scale = Poly::constant(1.0);

    TwoPort then(const TwoPort& next) const {
        TwoPort r;
        r.a = a * next.a + b * next.c;
        r.b = a * next.b + b * next.d;
        r.c = c * next.a + d * next.c;
        r.d = c * next.b + d * next.d;
        r.scale = scale * next.scale;
        return r;
    }

    // A series branch of impedance num/den.
    static TwoPort seriesImpedance(const Poly& num, const Poly& den) {
        TwoPort t;
        t.a = den;
        t.b = num;
        t.c = Poly{};
        t.d = den;
        t.scale = den;
        return t;
    }
    // A shunt branch of admittance num/den.
    static TwoPort shuntAdmittance(const Poly& num, const Poly& den) {
        TwoPort t;
        t.a = den;
        t.b = Poly{};
        t.c = num;
        t.d = den;
        t.scale = den;
        return t;
    }

    static TwoPort seriesR(double r) { return seriesImpedance(Poly::constant(r), Poly::constant(1.0)); }
    static TwoPort seriesC(double cap) { return seriesImpedance(Poly::constant(1.0), Poly::linear(0.0, cap)); }
    // r in parallel with cap, in series: r / (1 + s·r·cap)
    static TwoPort seriesRParallelC(double r, double cap) {
        return seriesImpedance(Poly::constant(r), Poly::linear(1.0, r * cap));
    }
    static TwoPort shuntR(double r) { return shuntAdmittance(Poly::constant(1.0), Poly::constant(r)); }
    // r in series with cap, to ground: s·cap / (1 + s·r·cap)
    static TwoPort shuntRSeriesC(double r, double cap) {
        return shuntAdmittance(Poly::linear(0.0, cap), Poly::linear(1.0, r * cap));
    }
    // r in parallel with cap, to ground: (1 + s·r·cap) / r
    static TwoPort shuntRParallelC(double r, double cap) {
        return shuntAdmittance(Poly::linear(1.0, r * cap), Poly::constant(r));
    }
    // The network `load` (open at its far end) hung from this node to ground: its
    // input impedance is a/c, so its admittance is c/a.
    static TwoPort shuntNetwork(const TwoPort& load) { return shuntAdmittance(load.c, load.a); }

    // Output over input voltage with the output open: scale / a.
    Poly transferNumerator() const { return scale; }
    Poly transferDenominator() const { return a; }
};

}  // namespace Tolmer::design
