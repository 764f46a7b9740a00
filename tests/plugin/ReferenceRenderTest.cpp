// Every build plays the same: a fixed input through the built module (the
// Linux .so, the Windows DLL) matches a committed render within rounding, in
// float and in double. The plain code paths, chosen where a CPU lacks the
// wide ones, meet the same reference.
//
// The reference is written with TOLMER_WRITE_REFERENCE=1 (on Linux, from the
// module of a Release build) into tests/plugin/reference/.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dsp/WideVectors.h"
#include "sdk/ModuleHook.h"
#include "support/TestHost.h"
#include "support/TestPaths.h"

using namespace TestHost;

namespace {

constexpr ParamID kPrst = 0x70727374;
constexpr int32 kBlock = 480;
constexpr int32 kBlocks = 20;  // 0.2 s at 48 kHz

std::string referencePath(const char* kind) {
    return TestHost::sourcePath(std::string("tests/plugin/reference/render48k_") + kind + ".f64");
}

// A driven guitar-like input: a decaying 110 Hz tone with overtones, left
// and right a little apart, then a short rest.
double input(int32 channel, int64_t n) {
    const double t = static_cast<double>(n) / 48000.0;
    const double tone = std::sin(2.0 * M_PI * 110.0 * t) + 0.4 * std::sin(2.0 * M_PI * 220.0 * t + 0.3 * channel) +
                        0.2 * std::sin(2.0 * M_PI * 330.0 * t);
    return n < 8000 ? 0.35 * std::exp(-3.0 * t) * tone : 0.0;
}

// Both output channels, interleaved, after the preset "JCM800 2203".
template <typename T>
std::vector<double> render(IPluginFactory* factory, int32 sampleSize) {
    std::vector<double> out;
    Plugin plugin(factory);
    if (!plugin.ok() || plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo) != kResultTrue ||
        plugin.setup(48000.0, sampleSize, kBlock) != kResultOk || plugin.start() != kResultOk)
        return out;
    ParameterChanges preset;
    preset.add(kPrst, 7.0 / 23.0);
    AudioBlock<T> block(2, 2, kBlock);
    for (int32 b = 0; b < kBlocks; ++b) {
        block.generate([b](int32 c, int32 i) { return static_cast<T>(input(c, int64_t(b) * kBlock + i)); });
        if (plugin.process(block, b == 0 ? &preset : nullptr) != kResultOk) return {};
        for (int32 i = 0; i < kBlock; ++i)
            for (int32 c = 0; c < 2; ++c) out.push_back(static_cast<double>(block.out[c][i]));
    }
    plugin.stop();
    return out;
}

std::vector<double> readReference(const char* kind) {
    std::ifstream in(referencePath(kind), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<double> values(bytes.size() / sizeof(double));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(double));
    return values;
}

// The difference to the reference relative to the reference's energy, in dB.
double differenceDb(const std::vector<double>& a, const std::vector<double>& reference) {
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < reference.size(); ++i) {
        error += (a[i] - reference[i]) * (a[i] - reference[i]);
        energy += reference[i] * reference[i];
    }
    return error == 0.0 ? -400.0 : 10.0 * std::log10(error / energy);
}

struct Precision {
    const char* kind;
    double limitDb;
};
constexpr Precision kFloat = {"float", -80.0};
constexpr Precision kDouble = {"double", -100.0};

void matchesReference(const Precision& p, const std::vector<double>& rendered) {
    if (const char* write = std::getenv("TOLMER_WRITE_REFERENCE"); write && std::string(write) == "1") {
        std::ofstream(referencePath(p.kind), std::ios::binary)
            .write(reinterpret_cast<const char*>(rendered.data()), std::streamsize(rendered.size() * sizeof(double)));
        return;
    }
    const std::vector<double> reference = readReference(p.kind);
    ASSERT_EQ(reference.size(), size_t(2 * kBlock * kBlocks)) << referencePath(p.kind);
    ASSERT_EQ(rendered.size(), reference.size());
    double energy = 0.0;
    for (double v : reference) energy += v * v;
    ASSERT_GT(energy, 1.0) << "the reference holds sound";
    EXPECT_LT(differenceDb(rendered, reference), p.limitDb) << p.kind;
}

}  // namespace

TEST(ReferenceRender, ModuleMatchesTheReference) {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    matchesReference(kFloat, render<float>(module.factory(), kSample32));
    matchesReference(kDouble, render<double>(module.factory(), kSample64));
}

TEST(ReferenceRender, PlainCodePathsMatchTheReference) {
    if (std::getenv("TOLMER_WRITE_REFERENCE")) GTEST_SKIP() << "the reference comes from the module";
    Tolmer::allowWideVectors(false);
    IPtr<IPluginFactory> factory = owned(Tolmer::getPluginFactory());
    matchesReference(kFloat, render<float>(factory.get(), kSample32));
    matchesReference(kDouble, render<double>(factory.get(), kSample64));
    Tolmer::allowWideVectors(true);
}
