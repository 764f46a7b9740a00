// A short run of the whole Windows module as a host drives it: load, the
// factory's two classes, a float and a double block at 48 kHz that give
// sound, a state round trip, and unload. Small enough for the 32-bit module
// under an emulator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/TestHost.h"

using namespace TestHost;

namespace {

template <typename T>
void playsABlock(Plugin& plugin, int32 sampleSize) {
    ASSERT_EQ(plugin.setup(48000.0, sampleSize, 512), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    AudioBlock<T> block(2, 2, 512);
    block.generate([](int32, int32 i) { return static_cast<T>(0.3 * std::sin(2.0 * M_PI * 220.0 * i / 48000.0)); });
    for (int i = 0; i < 8; ++i) ASSERT_EQ(plugin.process(block), kResultOk);
    EXPECT_TRUE(block.outputIsFinite());
    EXPECT_GT(block.outputPeak(), T(0.01));
    plugin.stop();
}

}  // namespace

TEST(WindowsSmoke, LoadPlaySaveRestoreUnload) {
    const std::string width = std::to_string(sizeof(void*) * 8);
    {
        Module module;
        ASSERT_TRUE(module.loaded()) << module.error();
        PClassInfo processor, controller;
        ASSERT_EQ(module.factory()->countClasses(), 2);
        ASSERT_EQ(module.factory()->getClassInfo(0, &processor), kResultOk);
        ASSERT_EQ(module.factory()->getClassInfo(1, &controller), kResultOk);
        EXPECT_EQ(std::string(processor.name), "Tolmer (" + width + " bit)");
        EXPECT_EQ(std::string(controller.name), "Tolmer (" + width + " bit)Controller");

        Plugin plugin(module);
        ASSERT_TRUE(plugin.ok());
        ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
        playsABlock<float>(plugin, kSample32);
        playsABlock<double>(plugin, kSample64);

        // State: a changed value survives the trip into a new processor.
        std::vector<uint8_t> state = plugin.state();
        ASSERT_EQ(state.size(), 704u);
        setStateValueAt(state, 8 + (15 - 1) * 8, stateValueAt(state, 8 + (15 - 1) * 8) * 0.5);
        Plugin other(module);
        ASSERT_TRUE(other.ok());
        ASSERT_EQ(other.setState(state), kResultOk);
        EXPECT_EQ(other.state(), state);
    }
    // The module is unloaded with its objects gone; it loads again.
    Module again;
    EXPECT_TRUE(again.loaded()) << again.error();
}
