// The timer window destroyed on another thread than its own while a tick of
// it is under way there (a host that moves its user-interface calls to
// another thread, or terminates there): the destruction returns only once
// the tick has ended, so that what the tick reaches may go right after, and
// the window goes on its own thread. Run under Wine's heap checks too.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "sdk/TimerWindow.h"

using Tolmer::TimerWindow;

namespace {

constexpr wchar_t kClass[] = L"TolmerTimerWindowTest";
constexpr uintptr_t kTimerId = 1;

// What a tick reaches: its owner, freed as soon as the timer is destroyed.
struct Owner {
    std::atomic<bool>* ticking;      // a tick has begun and waits
    std::atomic<bool>* destroying;   // the other thread is destroying the timer
    std::atomic<bool>* tickUnderWay;
    int ticks = 0;
    bool alive = true;
};

void fire(void* owner, uintptr_t) {
    auto* o = static_cast<Owner*>(owner);
    *o->tickUnderWay = true;
    *o->ticking = true;
    while (!*o->destroying) std::this_thread::yield();
    // The tick goes on using its owner while the other thread destroys the
    // timer (the pause leaves a destruction that did not wait time to
    // return and free the owner first).
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_TRUE(o->alive);
    ++o->ticks;
    *o->tickUnderWay = false;
}

}  // namespace

TEST(WindowsTimerWindow, DestroyedFromAnotherThreadWhileItTicks) {
    constexpr int kCycles = 200;
    int waitedFor = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        std::atomic<bool> ticking{false};
        std::atomic<bool> destroying{false};
        std::atomic<bool> tickUnderWay{false};
        std::atomic<bool> stop{false};
        std::atomic<TimerWindow*> made{nullptr};
        std::atomic<bool> makeFailed{false};
        auto owner = std::make_unique<Owner>(Owner{&ticking, &destroying, &tickUnderWay});
        // The window's thread: makes the timer and handles its messages
        // until told to stop, then those still waiting (the window's own
        // destruction among them).
        std::thread windowThread([&] {
            TimerWindow* timer = TimerWindow::create(kClass, owner.get(), fire);
            if (!timer || !timer->setTimer(kTimerId, 1)) {
                delete timer;
                makeFailed = true;
                return;
            }
            made = timer;
            MSG message;
            while (!stop) {
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
                std::this_thread::yield();
            }
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        });
        while (!ticking && !makeFailed) std::this_thread::yield();
        if (makeFailed) {
            windowThread.join();
            FAIL() << "no timer window in cycle " << cycle;
        }
        destroying = true;
        delete made.load();
        // The tick had ended when the destruction returned.
        EXPECT_FALSE(tickUnderWay.load()) << "cycle " << cycle;
        waitedFor += owner->ticks;
        owner->alive = false;
        owner.reset();
        stop = true;
        windowThread.join();
    }
    EXPECT_EQ(waitedFor, kCycles);
    // Every window went on its own thread, and its class with the last one.
    EXPECT_EQ(TimerWindow::liveCount(kClass), 0);
}
