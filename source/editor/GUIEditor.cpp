#include "editor/GUIEditor.h"

#include <cmath>

#include "core/Controller.h"
#include "editor/CAbout.h"
#include "editor/CMenu.h"
#include "editor/EditorTooltips.h"
#include "editor/EditorZoom.h"
#include "editor/HostText.h"
#include "editor/PartsValue.h"
#include "editor/TextTables.h"
#include "params/ParameterDefinitions.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COnOffButton.h"
#include "editor/vstgui/CSlider.h"
#include "editor/vstgui/CTabView.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/RunLoopTimer.h"

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;
using namespace Tolmer;

namespace {

constexpr CColor kTextColor{240, 240, 240, 255};
constexpr CColor kTextBackColor{0, 0, 0, 255};
constexpr CColor kLabelFrameColor{127, 127, 127, 255};
constexpr CColor kEditFrameColor{0, 255, 255, 255};

// Whole pixels of a zoomed panel dimension; a value that is not a number
// counts as zoom 0.
int32 zoomedPixels(ParamValue zoomNormalized, int32 pixels) {
    if (!(zoomNormalized >= 0.0)) zoomNormalized = 0.0;
    if (zoomNormalized > 1.0) zoomNormalized = 1.0;
    return static_cast<int32>((1.0 + zoomNormalized) * pixels);
}

// A value text as UTF-8, from its first 16 code units.
std::string valueText(const String128 text) { return utf16ToUtf8(reinterpret_cast<const char16_t*>(text), 16); }

// Whether an edit of this tag may go to the host: only for the host's own
// parameters, never for the program-change parameter (the controller loads
// the preset and sends its values itself) nor for ids the host does not
// know (a control without a tag, the reset request).
bool isHostEdit(EditController* controller, ParamID tag) {
    return tag != kFactoryPresetListId && tag != kResetParamId && controller->getParameterObject(tag) != nullptr;
}

bool validId(int32 id) { return id >= 0 && id < GUIEditor::kNumControlIds; }

}  // namespace

CView* createBitmapView(const CResourceDescription& bitmapName, CViewContainer* parent, CPoint position) {
    auto* bitmap = new CBitmap(bitmapName);
    const CRect r(position.x, position.y, position.x + bitmap->getWidth(), position.y + bitmap->getHeight());
    auto* view = new CTabView(r, bitmap);
    bitmap->forget();
    if (parent) parent->addView(view);
    return view;
}

GUIEditor::GUIEditor(EditController* c, const Tolmer::BusFlagsWord* words, const Tolmer::StatusWord* statusWord)
    : VSTGUIEditor(c, nullptr), busFlags(words), status(statusWord) {
    clearViewTable();
    const ParamValue z = c ? c->getParamNormalized(kParamZoom) : 0.0;
    // The panel's own size: a host that sizes its window from it before the
    // view is attached leaves no row of it unpainted.
    ViewRect r(0, 0, zoomedPixels(z, kEditorWidth), zoomedPixels(z, kEditorHeight));
    setRect(r);
}

GUIEditor::~GUIEditor() {
    // The controller forgets this editor before any part of it goes.
    if (auto* owner = dynamic_cast<Controller*>(controller)) owner->editorDestroyed(this);
    // A host that releases the view without removing it first.
    if (frame) close();
}

void GUIEditor::clearViewTable() {
    controls.fill(nullptr);
    valueDisplays.fill(nullptr);
    partsDisplays.fill(nullptr);
    menu = nullptr;
    about = nullptr;
    overlayLabel = nullptr;
    overlayView = nullptr;
}

ParamValue GUIEditor::normalizedValue(int32 id) const {
    return controller ? controller->getParamNormalized(static_cast<ParamID>(id)) : 0.0;
}

