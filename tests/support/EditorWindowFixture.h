// The bundle's plug-in beside a real X11 host window, for the tests that
// attach its editor to a window on the display (CI runs them under Xvfb).
// Skips without a display.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "support/TestHost.h"

namespace TestHost {

class EditorWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no DISPLAY: the editor window tests need an X server";
        holdDisplayOpen();
        window = std::make_unique<X11HostWindow>();
        ASSERT_TRUE(window->ok()) << "cannot open the display";
        ASSERT_TRUE(module.loaded()) << module.error();
        plugin = std::make_unique<Plugin>(module);
        ASSERT_TRUE(plugin->ok());
    }
    void TearDown() override {
        plugin.reset();
        window.reset();
    }

    Module module;
    std::unique_ptr<X11HostWindow> window;
    std::unique_ptr<Plugin> plugin;
};

}  // namespace TestHost
