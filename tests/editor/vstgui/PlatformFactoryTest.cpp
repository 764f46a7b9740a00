// The frame's window comes from a platform factory: a factory given in the
// configuration is asked with the frame's parent, type and run loop, the
// frame drives the window it made (dirty areas, the zoomed size, the grab
// and focus of a popup and a text entry) and lets it go when it closes; a
// factory that makes no window leaves the frame closed.
#include <gtest/gtest.h>

#include <vector>

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CTextEdit.h"
#include "support/FakeRunLoop.h"

#if defined(_WIN32)
#include <windows.h>

#include "editor/vstgui/win32/Win32RunLoop.h"
#endif

using namespace VSTGUI;

namespace {

struct WindowLog {
    int invalidations = 0;
    std::vector<CPoint> sizes;
    std::vector<bool> grabs;
    std::vector<bool> focus;
    bool destroyed = false;
};

class FakeWindow final : public IPlatformFrame {
public:
    explicit FakeWindow(WindowLog& l) : log(l) {}
    ~FakeWindow() override { log.destroyed = true; }
    void invalidate() override { ++log.invalidations; }
    void resize(int width, int height) override { log.sizes.emplace_back(width, height); }
    void overlaysChanged() override {}
    CPoint screenOrigin() override { return {}; }
    CPoint screenSize() override { return {1920, 1080}; }
    void setKeyboardFocus(bool state) override { log.focus.push_back(state); }
    void setInputGrab(bool state) override { log.grabs.push_back(state); }

private:
    WindowLog& log;
};

class FakeFactory final : public IPlatformFactory {
public:
    std::unique_ptr<IPlatformFrame> createFrame(CFrame* f, PlatformType t, void* p, IRunLoop* r) const override {
        ++asked;
        frame = f;
        type = t;
        parent = p;
        runLoop = r;
        if (refuse) return nullptr;
        return std::make_unique<FakeWindow>(log);
    }
    Steinberg::FIDString hostPlatformType() const override { return "FakeWindow"; }
    IRunLoop* createRunLoop() const override { return nullptr; }

    bool refuse = false;
    mutable int asked = 0;
    mutable CFrame* frame = nullptr;
    mutable PlatformType type = PlatformType::kOffscreen;
    mutable void* parent = nullptr;
    mutable IRunLoop* runLoop = nullptr;
    mutable WindowLog log;
};

class PlatformFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        config.runLoop = &loop;
        config.factory = &factory;
    }
    void TearDown() override {
        if (frame) frame->close();
    }

    TestHost::FakeRunLoop loop;
    FakeFactory factory;
    FrameConfig config;
    CFrame* frame = nullptr;
    int parentWindow = 0;
};

TEST_F(PlatformFactoryTest, TheFrameDrivesTheWindowItsFactoryMade) {
    ASSERT_TRUE(frame->open(&parentWindow, PlatformType::kDefaultNative, &config));
    EXPECT_EQ(factory.asked, 1);
    EXPECT_EQ(factory.frame, frame);
    EXPECT_EQ(factory.type, PlatformType::kDefaultNative);
    EXPECT_EQ(factory.parent, &parentWindow);
    EXPECT_EQ(factory.runLoop, &loop);
    EXPECT_NE(frame->getPlatformFrame(), nullptr);
    EXPECT_GT(factory.log.invalidations, 0);  // the first paint is asked for

    const int before = factory.log.invalidations;
    frame->invalidRect(CRect(10, 10, 20, 20));
    EXPECT_GT(factory.log.invalidations, before);
    ASSERT_TRUE(frame->setZoom(1.5));
    ASSERT_FALSE(factory.log.sizes.empty());
    EXPECT_EQ(factory.log.sizes.back(), CPoint(450, 300));

    // A popup takes the pointer and the keys while it is open.
    auto* menu = new COptionMenu(CRect(0, 0, 10, 10), nullptr, -1);
    menu->addEntry("One");
    ASSERT_TRUE(frame->openPopup(menu, CPoint(20, 20), nullptr));
    frame->closePopup();
    menu->forget();
    EXPECT_EQ(factory.log.grabs, (std::vector<bool>{true, false}));

    // A text entry takes the keyboard and gives it back.
    auto* field = new CTextEdit(CRect(10, 50, 110, 70), nullptr, -1, "1.0");
    frame->addView(field);
    frame->setFocusView(field);
    frame->setFocusView(nullptr);
    EXPECT_EQ(factory.log.focus, (std::vector<bool>{true, false}));

    frame->close();
    frame = nullptr;
    EXPECT_TRUE(factory.log.destroyed);
}

