// The Tolmer panel on the editor base: every knob, slider, switch, option
// menu, value field and parts-value label, the choice between value fields
// and parts values, the component values of the trims, and the input-source
// control that follows the input bus.
#include <cmath>

#include "core/ProcessorWords.h"
#include "editor/PanelLayout.h"
#include "editor/PartsValue.h"
#include "editor/TextTables.h"
#include "editor/TolmerGUIEditor.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COnOffButton.h"
#include "editor/vstgui/COptionMenu.h"
#include "editor/vstgui/CSlider.h"
#include "editor/vstgui/CTextEdit.h"
#include "editor/vstgui/CTextLabel.h"

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;
using namespace Tolmer;

namespace {

// Option menus: yellow text on black in a green frame.
constexpr CColor kOptionMenuFontColor{255, 255, 0, 255};
// Colors are red, green, blue and alpha; an alpha of 255 is opaque.
constexpr CColor kOptionMenuBackColor{0, 0, 0, 255};
constexpr CColor kOptionMenuFrameColor{0, 255, 0, 255};

// Parameter ids index controls, valueDisplays and partsDisplays directly, so every id used must
// lie inside those arrays.
size_t slot(int32 id) { return static_cast<size_t>(id); }

}  // namespace

// Without a frame nothing is made and null comes back. The editor is the menu's listener and the
// tag is the parameter id, so choices are reported to the editor under that id.
COptionMenu* TolmerGUIEditor::createOptionMenu(int32 tag, int32 x, int32 y, int32 width, int32 height,
                                               std::span<const std::string_view> entries, const CColor& fontColor,
                                               const CColor& frameColor, CFontRef font) {
    if (!frame) return nullptr;
    auto* menu = new COptionMenu(CRect(x, y, x + width, y + height), this, tag, nullptr, nullptr, 0);
    // Entries are added in order, so entry k stands for plain value k.
    for (std::string_view entry : entries) menu->addEntry(UTF8String(entry));
    // The range is 0 to N - 1, so the normalized value of the list
    // parameter picks its entry.
    menu->setValueNormalized(static_cast<float>(normalizedValue(tag)));
    menu->setFont(font);
    menu->setFontColor(fontColor);
    menu->setBackColor(kOptionMenuBackColor);
    menu->setFrameColor(frameColor);
    // The check style marks the current entry in the open list.
    menu->setStyle(COptionMenu::kCheckStyle);
    addToFrame(menu);
    return menu;
}

// The order of creation is: bypass, the three top menus, then the table rows with the Presence
// Type menu made just before row 16 (Dumping Factor). The overlay update and the input-source
// control come last, after every panel view.
void TolmerGUIEditor::createControls() {
    if (!frame) return;
    controls[slot(kParamBypass)] = createOnOffButton(kParamBypass, kBypassX, kBypassY, "buttonInv.png");
    auto makeMenu = [this](const PanelMenu& m) {
        controls[slot(m.id)] = createOptionMenu(m.id, m.x, m.y, m.width, m.height, parameterDefinitions[static_cast<size_t>(m.id)].listNames, kOptionMenuFontColor,
                                                kOptionMenuFrameColor, kNormalFont);
    };
    for (const PanelMenu& m : panelTopMenus) makeMenu(m);
    for (size_t i = 0; i < panelControls.size(); ++i) {
        if (i == panelControlsBeforePresenceType) makeMenu(panelPresenceTypeMenu);
        const PanelControl& c = panelControls[i];
        const char* background = panelBackgroundBitmap(c.kind);
        const char* handle = panelHandleBitmap(c.kind);
        const bool knob = c.kind == PanelControlKind::kLargeKnob || c.kind == PanelControlKind::kSmallKnob;
        // The cast gives both branches of the conditional the common type CControl*.
        controls[slot(c.id)] = knob ? static_cast<CControl*>(createKnob(c.id, c.x, c.y, background, handle))
                                    : createHorizontalSlider(c.id, c.x, c.y, background, handle, 0, 0);
        // The field shares the control's tag, and typed text is read back with the row's
        // textToValue function. A null field gets no function.
        CTextEdit* field = createTextEdit(c.id, c.fieldX, c.fieldY, kValueFieldWidth, kValueFieldHeight);
        valueDisplays[slot(c.id)] = field;
        if (field) field->setStringToValueFunction(c.textToValue);
        // The parts label covers exactly the field's rectangle, and updatePartsValueVisibility
        // shows only one of the two at a time.
        if (c.hasPartsLabel)
            partsDisplays[slot(c.id)] = createTextLabel(c.fieldX, c.fieldY, kValueFieldWidth, kValueFieldHeight, nullptr);
    }
    updateInvalidOverlay();
    createInputSourceControl();
}

