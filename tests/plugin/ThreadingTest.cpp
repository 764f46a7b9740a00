// State restore, "Clear", "Setting" and set-up calls on the user-interface
// thread while the audio thread runs blocks (also run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/TestHost.h"

using namespace TestHost;

TEST(ThreadingTest, StateAndClearWhileBlocksRun) {
    Module module;
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    ASSERT_EQ(plugin.arrange(SpeakerArr::kStereo, SpeakerArr::kStereo), kResultTrue);
    ASSERT_EQ(plugin.setup(48000.0, kSample32, 128), kResultOk);
    ASSERT_EQ(plugin.start(), kResultOk);
    ASSERT_EQ(plugin.syncController(), kResultOk);
    const auto state = plugin.state();
    auto changed = state;
    setStateValueAt(changed, 8 + 8 * (4 - 1), 0.0);   // up-sampling off
    setStateValueAt(changed, 8 + 8 * (15 - 1), 9.0);  // BASS

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        AudioBlock<float> block(2, 2, 128);
        block.generate([](int32 c, int32 i) { return 0.2f * static_cast<float>(((i + 7 * c) % 40) - 20) / 20.0f; });
        ParameterChanges changes;
        int32 n = 0;
        while (!stop) {
            changes.clear();
            if (++n % 8 == 0) changes.add(16, (n % 80) / 80.0);
            plugin.process(block, &changes);
            if (!block.outputIsFinite()) finite = false;
            // A host's audio thread waits for the next buffer between
            // blocks; one that never did would starve the user-interface
            // thread of the engine (tens of seconds under ThreadSanitizer).
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(plugin.setState(i % 2 ? state : changed), kResultOk);
        EXPECT_EQ(plugin.controller->setParamNormalized(0x72657374, 1.0), kResultOk);  // "Clear"
        // A setting chosen in the editor, as the controller sends it.
        if (IPtr<IMessage> setting = plugin.createMessage("Setting")) {
            setting->getAttributes()->setInt("Id", i % 4 < 2 ? 85 : 86);  // SRC phase, latency notification
            setting->getAttributes()->setFloat("Value", i % 2);
            EXPECT_EQ(plugin.processorPoint->notify(setting), kResultOk);
        }
        plugin.processor->getLatencySamples();
        plugin.state();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    audio.join();
    EXPECT_TRUE(finite.load());
}
