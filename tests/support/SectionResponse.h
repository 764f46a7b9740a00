// Independent references for the amp model's filter tests, in double:
//  - sectionResponse: the frequency response of a filter section given its
//    coefficients, taken from the section recursion itself (the recursion is
//    linear, so one step applied to unit states and a unit input yields its
//    state-space matrices, and H(z) = C·(zI − A)⁻¹·B + D);
//  - Netlist: modified nodal analysis of a circuit of resistors, capacitors and
//    one driving voltage source, solved at a complex frequency.
// Header-only; nothing here uses the product's designers or per-sample code.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace Tolmer::test {

using cplx = std::complex<double>;

// Solves a·x = b in place by Gaussian elimination with partial pivoting
// (a is n×n, row-major). Returns the determinant of a (0 when singular).
inline cplx solveLinear(std::vector<cplx>& a, std::vector<cplx>& b) {
    const std::size_t n = b.size();
    cplx det = 1.0;
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::abs(a[r * n + col]) > std::abs(a[pivot * n + col])) pivot = r;
        if (std::abs(a[pivot * n + col]) == 0.0) return 0.0;
        if (pivot != col) {
            for (std::size_t c = 0; c < n; ++c) std::swap(a[col * n + c], a[pivot * n + c]);
            std::swap(b[col], b[pivot]);
            det = -det;
        }
        const cplx p = a[col * n + col];
        det *= p;
        for (std::size_t r = col + 1; r < n; ++r) {
            const cplx f = a[r * n + col] / p;
            if (f == 0.0) continue;
            for (std::size_t c = col; c < n; ++c) a[r * n + c] -= f * a[col * n + c];
            b[r] -= f * b[col];
        }
    }
    for (std::size_t i = n; i-- > 0;) {
        cplx s = b[i];
        for (std::size_t c = i + 1; c < n; ++c) s -= a[i * n + c] * b[c];
        b[i] = s / a[i * n + i];
    }
    return det;
}

// Layout of a section's outputs: `taps` weights starting at coefficient `first`,
// applied to v, s0', t_1, t_2, ... in this order.
struct SectionOutput {
    int first = 0;
    int taps = 0;
};

// One step of the section recursion (M states, coefficients c) on complex values.
inline cplx sectionStep(const double* c, int m, SectionOutput out, std::vector<cplx>& s, cplx x) {
    std::vector<cplx> t(static_cast<std::size_t>(m));
    for (int k = 1; k < m; ++k) t[k] = s[k] + c[k] * s[k - 1];
    cplx v = x + s[0];
    for (int k = 1; k < m; ++k) v += t[k];
    const cplx s0 = s[0] + c[0] * v;
    // the values the taps weigh: v, s0', t_1, t_2, ...
    std::vector<cplx> tapped{v, s0};
    for (int k = 1; k < m; ++k) tapped.push_back(t[k]);
    cplx y = 0.0;
    for (int i = 0; i < out.taps; ++i) y += c[out.first + i] * tapped.at(static_cast<std::size_t>(i));
    s[0] = s0;
    for (int k = 1; k < m; ++k) s[k] = t[k];
    return y;
}

// H(e^(jθ)), θ = 2π·freq/fs, of the section with M states whose output is `out`.
inline cplx sectionResponse(const double* c, int m, SectionOutput out, double freq, double fs) {
    const std::size_t n = static_cast<std::size_t>(m);
    // State-space matrices from unit probes of the (linear) step.
    std::vector<cplx> a(n * n), b(n), cRow(n);
    cplx d;
    for (std::size_t j = 0; j <= n; ++j) {
        std::vector<cplx> s(n, 0.0);
        cplx x = 0.0;
        if (j < n) s[j] = 1.0;
        else x = 1.0;
        const cplx y = sectionStep(c, m, out, s, x);
        if (j < n) {
            for (std::size_t i = 0; i < n; ++i) a[i * n + j] = s[i];
            cRow[j] = y;
        } else {
            b = s;
            d = y;
        }
    }
    const cplx z = std::polar(1.0, 2.0 * M_PI * freq / fs);
    // (zI − A)·x = B
    std::vector<cplx> m2(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) m2[i * n + j] = (i == j ? z : cplx(0.0)) - a[i * n + j];
    solveLinear(m2, b);
    cplx h = d;
    for (std::size_t i = 0; i < n; ++i) h += cRow[i] * b[i];
    return h;
}

