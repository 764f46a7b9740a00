// The Windows platform's factory: frames open as child windows of the
// host's window (platform type kHWND, the host's "HWND"; Win32Frame),
// served by a run loop of the platform's own (Win32RunLoop), since Windows
// hosts offer none.
#include "editor/vstgui/IPlatformFrame.h"
#include "editor/vstgui/win32/Win32Frame.h"
#include "editor/vstgui/win32/Win32RunLoop.h"

namespace VSTGUI {

namespace {

class Win32Factory final : public IPlatformFactory {
public:
    // The window needs no run loop of its own, the frame's timers do.
    std::unique_ptr<IPlatformFrame> createFrame(CFrame* frame, PlatformType type, void* parent,
                                                IRunLoop* runLoop) const override {
        if (type != PlatformType::kHWND || !parent || !runLoop) return nullptr;
        return Win32Frame::create(frame, parent);
    }
    Steinberg::FIDString hostPlatformType() const override { return Steinberg::kPlatformTypeHWND; }
    IRunLoop* createRunLoop() const override { return Win32RunLoop::create(); }
};

}  // namespace

const IPlatformFactory& getPlatformFactory() {
    static const Win32Factory factory;
    return factory;
}

}  // namespace VSTGUI