void TolmerGUIEditor::updatePartsValueVisibility() {
    // Any nonzero normalized value of Shows Parts Value counts as on.
    const bool showParts = normalizedValue(kParamShowsPartsValue) != 0.0;
    for (const PanelControl& c : panelControls) {
        if (!c.hasPartsLabel) continue;
        const int32 id = c.id;
        // Only the trims change. setDirty makes each view redraw with its new visibility.
        if (CTextEdit* field = valueDisplays[slot(id)]) {
            field->setVisible(!showParts);
            field->setDirty(true);
        }
        if (CTextLabel* parts = partsDisplays[slot(id)]) {
            parts->setVisible(showParts);
            parts->setDirty(true);
        }
    }
}

std::string TolmerGUIEditor::getPartsValueText(int32 id) {
    // Ids outside the amp range, or a missing controller, fall back to the base text.
    if (id < kFirstAmpParam || id > kLastAmpParam || !controller) return GUIEditor::getPartsValueText(id);
    const ParamValue x = normalizedValue(id);
    const ParamValue v = controller->normalizedParamToPlain(static_cast<ParamID>(id), x);
    // Presence Type is read from the controller itself and converted to plain. It is then held to
    // 0 or 1: a plain value of 1 or more gives 1, and anything else, NaN included, gives 0.
    const ParamValue type = controller->normalizedParamToPlain(
        kParamPresenceType, controller->getParamNormalized(kParamPresenceType));
    const int32 presenceType = std::isfinite(type) && type >= 1.0 ? 1 : 0;
    double component = 0.0;
    if (!partsComponentValue(id, v, presenceType, component)) return GUIEditor::getPartsValueText(id);
    // The component is narrowed to float because formatSiValue works in single precision; 4700
    // reads "4.70k".
    return formatSiValue(static_cast<float>(component));
}

void TolmerGUIEditor::createInputSourceControl() {
    if (!frame) return;
    // The language is read once, at creation, so a language change needs this control rebuilt.
    const int32 language = languageIndex();
    const BusFlagsWord* flags = currentBusFlags();
    CControl* view = nullptr;
    // Without bus flags the stereo menu is made; only an input known to be mono gets the "Mono"
    // label.
    if (!flags || (flags->load() & kBusInputStereo)) {
        view = createOptionMenu(kParamInputSource, kInputSourceX, kInputSourceY, kInputSourceWidth,
                                kInputSourceHeight, inputSourceNames, kOptionMenuFontColor, kOptionMenuFrameColor,
                                kNormalFont);
        if (view) view->setTooltipText(inLanguage(tooltipInputSource, language).data());
    } else {
        view = createTextLabel(kInputSourceX, kInputSourceY, kInputSourceWidth, kInputSourceHeight, "Mono");
        if (view) view->setTooltipText(inLanguage(tooltipInputSourceMono, language).data());
    }
    // Either view lands in the same slot, so removeInputSourceControl finds whichever was made.
    // The slot holds null if creation failed.
    controls[slot(kParamInputSource)] = view;
}

void TolmerGUIEditor::removeInputSourceControl() {
    CControl*& entry = controls[slot(kParamInputSource)];
    if (frame && entry) frame->removeView(entry, true);
    // No pointer to a released view stays behind: the controller may set
    // the entry's value before the next control is made.
    entry = nullptr;
}

}  // namespace Vst
}  // namespace Steinberg
