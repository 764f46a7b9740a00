// The X11 platform's factory: frames open as child windows of the host's X11
// window (platform type kX11EmbedWindowID, the host's "X11EmbedWindowID"),
// served by the run loop that the host must offer.
#include "editor/vstgui/x11/X11Frame.h"

namespace VSTGUI {

namespace {

class X11Factory final : public IPlatformFactory {
public:
    std::unique_ptr<IPlatformFrame> createFrame(CFrame* frame, PlatformType type, void* parent,
                                                IRunLoop* runLoop) const override {
        if (type != PlatformType::kX11EmbedWindowID) return nullptr;
        return X11Frame::create(frame, parent, runLoop);
    }
    Steinberg::FIDString hostPlatformType() const override { return Steinberg::kPlatformTypeX11EmbedWindowID; }
    void prepareHost() const override { X11Frame::nameXEmbedAtoms(); }
    IRunLoop* createRunLoop() const override { return nullptr; }
};

}  // namespace

const IPlatformFactory& getPlatformFactory() {
    static const X11Factory factory;
    return factory;
}

}  // namespace VSTGUI
