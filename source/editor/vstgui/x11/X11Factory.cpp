// The X11 platform's factory: frames open as child windows of the host's X11
// window (platform type kX11EmbedWindowID).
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
};

}  // namespace

const IPlatformFactory& getPlatformFactory() {
    static const X11Factory factory;
    return factory;
}

}  // namespace VSTGUI
