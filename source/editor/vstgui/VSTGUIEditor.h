// The plug-in view that carries a frame: an EditorView that opens its
// editor's frame in the host's window of the platform's type when the host
// attaches it, with a run loop for events and timers (the one the host's
// plug-in frame offers, else the platform's own), and hands the edits of the
// frame's controls to the controller.
#pragma once

#include "editor/vstgui/CFrame.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg {
namespace Vst {

class VSTGUIEditor : public EditorView, public VSTGUI::VSTGUIEditorInterface {
public:
    explicit VSTGUIEditor(EditController* controller, ViewRect* size = nullptr);
    ~VSTGUIEditor() override;

    // Opens the frame on the parent window; false leaves nothing open.
    virtual bool open(void* parent, const VSTGUI::PlatformType& type = VSTGUI::PlatformType::kDefaultNative) = 0;
    virtual void close() = 0;

    //--- VSTGUIEditorInterface
    void beginEdit(int32_t tag) override;
    void endEdit(int32_t tag) override;
    VSTGUI::IRunLoop* getRunLoop() const override { return runLoop; }

    //--- IPlugView
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) SMTG_OVERRIDE;
    // kResultFalse for another platform type, no run loop (a Linux host
    // that offers none), or a window that cannot be made.
    tresult PLUGIN_API attached(void* parent, FIDString type) SMTG_OVERRIDE;
    tresult PLUGIN_API removed() SMTG_OVERRIDE;
    tresult PLUGIN_API onSize(ViewRect* newSize) SMTG_OVERRIDE;
    tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) SMTG_OVERRIDE;

    OBJ_METHODS(VSTGUIEditor, EditorView)
    REFCOUNT_METHODS(EditorView)

protected:
    // Holds the run loop that the host's plug-in frame offers, else one of
    // the platform's own (any one held before is let go); false when there
    // is neither.
    bool takeRunLoop();
    void dropRunLoop();

    VSTGUI::IRunLoop* runLoop = nullptr;  // held (addRef) while attached
};

}  // namespace Vst
}  // namespace Steinberg