// Read at each press, so that a knob turns as the setting says from the next
// drag on, however the setting changed; the plain index, as the menu's check
// mark reads it. "Circular" is the relative circular drag: the press moves
// nothing, the knob then turns with the pointer.
int32_t GUIEditor::getKnobMode() const {
    if (!controller) return CKnob::kLinearMode;
    const ParamValue plain = controller->normalizedParamToPlain(kParamKnobMode, normalizedValue(kParamKnobMode));
    return plain >= 1.0 ? CKnob::kRelativCircularMode : CKnob::kLinearMode;
}

int32 GUIEditor::languageIndex() const { return editorLanguage(normalizedValue(kParamLanguage)); }

const Tolmer::BusFlagsWord* GUIEditor::currentBusFlags() const {
    if (auto* link = dynamic_cast<Controller*>(controller)) return link->processorBusFlags;
    return busFlags;
}

const Tolmer::StatusWord* GUIEditor::currentStatus() const {
    if (auto* link = dynamic_cast<Controller*>(controller)) return link->processorStatus;
    return status;
}

bool GUIEditor::open(void* parent, const PlatformType& type) {
    if (frame) return false;
    // The native window; the off-screen frame only when asked for (tests).
    const PlatformType platform = type == PlatformType::kOffscreen ? PlatformType::kOffscreen
                                                                   : PlatformType::kDefaultNative;
    // Off screen, the timers run on the run loop of the host's plug-in
    // frame when it offers one (else on the platform's own, if it has one).
    if (platform == PlatformType::kOffscreen && !runLoop) takeRunLoop();
    frame = new CFrame(CRect(0, 0, kEditorWidth, kEditorHeight), this);
    if (!frame->open(parent, platform)) {
        frame->close();
        frame = nullptr;
        return false;
    }
    startReportPoll();
    createBackground();
    // The right-click menu view: above the background, below the controls,
    // so that a right click on a free spot of the panel reaches it.
    menu = new CMenu(CRect(0, 0, kEditorWidth, kEditorHeight), this);
    frame->addView(menu);
    setMenuChecks();
    menu->setLanguage(languageIndex());
    createControls();
    setTooltips();
    updatePartsValueVisibility();
    for (int32 id = 0; id < kNumControlIds; ++id) updateControl(id);
    frame->setZoom(1.0 + std::clamp(normalizedValue(kParamZoom), 0.0, 1.0));
    // The about box lies above every other view.
    about = new CAbout(CRect(0, 0, kEditorWidth, kEditorHeight), this, frame);
    frame->addView(about);
    // Last, so that the setting holds whatever the overlay did.
    frame->enableTooltips(normalizedValue(kParamShowsTooltips) != 0.0, kTooltipDelayMs);
    return true;
}

void GUIEditor::close() {
    if (reportPoll) {
        reportPoll->destroy();
        reportPoll = nullptr;
        if (auto* owner = dynamic_cast<Controller*>(controller)) owner->editorTimerRuns(false);
    }
    if (CFrame* f = frame) {
        frame = nullptr;
        // A menu still open is cancelled before its views go.
        f->closePopup();
        f->close();
    }
    clearViewTable();
}

void GUIEditor::startReportPoll() {
    // What the controller holds for the host (a latency change, a program
    // change's edits) goes from a timer, never from inside a host's call. A
    // host that offers the controller no run loop of its own (Linux) offers
    // the editor its frame's: while the editor is open, its timer sends.
    auto* owner = dynamic_cast<Controller*>(controller);
    if (!owner || !frame) return;
    reportPoll = new RunLoopTimer([owner] { owner->reportTick(Tolmer::ReportCaller::kEditorTimer); }, kReportPollMs);
    if (reportPoll->start(frame->getRunLoop())) {
        owner->editorTimerRuns(true);
        return;
    }
    reportPoll->destroy();
    reportPoll = nullptr;
}

void GUIEditor::addToFrame(CView* view) {
    if (!frame || !view) return;
    // The about box exists from the end of open on.
    if (about && frame->isChild(about))
        frame->addView(view, about);
    else
        frame->addView(view);
}

CView* GUIEditor::createBackground() { return createBitmapView("panel.png", frame, CPoint(0, 0)); }

