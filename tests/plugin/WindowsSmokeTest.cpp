// A short run of the whole Windows module as a host drives it: load, the
// factory's two classes, a float and a double block at 48 kHz that give
// sound, a state round trip, and unload; its editor opened in a host's
// window and closed. Small enough for the 32-bit module under an emulator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "params/ParameterDefinitions.h"
#include "pluginterfaces/gui/iplugview.h"
#include "support/ImageCompare.h"
#include "support/TestHost.h"
#include "support/Win32HostWindow.h"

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

// Under Wine the window needs an X display.
TEST(WindowsSmoke, EditorOpensInAHostWindowAndCloses) {
    Module module;
    ASSERT_TRUE(module.loaded()) << module.error();
    Plugin plugin(module);
    ASSERT_TRUE(plugin.ok());
    Win32HostWindow window(800, 560);
    ASSERT_TRUE(window.ok());
    plugin.controller->setParamNormalized(Tolmer::kParamZoom, 0.0);
    IPlugView* view = plugin.controller->createView("editor");
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->setFrame(&window.plugFrame()), kResultOk);
    ASSERT_EQ(view->attached(window.parent(), kPlatformTypeHWND), kResultOk);
    window.pumpUntil([&] { return window.children().size() == 1u; });
    window.pump();
    ASSERT_EQ(window.children().size(), 1u);
    EXPECT_EQ(window.childSize(), std::make_pair(720, 500));
    EXPECT_EQ(window.clientSize(), std::make_pair(720, 500));  // the host followed the view
    const VSTGUI::PixelImage shown = window.capture();
    ASSERT_EQ(shown.width, 720);
    EXPECT_NE(shown.at(5, 5), 0xFFFFFFu);  // the panel, not the host's white
    EXPECT_NE(shown.at(714, 494), 0xFFFFFFu);
    writePng(shown, "windows_smoke_editor_" + std::to_string(sizeof(void*) * 8) + ".png");
    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_TRUE(window.children().empty());
    view->setFrame(nullptr);
    view->release();
}
