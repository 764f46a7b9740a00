#include <new>
#include <utility>

#include "core/ReportTimer.h"
#include "sdk/TimerWindow.h"

namespace Tolmer {

namespace {

constexpr wchar_t kWindowClass[] = L"TolmerReportTimer";
constexpr uintptr_t kTimerId = 1;

class WindowTimer final : public ReportTimer {
public:
    explicit WindowTimer(std::function<void()> f) : tick(std::move(f)) {}
    bool ofOurOwn() const override { return true; }
    ~WindowTimer() override {
        if (!window) return;
        window->killTimer(kTimerId);
        delete window;
    }
    bool start() {
        window = TimerWindow::create(kWindowClass, this, [](void* self, uintptr_t) {
            auto* timer = static_cast<WindowTimer*>(self);
            if (!timer->tick) return;
            // The tick may end in the controller's terminate (a host tearing
            // down from inside a call the tick made), which destroys this
            // timer and its window: the call runs on a copy of the callback,
            // and nothing of the timer is touched after it.
            const std::function<void()> call = timer->tick;
            call();
        });
        return window && window->setTimer(kTimerId, kReportTimerMs);
    }

private:
    std::function<void()> tick;
    TimerWindow* window = nullptr;
};

}  // namespace

std::unique_ptr<ReportTimer> ReportTimer::start(Steinberg::FUnknown*, std::function<void()> tick) {
    auto timer = std::unique_ptr<WindowTimer>(new (std::nothrow) WindowTimer(std::move(tick)));
    if (!timer || !timer->start()) return nullptr;
    return timer;
}

std::unique_ptr<ReportTimer> ReportTimer::startStandIn(std::function<void()>) { return nullptr; }

}  // namespace Tolmer