TEST_F(PlatformFactoryTest, NoWindowLeavesTheFrameClosedAndOffscreenAsksNone) {
    factory.refuse = true;
    EXPECT_FALSE(frame->open(&parentWindow, PlatformType::kDefaultNative, &config));
    EXPECT_FALSE(frame->isOpen());
    EXPECT_EQ(frame->getRunLoop(), nullptr);
    EXPECT_EQ(frame->getPlatformFrame(), nullptr);
    // Off screen the factory is not asked; the frame opens without a window.
    ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen, &config));
    EXPECT_EQ(factory.asked, 1);
    EXPECT_EQ(frame->getPlatformFrame(), nullptr);
}

TEST(BuildPlatformFactory, RefusesWithoutARunLoopOrAParent) {
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    int parentWindow = 0;
    TestHost::FakeRunLoop loop;
    const IPlatformFactory& factory = getPlatformFactory();
    EXPECT_EQ(factory.createFrame(frame, PlatformType::kDefaultNative, &parentWindow, nullptr), nullptr);
    EXPECT_EQ(factory.createFrame(frame, PlatformType::kDefaultNative, nullptr, &loop), nullptr);
    EXPECT_EQ(factory.createFrame(frame, PlatformType::kOffscreen, &parentWindow, &loop), nullptr);
    frame->forget();
}

// The host window the build's platform opens on, and where its run loop
// comes from: the host's on Linux, the platform's own on Windows, where
// timers run from the thread's message loop.
#if defined(_WIN32)
class CountingTimer final : public VSTGUI::ITimerHandler {
public:
    void PLUGIN_API onTimer() override { ++fired; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32>(++refs); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32>(--refs); }
    int fired = 0;
    int refs = 1;
};

// Pumps the thread's messages for about `ms`.
void pumpMessages(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(5);
    }
}

TEST(BuildPlatformFactory, OpensOnAnHWNDWithARunLoopOfItsOwn) {
    const IPlatformFactory& factory = getPlatformFactory();
    EXPECT_STREQ(factory.hostPlatformType(), Steinberg::kPlatformTypeHWND);
    EXPECT_EQ(PlatformType::kDefaultNative, PlatformType::kHWND);
    IRunLoop* loop = factory.createRunLoop();
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(Win32RunLoop::liveCount(), 1);
    CountingTimer timer, other;
    EXPECT_EQ(loop->registerEventHandler(nullptr, 0), Steinberg::kNotImplemented);
    ASSERT_EQ(loop->registerTimer(&timer, 10), Steinberg::kResultOk);
    EXPECT_EQ(timer.refs, 2);  // held while registered
    EXPECT_NE(loop->registerTimer(&timer, 10), Steinberg::kResultOk);  // once only
    ASSERT_EQ(loop->registerTimer(&other, 10), Steinberg::kResultOk);
    pumpMessages(200);
    EXPECT_GE(timer.fired, 3);
    EXPECT_GE(other.fired, 3);
    // Stopped, it fires no more; the other one runs on.
    EXPECT_EQ(loop->unregisterTimer(&timer), Steinberg::kResultOk);
    EXPECT_EQ(timer.refs, 1);
    const int fired = timer.fired, otherFired = other.fired;
    pumpMessages(100);
    EXPECT_EQ(timer.fired, fired);
    EXPECT_GT(other.fired, otherFired);
    EXPECT_EQ(loop->unregisterTimer(&timer), Steinberg::kResultFalse);
    // The last reference takes the window and the remaining timers along.
    loop->release();
    EXPECT_EQ(other.refs, 1);
    EXPECT_EQ(Win32RunLoop::liveCount(), 0);
}
#else
TEST(BuildPlatformFactory, OpensOnAnX11WindowWithTheHostsRunLoop) {
    const IPlatformFactory& factory = getPlatformFactory();
    EXPECT_STREQ(factory.hostPlatformType(), Steinberg::kPlatformTypeX11EmbedWindowID);
    EXPECT_EQ(PlatformType::kDefaultNative, PlatformType::kX11EmbedWindowID);
    EXPECT_EQ(factory.createRunLoop(), nullptr);
}
#endif

}  // namespace
