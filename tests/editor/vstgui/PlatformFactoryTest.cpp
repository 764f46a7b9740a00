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

}  // namespace