// The response of a section of N coefficients and M states with one output
// whose taps follow the feedback gains (every single-output section).
inline cplx sectionResponse(const double* c, int n, int m, double freq, double fs) {
    return sectionResponse(c, m, SectionOutput{m, n - m}, freq, fs);
}

// A circuit of resistors and capacitors driven by one ideal voltage source from
// node `kInput` (1 V) to ground (node 0). A resistor of 0 ohm is a short (taken
// as a 0 V source, so no conductance is infinite); a negative or infinite value
// leaves the element out.
class Netlist {
public:
    static constexpr int kGround = 0;
    static constexpr int kInput = 1;

    void resistor(int a, int b, double ohms) { elements_.push_back({Kind::R, a, b, ohms}); }
    void capacitor(int a, int b, double farads) { elements_.push_back({Kind::C, a, b, farads}); }

    // Node voltages (index = node; node 0 is 0) at complex frequency s; `det`
    // receives the determinant of the system (with the input source shorted
    // its zeros are the circuit's natural frequencies).
    std::vector<cplx> solve(cplx s, cplx* det = nullptr) const {
        int nodes = kInput;
        for (const auto& e : elements_) nodes = std::max({nodes, e.a, e.b});
        // unknowns: node voltages 1..nodes, then one current per source
        int sources = 1;
        for (const auto& e : elements_)
            if (e.kind == Kind::R && e.value == 0.0) ++sources;
        const std::size_t n = static_cast<std::size_t>(nodes + sources);
        std::vector<cplx> m(n * n, 0.0), rhs(n, 0.0);
        auto at = [&](int r, int c) -> cplx& { return m[static_cast<std::size_t>(r) * n + static_cast<std::size_t>(c)]; };
        auto stampAdmittance = [&](int a, int b, cplx y) {
            if (a > 0) at(a - 1, a - 1) += y;
            if (b > 0) at(b - 1, b - 1) += y;
            if (a > 0 && b > 0) {
                at(a - 1, b - 1) -= y;
                at(b - 1, a - 1) -= y;
            }
        };
        int row = nodes;
        auto stampSource = [&](int a, int b, double volts) {
            if (a > 0) {
                at(a - 1, row) += 1.0;
                at(row, a - 1) += 1.0;
            }
            if (b > 0) {
                at(b - 1, row) -= 1.0;
                at(row, b - 1) -= 1.0;
            }
            rhs[static_cast<std::size_t>(row)] = volts;
            ++row;
        };
        stampSource(kInput, kGround, 1.0);
        for (const auto& e : elements_) {
            if (!(e.value >= 0.0) || std::isinf(e.value)) continue;
            if (e.kind == Kind::R) {
                if (e.value == 0.0) stampSource(e.a, e.b, 0.0);
                else stampAdmittance(e.a, e.b, 1.0 / e.value);
            } else {
                stampAdmittance(e.a, e.b, s * e.value);
            }
        }
        const cplx d = solveLinear(m, rhs);
        if (det) *det = d;
        std::vector<cplx> v(static_cast<std::size_t>(nodes + 1), 0.0);
        for (int i = 1; i <= nodes; ++i) v[static_cast<std::size_t>(i)] = rhs[static_cast<std::size_t>(i - 1)];
        return v;
    }

    // V(node) / V(input) at frequency f (Hz).
    cplx transfer(int node, double freq) const { return solve(cplx(0.0, 2.0 * M_PI * freq))[static_cast<std::size_t>(node)]; }

private:
    enum class Kind { R, C };
    struct Element {
        Kind kind;
        int a, b;
        double value;
    };
    std::vector<Element> elements_;
};

}  // namespace Tolmer::test
