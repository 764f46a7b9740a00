/*
 * Writes one language's tooltips onto the editor's views, finding each view by parameter id in the
 * caller's tables. An id outside the tables or a null slot is skipped. setBaseTooltips covers the
 * menu view, Up Sampling and Output. setPanelTooltips covers the rest of the panel, mostly from
 * the controlTooltips rows.
 */
#include "editor/EditorTooltips.h"

#include <string>

#include "editor/TooltipTables.h"
#include "params/ParameterDefinitions.h"

namespace Tolmer {

using namespace VSTGUI;

namespace {

void setText(CView* view, std::string_view text) {
    // The copy into std::string gives c_str a terminating null, which a string_view need not have.
    if (view) view->setTooltipText(std::string(text).c_str());
}

template <typename Table>
auto at(const Table& table, int32_t id) {
    // An id outside 0 to kNumEditorIds - 1 yields null instead of reading past the table, so
    // setText then does nothing.
    return id >= 0 && id < kNumEditorIds ? table[static_cast<size_t>(id)] : nullptr;
}

// The control of `id` and, when given, its value field.
void setControlText(const ControlTable& controls, const ValueDisplayTable* values, int32_t id, std::string_view text) {
    setText(at(controls, id), text);
    if (values) setText(at(*values, id), text);
}

}  // namespace

void setBaseTooltips(int32_t language, CView* menuView, const ControlTable& controls,
                     const ValueDisplayTable& valueDisplays) {
    setText(menuView, menuViewTooltip(language));
    if (at(controls, kParamUpSampling))
        setText(at(controls, kParamUpSampling), inLanguage(baseTooltips[kBaseTooltipUpSampling], language));
    // Checked first, so a value field whose control is missing gets no text either.
    if (at(controls, kParamOutput))
        setControlText(controls, &valueDisplays, kParamOutput, inLanguage(baseTooltips[kBaseTooltipOutput], language));
}

void setPanelTooltips(int32_t language, const ControlTable& controls, const ValueDisplayTable& valueDisplays,
                      const PartsDisplayTable& partsDisplays) {
    setText(at(controls, kParamBypass), inLanguage(tooltipBypass, language));
    setControlText(controls, &valueDisplays, kParamInput, makeInputLevelTooltip(language, kInputLevelReference));
    setText(at(controls, kParamAttenuator), attenuatorTooltip(language));
    for (const ControlTooltip& row : controlTooltips) {
        const std::string_view text = inLanguage(row.texts, language);
        setText(at(controls, row.id), text);
        // A row names at most one extra view to share its text, the value field or the parts
        // label; otherwise only the control gets it.
        if (row.views == kTooltipControlAndValue) setText(at(valueDisplays, row.id), text);
        if (row.views == kTooltipControlAndParts) setText(at(partsDisplays, row.id), text);
    }
    setControlText(controls, &valueDisplays, kParamBoost, inLanguage(tooltipBoost, language));
    setControlText(controls, &valueDisplays, kParamGateThreshold, inLanguage(tooltipGateThreshold, language));
    setControlText(controls, &valueDisplays, kParamAmbience, inLanguage(tooltipAmbience, language));
}

}  // namespace Tolmer