void GUIEditor::setTooltips() {
    setBaseTooltips(languageIndex(), menu, controls, valueDisplays);
    // The overlay's message follows the language.
    updateInvalidOverlay();
}

void GUIEditor::updateInvalidOverlay() {
    if (!frame) return;
    if (overlayView) {
        frame->enableTooltips(normalizedValue(kParamShowsTooltips) != 0.0, kTooltipDelayMs);
        frame->removeView(overlayView, true);
        if (overlayLabel) frame->removeView(overlayLabel, true);
        overlayView = nullptr;
        overlayLabel = nullptr;
    }
    overlayView = createInvalidOverlay();
    if (overlayView) frame->enableTooltips(true, kTooltipDelayMs);
}

std::string GUIEditor::getPartsValueText(int32 id) {
    const ParamValue plain =
        controller ? controller->normalizedParamToPlain(static_cast<ParamID>(id), normalizedValue(id)) : 0.0;
    return formatFixed(plain, 2);
}

//--- Factories ---------------------------------------------------------------
COnOffButton* GUIEditor::createOnOffButton(int32 tag, int32 x, int32 y, const CResourceDescription& bitmapName) {
    if (!frame) return nullptr;
    auto* bitmap = new CBitmap(bitmapName);
    // The bitmap holds the two states one above the other.
    const CRect r(x, y, x + bitmap->getWidth(), y + bitmap->getHeight() * 0.5);
    auto* button = new COnOffButton(r, this, tag, bitmap, 0);
    bitmap->forget();
    button->setValueNormalized(static_cast<float>(normalizedValue(tag)));
    addToFrame(button);
    return button;
}

CKnob* GUIEditor::createKnob(int32 tag, int32 x, int32 y, const CResourceDescription& backgroundName,
                             const CResourceDescription& handleName) {
    if (!frame) return nullptr;
    auto* bg = new CBitmap(backgroundName);
    auto* handle = new CBitmap(handleName);
    const CRect r(x, y, x + bg->getWidth(), y + bg->getHeight());
    auto* knob = new CKnob(r, this, tag, bg, handle, CPoint(0, 0));
    bg->forget();
    handle->forget();
    knob->setDrawStyle(CKnob::kHandleCircleDrawing | CKnob::kCoronaDrawing);
    knob->setValueNormalized(static_cast<float>(normalizedValue(tag)));
    addToFrame(knob);
    return knob;
}

CHorizontalSlider* GUIEditor::createHorizontalSlider(int32 tag, int32 x, int32 y,
                                                     const CResourceDescription& backgroundName,
                                                     const CResourceDescription& handleName, int32 leftMargin,
                                                     int32 rightMargin) {
    if (!frame) return nullptr;
    auto* bg = new CBitmap(backgroundName);
    auto* handle = new CBitmap(handleName);
    const CRect r(x, y, x + bg->getWidth(), y + bg->getHeight());
    const auto minPos = x + leftMargin;
    const auto maxPos = x + static_cast<int32>(bg->getWidth()) - (static_cast<int32>(handle->getWidth()) + rightMargin);
    auto* slider = new CHorizontalSlider(r, this, tag, minPos, maxPos, handle, bg, CPoint(0, 0), CSliderBase::kLeft);
    bg->forget();
    handle->forget();
    slider->setStyle(CSliderBase::kHorizontal);
    slider->setValueNormalized(static_cast<float>(normalizedValue(tag)));
    addToFrame(slider);
    return slider;
}

CTextLabel* GUIEditor::createTextLabel(int32 x, int32 y, int32 width, int32 height, const char* text) {
    if (!frame) return nullptr;
    auto* label = new CTextLabel(CRect(x, y, x + width, y + height), text, nullptr, 0);
    label->setFont(kNormalFont);
    label->setFontColor(kTextColor);
    label->setBackColor(kTextBackColor);
    label->setFrameColor(kLabelFrameColor);
    addToFrame(label);
    return label;
}

