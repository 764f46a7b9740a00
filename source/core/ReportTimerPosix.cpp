#include <atomic>
#include <utility>

#include "core/ReportTimer.h"
#include "pluginterfaces/gui/iplugview.h"

namespace Tolmer {

using namespace Steinberg;

namespace {

class RunLoopTick final : public Linux::ITimerHandler {
public:
    explicit RunLoopTick(std::function<void()> f) : tick(std::move(f)) {}
    void PLUGIN_API onTimer() override {
        if (!tick) return;
        // The tick may end in the controller's terminate (a host tearing
        // down from inside a call the tick made), which destroys the timer
        // and disarms this: the handler and the callback live until the
        // call returns.
        addRef();
        const std::function<void()> call = tick;
        call();
        release();
    }
    // The timer stops calling before the owner goes (the run loop may still
    // hold a reference for a while).
    void disarm() { tick = nullptr; }
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override {
        if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            addRef();
            *obj = static_cast<Linux::ITimerHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --refs;
        if (left == 0) delete this;
        return left;
    }

private:
    ~RunLoopTick() = default;
    std::function<void()> tick;
    std::atomic<uint32> refs{1};
};

class RunLoopTimer final : public ReportTimer {
public:
    RunLoopTimer(Linux::IRunLoop* loop, RunLoopTick* handler) : loop(loop), handler(handler) {}
    bool ofOurOwn() const override { return false; }
    ~RunLoopTimer() override {
        handler->disarm();
        loop->unregisterTimer(handler);
        handler->release();
        loop->release();
    }

private:
    Linux::IRunLoop* loop;
    RunLoopTick* handler;
};

}  // namespace

std::unique_ptr<ReportTimer> ReportTimer::start(FUnknown* host, std::function<void()> tick) {
    if (!host) return nullptr;
    Linux::IRunLoop* loop = nullptr;
    if (host->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop)) != kResultOk || !loop)
        return nullptr;
    auto* handler = new RunLoopTick(std::move(tick));
    if (loop->registerTimer(handler, kReportTimerMs) != kResultOk) {
        handler->release();
        loop->release();
        return nullptr;
    }
    try {
        return std::make_unique<RunLoopTimer>(loop, handler);
    } catch (...) {
        handler->disarm();
        loop->unregisterTimer(handler);
        handler->release();
        loop->release();
        return nullptr;
    }
}

}  // namespace Tolmer
