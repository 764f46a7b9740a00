// The eight-sample steps of a four-section cascade against the sections run
// one sample at a time: the kept outputs of a decimation and every output of
// a zero-stuffed input, from every grid offset, with odd block lengths, the
// state carried from block to block in the sections; the 256-bit code and the
// plain one; and the same samples, bit for bit, however the calls cut them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/CascadeBlockForm.h"
#include "support/Signals.h"

namespace {

using namespace Tolmer;

// An eighth-order low-pass at an eighth of a quarter of the rate, as the
// cabinet uses, in four sections.
template <typename T>
void lowPassSections(BiquadSection<T> (&s)[4]) {
    const double damping[4] = {0.3901806440322564, 1.111140466039204, 1.6629392246050907, 1.9615705608064609};
    const double w = M_PI / 14.0, sn = std::sin(w), cs = std::cos(w);
    for (int k = 0; k < 4; ++k) {
        const double den = 2.0 + damping[k] * sn, b0 = (1.0 - cs) / den;
        s[k].b0 = T(b0);
        s[k].b1 = T(2.0 * b0);
        s[k].b2 = T(b0);
        s[k].a1 = T(-4.0 * cs / den);
        s[k].a2 = T((2.0 - damping[k] * sn) / den);
    }
}

template <typename T>
class CascadeBlockFormTest : public ::testing::Test {};
using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(CascadeBlockFormTest, SampleTypes);

TYPED_TEST(CascadeBlockFormTest, MatchesTheSectionsSampleBySample) {
    using T = TypeParam;
    const double tol = std::is_same_v<T, float> ? 2e-6 : 1e-13;
    const int total = 3000;
    std::vector<T> x;
    for (double v : test::noise(total, 5)) x.push_back(T(v));
    for (int offset = 0; offset < 8; ++offset) {
        // The 256-bit code and the plain one, by turns.
        const bool wide = offset % 2 == 0;
        SCOPED_TRACE(::testing::Message() << "offset " << offset << (wide ? "" : " plain"));
        BiquadSection<T> decimating[4], interpolating[4];
        lowPassSections(interpolating);
        lowPassSections(decimating);
        CascadeBlockForm<T> form;
        form.allowWideVectors(wide);
        form.design(decimating);

        // Decimation: the reference keeps outputs offset, offset + 8, ...
        std::vector<double> kept;
        {
            BiquadSection<T> s[4];
            lowPassSections(s);
            for (int i = 0; i < total; ++i) {
                T y = x[size_t(i)];
                for (auto& section : s) y = section.process(y);
                if (i >= offset && (i - offset) % 8 == 0) kept.push_back(double(y));
            }
        }
        std::vector<T> got;
        std::vector<T> out(total);
        int done = 0;
        for (int n : test::blockLengths(total, unsigned(offset), {1, 3, 8, 13, 64, 257})) {
            // The grid position of this block's first sample.
            const int first = (offset - done % 8 + 8) % 8;
            const int32_t count = form.decimate(decimating, x.data() + done, n, first, out.data());
            got.insert(got.end(), out.begin(), out.begin() + count);
            done += n;
        }
        ASSERT_EQ(got.size(), kept.size());
        for (size_t i = 0; i < kept.size(); ++i) ASSERT_NEAR(double(got[i]), kept[i], tol) << i;

        // Interpolation: v at offset, offset + 8, ..., zero elsewhere, plus an added signal.
        std::vector<double> expected(static_cast<size_t>(total));
        {
            BiquadSection<T> s[4];
            lowPassSections(s);
            int m = 0;
            for (int i = 0; i < total; ++i) {
                T y = i >= offset && (i - offset) % 8 == 0 ? x[size_t(m++)] : T(0);
                for (auto& section : s) y = section.process(y);
                expected[size_t(i)] = double(y) + double(x[size_t(total - 1 - i)]);
            }
        }
        std::vector<T> add(x.rbegin(), x.rend());
        std::vector<T> y(static_cast<size_t>(total));
        done = 0;
        int used = 0;
        for (int n : test::blockLengths(total, unsigned(9 + offset), {1, 5, 8, 11, 64, 300})) {
            const int first = (offset - done % 8 + 8) % 8;
            form.interpolate(interpolating, x.data() + used, n, first, add.data() + done, y.data() + done);
            for (int i = first; i < n; i += 8) ++used;
            done += n;
        }
        for (int i = 0; i < total; ++i) ASSERT_NEAR(double(y[size_t(i)]), expected[size_t(i)], tol) << i;
    }
}

// However the calls cut the stream, every group of eight runs through the
// same arithmetic: the samples are the same bit for bit, in float too.
TYPED_TEST(CascadeBlockFormTest, AnyCallLengthsGiveTheSameSamples) {
    using T = TypeParam;
    const int total = 2000;
    std::vector<T> x;
    for (double v : test::noise(total, 11)) x.push_back(T(v));
    auto run = [&](const std::vector<int>& lengths) {
        BiquadSection<T> decimating[4], interpolating[4];
        lowPassSections(decimating);
        lowPassSections(interpolating);
        CascadeBlockForm<T> down, up;
        down.design(decimating);
        up.design(interpolating);
        std::vector<T> kept, out(total), y(static_cast<size_t>(total)), add(x.rbegin(), x.rend());
        int done = 0, used = 0;
        for (size_t b = 0; done < total; ++b) {
            const int n = std::min(lengths[b % lengths.size()], total - done);
            const int first = (8 - done % 8) % 8;
            const int32_t count = down.decimate(decimating, x.data() + done, n, first, out.data());
            kept.insert(kept.end(), out.begin(), out.begin() + count);
            up.interpolate(interpolating, x.data() + used, n, first, add.data() + done, y.data() + done);
            for (int i = first; i < n; i += 8) ++used;
            done += n;
        }
        kept.insert(kept.end(), y.begin(), y.end());
        return kept;
    };
    const std::vector<T> whole = run({2000});
    for (const std::vector<int>& lengths : {std::vector<int>{1}, {7}, {3, 13, 64}, {257, 5}}) {
        const std::vector<T> cut = run(lengths);
        ASSERT_EQ(cut.size(), whole.size());
        for (size_t i = 0; i < whole.size(); ++i) ASSERT_EQ(cut[i], whole[i]) << "sample " << i << ", first length " << lengths[0];
    }
}

}  // namespace
