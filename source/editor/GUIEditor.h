// The plug-in's editor base: the view the controller hands the host for the
// view name "editor". It owns the frame of the 720 x 500 panel (scaled by the
// zoom setting), puts the panel bitmap into it, keeps a table of the views
// it creates for the parameters 0 to 79, and offers the factories with
// which the product editor builds its controls.
#pragma once

#include <array>
#include <string>

#include "core/EditorHooks.h"
#include "core/ProcessorWords.h"
#include "core/ReportTimer.h"
#include "editor/EditorTooltips.h"
#include "editor/vstgui/CControl.h"
#include "editor/vstgui/VSTGUIEditor.h"

namespace VSTGUI {
class CAbout;
class RunLoopTimer;
class CHorizontalSlider;
class CKnob;
class CMenu;
class COnOffButton;
class CTextEdit;
class CTextLabel;
class CViewContainer;
}  // namespace VSTGUI

namespace Steinberg {
namespace Vst {

class GUIEditor : public VSTGUIEditor, public VSTGUI::IControlListener, public EditorHooks {
public:
    static constexpr int32 kEditorWidth = 720;
    static constexpr int32 kEditorHeight = 500;
    static constexpr int32 kNumControlIds = Tolmer::kNumEditorIds;
    static constexpr uint32 kTooltipDelayMs = 1000;
    // How often the open editor has the controller tell the host what the
    // processor held back (a latency change noticed in a block).
    static constexpr uint32 kReportPollMs = Tolmer::kReportTimerMs;

    // `busFlags` and `status` are the processor's words as the controller had
    // them at creation (either may be null).
    GUIEditor(EditController* controller, const Tolmer::BusFlagsWord* busFlags, const Tolmer::StatusWord* status);
    ~GUIEditor() override;

    bool open(void* parent, const VSTGUI::PlatformType& type = VSTGUI::PlatformType::kDefaultNative) override;
    void close() override;

    // The product editor's parts.
    virtual void createControls() {}
    virtual void updateInvalidOverlay() override;
    virtual void setTooltips();
    virtual void createInputSourceControl() override {}
    virtual void removeInputSourceControl() override {}
    virtual void updatePartsValueVisibility() {}
    virtual std::string getPartsValueText(int32 id);
    virtual VSTGUI::CView* createBackground();
    // The status overlay for the current status and language, added to the
    // frame (null when none is due); its label goes into overlayLabel.
    virtual VSTGUI::CView* createInvalidOverlay();

    // Control factories: each adds the new view to the frame and returns it
    // (null while the editor is closed).
    virtual VSTGUI::COnOffButton* createOnOffButton(int32 tag, int32 x, int32 y,
                                                    const VSTGUI::CResourceDescription& bitmap);
    virtual VSTGUI::CKnob* createKnob(int32 tag, int32 x, int32 y, const VSTGUI::CResourceDescription& background,
                                      const VSTGUI::CResourceDescription& handle);
    virtual VSTGUI::CHorizontalSlider* createHorizontalSlider(int32 tag, int32 x, int32 y,
                                                              const VSTGUI::CResourceDescription& background,
                                                              const VSTGUI::CResourceDescription& handle,
                                                              int32 leftMargin, int32 rightMargin);
    virtual VSTGUI::CTextLabel* createTextLabel(int32 x, int32 y, int32 width, int32 height, const char* text);
    virtual VSTGUI::CTextEdit* createTextEdit(int32 tag, int32 x, int32 y, int32 width, int32 height);

    //--- IControlListener
    void valueChanged(VSTGUI::CControl* control) override;
    //--- VSTGUIEditorInterface: the knobs' drag from the setting "Knob Mode"
    // ("Linear": linear, "Circular": relative circular).
    int32_t getKnobMode() const override;

    // Rewrites the value text (and parts-value text) of id 0 to 79.
    void updateControl(int32 id);

    // The zoom setting (normalized) took a new value: the host is asked for
    // the new size first; when it agrees, the view and the frame follow.
    // False (nothing changed) when the host refuses.
    bool zoomChanged(ParamValue normalized);

    //--- EditorHooks
    bool hasFrame() const override { return frame != nullptr; }
    void parameterChanged(int32 id, ParamValue normalized) override;
    bool choosingPreset() const override { return presetChoice; }
    // A setting took a new value while the editor is open.
    void settingChanged(int32 id, ParamValue normalized);

    // The processor's words, read through the controller's link at the
    // moment of use: null when no processor is linked (or it is gone).
    const Tolmer::BusFlagsWord* currentBusFlags() const;
    const Tolmer::StatusWord* currentStatus() const;

    // The view table: plain pointers to views the frame owns.
    std::array<VSTGUI::CControl*, kNumControlIds> controls{};
    std::array<VSTGUI::CTextEdit*, kNumControlIds> valueDisplays{};
    std::array<VSTGUI::CTextLabel*, kNumControlIds> partsDisplays{};
    VSTGUI::CMenu* menu = nullptr;
    VSTGUI::CAbout* about = nullptr;

    OBJ_METHODS(GUIEditor, VSTGUIEditor)

protected:
    // The right-click menu (GUIEditorMenu.cpp): the check marks of the
    // setting submenus from the parameters, and the user's choice.
    void setMenuChecks();
    void menuChosen();
    void settingChosen(int32 settingIndex, int32 itemIndex);
    bool presetChoice = false;  // a factory preset chosen in the menu is loading

    // The timer that has the controller flush the processor's held-back
    // reports while the editor is open.
    void startReportPoll();
    ParamValue normalizedValue(int32 id) const;
    int32 languageIndex() const;
    void clearViewTable();
    // Adds a view to the frame above every view but the about box and its
    // image and lines: views made after the about box (a rebuilt
    // input-source control, the status overlay) go below it.
    void addToFrame(VSTGUI::CView* view);

    const Tolmer::BusFlagsWord* busFlags;
    const Tolmer::StatusWord* status;
    VSTGUI::CView* overlayLabel = nullptr;
    VSTGUI::CView* overlayView = nullptr;
    VSTGUI::RunLoopTimer* reportPoll = nullptr;  // while open on a run loop
};

// A bitmap shown as a tab view background at `position`, added to `parent`.
VSTGUI::CView* createBitmapView(const VSTGUI::CResourceDescription& bitmap, VSTGUI::CViewContainer* parent,
                                VSTGUI::CPoint position);

// The status overlay: when `status` is set and its sample-rate bit is clear,
// the bitmap over the whole panel with the message of `language` as its
// tooltip and the status code in a small label at its top-left corner, both
// added to `container` (below `below` when that is one of its views).
// Returns the image and hands the label back; null for both otherwise.
VSTGUI::CView* createInvalidOverlayView(const VSTGUI::CResourceDescription& bitmap, const Tolmer::StatusWord* status,
                                        VSTGUI::CView*& label, int32 language, VSTGUI::CViewContainer* container,
                                        VSTGUI::CView* below = nullptr);

}  // namespace Vst
}  // namespace Steinberg
