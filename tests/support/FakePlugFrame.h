// The host's side of an attached editor view for tests: the plug-in frame
// that records resize requests and answers them the way a host does (with
// onSize), and offers the fake run loop unless told not to.
#pragma once

#include <vector>

#include "pluginterfaces/gui/iplugview.h"
#include "support/FakeRunLoop.h"

namespace TestHost {

class FakePlugFrame : public Steinberg::IPlugFrame {
public:
    explicit FakePlugFrame(bool offersRunLoop = true) : withRunLoop(offersRunLoop) {}

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override {
        if (!view || !newSize) return Steinberg::kInvalidArgument;
        resizes.push_back(*newSize);
        // A host that refuses the size leaves the view as it is.
        if (!acceptsResize) return Steinberg::kResultFalse;
        view->onSize(newSize);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::IPlugFrame::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            *obj = static_cast<Steinberg::IPlugFrame*>(this);
            return Steinberg::kResultOk;
        }
        if (withRunLoop && Steinberg::FUnknownPrivate::iidEqual(iid, VSTGUI::IRunLoop::iid))
            return runLoop.queryInterface(iid, obj);
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    bool withRunLoop;
    bool acceptsResize = true;
    FakeRunLoop runLoop;
    std::vector<Steinberg::ViewRect> resizes;
};

}  // namespace TestHost
