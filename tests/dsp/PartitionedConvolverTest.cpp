// The partitioned convolver against plain convolution: kernels shorter than,
// equal to and longer than a partition, lengths that are no multiple of it,
// streams cut into calls of odd lengths, reset, gain, and bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/PartitionedConvolver.h"
#include "support/Signals.h"

namespace {

using namespace Tolmer;
using Tolmer::test::blockLengths;
using Tolmer::test::convolve;
using Tolmer::test::noise;

// Helpers shared by every test below, instantiated for float and for double.
template <typename T>
class PartitionedConvolverTest : public ::testing::Test {
protected:
    // Largest error relative to the output's peak.
    static double tolerance() { return sizeof(T) == 4 ? 2e-6 : 1e-13; }

    // The error is measured against the expected output's peak, so one tolerance serves kernels of
    // any scale. The 1e-300 floor keeps an all-zero expected output from dividing by zero.
    static double relativeError(const std::vector<T>& got, const std::vector<double>& want) {
        double peak = 0.0, err = 0.0;
        for (size_t i = 0; i < want.size(); ++i) {
            peak = std::max(peak, std::fabs(want[i]));
            err = std::max(err, std::fabs(static_cast<double>(got[i]) - want[i]));
        }
        return err / std::max(peak, 1e-300);
    }

    // Streams x through conv in calls of the given lengths.
    static std::vector<T> run(PartitionedConvolver<T>& conv, std::vector<T> x, const std::vector<int>& calls) {
        // x is taken by value and filtered in place. pos advances by each call's length, so every
        // call continues where the last one ended and the filtered copy is returned whole.
        size_t pos = 0;
        for (int n : calls) {
            conv.process(x.data() + pos, n);
            pos += static_cast<size_t>(n);
        }
        return x;
    }
};

using SampleTypes = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PartitionedConvolverTest, SampleTypes);

TYPED_TEST(PartitionedConvolverTest, MatchesPlainConvolutionForAnyKernelAndCallLengths) {
    using T = TypeParam;
    struct Case {
        int taps;
        int partition;
    };
    // Shorter than a partition, exactly one, a partial last partition, many.
    const Case cases[] = {{5, 8}, {64, 64}, {100, 32}, {1024, 64}, {1024, 128}, {777, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.taps << " taps, partitions of " << c.partition);
        // The seed depends on the tap count, so each case gets its own kernel.
        const std::vector<double> h = noise(static_cast<size_t>(c.taps), 11u + static_cast<unsigned>(c.taps));
        std::vector<T> ht(h.begin(), h.end());
        const std::vector<T> x = noise<T>(5000, 3u);
        // The gain of 0.5 goes into both the reference and setKernel, which checks that the
        // convolver applies it.
        const std::vector<double> want = convolve(x, ht.data(), ht.size(), 0.5);
        PartitionedConvolver<T> conv;
        ASSERT_TRUE(conv.setKernel(ht.data(), c.taps, T(0.5), c.partition));
        // Odd call lengths, single samples and calls spanning several partitions.
        const auto calls = blockLengths(5000, 7u, {1, 3, 17, 31, 32, 33, 100, 257, 1000});
        // The call lengths include 1, the partition sizes 32 and lengths just around them, and
        // lengths spanning many partitions, so partition boundaries fall both inside calls and
        // between them.
        EXPECT_LT(this->relativeError(this->run(conv, x, calls), want), this->tolerance());
    }
}

// reset has to clear every trace of the first signal. The second pass uses different call lengths
// yet must match the first pass bit for bit, which shows that where the calls cut the stream
// changes nothing.
TYPED_TEST(PartitionedConvolverTest, ResetStartsANewSignalAndCallLengthsDoNotMatter) {
    using T = TypeParam;
    const std::vector<T> h = noise<T>(300, 5u);
    const std::vector<T> x = noise<T>(2000, 6u);
    PartitionedConvolver<T> conv;
    ASSERT_TRUE(conv.setKernel(h.data(), 300, T(1), 32));
    const std::vector<T> first = this->run(conv, x, blockLengths(2000, 1u, {7, 64, 129}));
    conv.reset();
    const std::vector<T> second = this->run(conv, x, blockLengths(2000, 2u, {1, 2, 5, 333}));
    // The same arithmetic in the same order: identical samples.
    for (size_t i = 0; i < x.size(); ++i) ASSERT_EQ(first[i], second[i]) << i;
}

TYPED_TEST(PartitionedConvolverTest, ImpulseGivesTheKernelBack) {
    using T = TypeParam;
    const std::vector<T> h = noise<T>(200, 9u);
    PartitionedConvolver<T> conv;
    ASSERT_TRUE(conv.setKernel(h.data(), 200, T(1), 16));
    std::vector<T> x(260, T(0));
    x[0] = T(1);
    // The impulse comes in a call of its own. The rest arrives in one call of 259 samples that
    // crosses many 16-sample partitions. The first 200 outputs must then be the kernel and the
    // remaining ones zero.
    const std::vector<T> y = this->run(conv, x, {1, 259});
    for (size_t i = 0; i < 200; ++i) EXPECT_NEAR(y[i], h[i], 1e-5) << i;
    for (size_t i = 200; i < y.size(); ++i) EXPECT_NEAR(y[i], T(0), 1e-6) << i;
}

TYPED_TEST(PartitionedConvolverTest, BadArgumentsLeaveNoKernelAndProcessNothing) {
    using T = TypeParam;
    const std::vector<T> h(64, T(1));
    PartitionedConvolver<T> conv;
    // Refused in turn: zero taps, partitions of 24 and of 4 (while 8 through 128 are accepted
    // elsewhere), and a null kernel. None of them may leave a kernel behind.
    EXPECT_FALSE(conv.setKernel(h.data(), 0, T(1), 16));
    EXPECT_FALSE(conv.setKernel(h.data(), 64, T(1), 24));
    EXPECT_FALSE(conv.setKernel(h.data(), 64, T(1), 4));
    EXPECT_FALSE(conv.setKernel(nullptr, 64, T(1), 16));
    EXPECT_FALSE(conv.hasKernel());
    std::vector<T> x = {T(1), T(2), T(3)};
    // Without a kernel, process must leave the buffer as it is. A zero count and a null pointer
    // must simply return.
    conv.process(x.data(), 3);
    EXPECT_EQ(x, (std::vector<T>{T(1), T(2), T(3)}));
    conv.process(x.data(), 0);
    conv.process(nullptr, 3);
}

TYPED_TEST(PartitionedConvolverTest, ReservedMemoryServesLaterKernels) {
    using T = TypeParam;
    PartitionedConvolver<T> conv;
    // Room is reserved for 1024 taps in partitions of 64, and both later kernels fit inside it.
    ASSERT_TRUE(conv.reserve(1024, 64));
    const std::vector<T> h = noise<T>(1024, 4u);
    ASSERT_TRUE(conv.setKernel(h.data(), 1024, T(1), 64));
    // 1024 taps over 64 make 16 partitions and report 15. 500 taps make 8 (the last one partial)
    // and report 7. The count follows the new kernel, not the reserved size.
    EXPECT_EQ(conv.getSpectralPartitions(), 15);
    ASSERT_TRUE(conv.setKernel(h.data(), 500, T(1), 64));
    EXPECT_EQ(conv.getSpectralPartitions(), 7);
}

}  // namespace
