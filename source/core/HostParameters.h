// The host parameter classes of the controller and the helpers that create
// them from the parameter table. Texts are formatted with the C++ library.
#pragma once

#include <span>
#include <string_view>

#include "params/ParameterDefinitions.h"
#include "public.sdk/source/vst/vstparameters.h"

namespace Steinberg {
namespace Vst {

// Copies an ASCII text into a 128-character host string.
void copyToString128(std::string_view text, String128 out);

// A continuous parameter shown with a fixed number of decimals.
class DecimalRangeParameter : public RangeParameter {
public:
    DecimalRangeParameter(const TChar* title, ParamID tag, const TChar* units, ParamValue minPlain,
                          ParamValue maxPlain, ParamValue defaultPlain, int32 flags, UnitID unitId,
                          int32 decimals);

    void toString(ParamValue valueNormalized, String128 string) const SMTG_OVERRIDE;
    bool fromString(const TChar* string, ParamValue& valueNormalized) const SMTG_OVERRIDE;

    OBJ_METHODS(DecimalRangeParameter, RangeParameter)
};

// A list of named entries; values outside 0..1 show the nearest end entry.
class NamedListParameter : public StringListParameter {
public:
    NamedListParameter(const TChar* title, ParamID tag, int32 flags, UnitID unitId);

    void appendName(std::string_view name);
    void toString(ParamValue valueNormalized, String128 string) const SMTG_OVERRIDE;

    OBJ_METHODS(NamedListParameter, StringListParameter)
};

// Creators; each adds the new parameter to the container and returns it.
Parameter* addRangeParameter(ParameterContainer& params, int32 id, UnitID unitId);
// A list parameter starts on the table's default of its id.
Parameter* addListParameter(ParameterContainer& params, int32 id, std::string_view title,
                            std::span<const std::string_view> names, int32 flags, UnitID unitId);
Parameter* addSwitchParameter(ParameterContainer& params, int32 id, std::string_view title,
                              std::string_view units, ParamValue defaultNormalized, int32 flags,
                              UnitID unitId);
// Makes a plain value the parameter's default and its present value.
void setDefaultPlain(Parameter& p, ParamValue plain);

}  // namespace Vst
}  // namespace Steinberg