CTextEdit* GUIEditor::createTextEdit(int32 tag, int32 x, int32 y, int32 width, int32 height) {
    if (!frame) return nullptr;
    auto* edit = new CTextEdit(CRect(x, y, x + width, y + height), this, tag, "", nullptr, 0);
    edit->setFont(kNormalFont);
    edit->setFontColor(kTextColor);
    edit->setBackColor(kTextBackColor);
    edit->setFrameColor(kEditFrameColor);
    addToFrame(edit);
    return edit;
}

//--- Edits and value texts ---------------------------------------------------
void GUIEditor::valueChanged(CControl* control) {
    if (!control || !controller) return;
    if (menu && control == menu->getMainMenu()) {
        menuChosen();
        return;
    }
    const auto tag = static_cast<ParamID>(control->getTag());
    const ParamValue value = control->getValueNormalized();
    controller->setParamNormalized(tag, value);
    if (isHostEdit(controller, tag)) controller->performEdit(tag, value);
}

void GUIEditor::updateControl(int32 id) {
    if (!validId(id) || !valueDisplays[static_cast<size_t>(id)] || !controller) return;
    CTextEdit* field = valueDisplays[static_cast<size_t>(id)];
    CControl* control = controls[static_cast<size_t>(id)];
    const ParamValue shown = control ? control->getValueNormalized() : normalizedValue(id);
    String128 text{};
    controller->getParamStringByValue(static_cast<ParamID>(id), shown, text);
    field->setVisible(false);
    field->setText(valueText(text));
    CTextLabel* parts = partsDisplays[static_cast<size_t>(id)];
    if (!parts) {
        field->setVisible(true);
        field->setDirty(true);
        return;
    }
    parts->setVisible(false);
    const std::string partsText = getPartsValueText(id);
    field->setTooltipText(partsText.c_str());
    parts->setText(partsText);
    if (normalizedValue(kParamShowsPartsValue) != 0.0) {
        parts->setVisible(true);
        parts->setDirty(true);
    } else {
        field->setVisible(true);
        field->setDirty(true);
    }
}

void GUIEditor::parameterChanged(int32 id, ParamValue normalized) {
    if (id >= kFirstSetting) {
        settingChanged(id, normalized);
        return;
    }
    if (!validId(id)) return;
    CControl* control = controls[static_cast<size_t>(id)];
    if (!control) return;
    const ParameterDefinition& d = parameterDefinitions[static_cast<size_t>(id)];
    float value;
    if (d.kind == kParamKindList)
        value = controller ? static_cast<float>(controller->normalizedParamToPlain(static_cast<ParamID>(id), normalized))
                           : 0.f;
    else if (d.kind == kParamKindSwitch)
        value = static_cast<float>(std::round(normalized));
    else
        value = static_cast<float>(normalized);
    control->setVisible(false);
    control->setValue(value);
    control->setVisible(true);
    control->setDirty(true);
    updateControl(id);
    // A text that reads this value as well follows it.
    if (const int32 reader = partsValueReaderOf(id); reader >= 0) updateControl(reader);
}

void GUIEditor::settingChanged(int32 id, ParamValue normalized) {
    if (!frame || !menu) return;
    switch (id) {
        case kParamZoom:
            // Set from outside (the host, a restored state): the view asks
            // the host for its new size; the editor's own choice has done so.
            if (frame->getZoom() != zoomFactor(normalized)) zoomChanged(normalized);
            break;
        case kParamLanguage:
            menu->setLanguage(languageIndex());
            setTooltips();
            for (int32 k = 0; k < kNumControlIds; ++k) updateControl(k);
            break;
        case kParamShowsTooltips:
            frame->enableTooltips(normalized != 0.0, kTooltipDelayMs);
            break;
        case kParamShowsPartsValue:
            updatePartsValueVisibility();
            break;
        default:
            break;
    }
    setMenuChecks();
}

bool GUIEditor::zoomChanged(ParamValue normalized) {
    return applyEditorZoom(*this, plugFrame, frame, normalized);
}

}  // namespace Vst
}  // namespace Steinberg
