// The references the link hands out: one keeps the other side alive while it
// is held, and none is had of an object whose count has reached zero (it is
// being destroyed, though the registry still names it until its destructor
// drops it). The threaded case is ThreadingTest's.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "core/Controller.h"
#include "core/ProcessorLink.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

class FakeProcessor final : public ProcessorLinkEnd {
public:
    std::function<void()> destroyed;
    ~FakeProcessor() override {
        if (destroyed) destroyed();
        ProcessorLink::unlink(this);
    }
    std::optional<uint32> takeLatencyChange() override { return std::nullopt; }
    int64 latencyHostKnows() const override { return -1; }
    void latencyTold(uint32) override {}
    void handOverPendingWords() override {}
    void dropPendingReports() override {}
    void expectHostValue(ParamID, double) override {}
    uint64 blocksProcessed() const override { return 0; }
    double playing(int32) const override { return 0.0; }
    uint64 blocksApplied() const override { return 0; }
    uint64 ownChanges() const override { return 0; }
    uint64 ownChangesHeard() const override { return 0; }
    bool hostTakesOutputChanges() const override { return false; }
};

class WatchedController final : public Controller {
public:
    std::function<void()> destroyed;
    ~WatchedController() override {
        if (destroyed) destroyed();
    }
};

int64 addressOf(const Controller* controller) {
    return static_cast<int64>(reinterpret_cast<std::uintptr_t>(controller));
}

}  // namespace

// One side is referenced through the other while the host drops its last
// reference: it lives until that reference goes, and its destructor finds
// no reference to be had of it.
TEST(ProcessorLinkTest, AReferenceKeepsTheOtherSideAndNoneIsHadOfOneGoing) {
    auto check = [](const char* side, auto take, std::function<void()>& destroyed, auto dropLast) {
        bool gone = false;
        bool taken = true;
        destroyed = [&] {
            gone = true;
            taken = static_cast<bool>(take());
        };
        {
            auto held = take();
            ASSERT_TRUE(held) << side;
            dropLast();
            EXPECT_FALSE(gone) << side;
        }
        EXPECT_TRUE(gone) << side;
        EXPECT_FALSE(taken) << side;
        EXPECT_FALSE(take()) << side;
    };

    auto* processor = new FakeProcessor;
    auto* controller = new WatchedController;
    ASSERT_TRUE(ProcessorLink::link(processor, addressOf(controller)));
    check("controller", [&] { return processor->linkedController(); }, controller->destroyed,
          [&] { controller->release(); });

    controller = new WatchedController;
    ASSERT_TRUE(ProcessorLink::link(processor, addressOf(controller)));
    check("processor", [&] { return controller->linkedProcessor(); }, processor->destroyed,
          [&] { processor->releaseReference(); });
    controller->release();
}
