// Names for the cases of value-parameterised suites, so that `ctest -R`
// picks a case by a short name that stays the same from run to run (the
// default would be the case's bytes). GoogleTest allows letters, digits and
// '_' only: anything else becomes '_'.
#pragma once

#include <cctype>
#include <cmath>
#include <cstddef>
#include <string>

namespace TestHost {

inline std::string caseName(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (plain)
            out += c;
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out.empty() ? std::string("case") : out;
}

// A number as a name's part: "0_25" for 0.25, "NaN", "minus2" for -2.
inline std::string numberName(double value) {
    if (std::isnan(value)) return "NaN";
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (!text.empty() && text.front() == '-') text = "minus" + text.substr(1);
    return caseName(text);
}

// The case's place in its list first, so that names stay unique whatever
// the words after it say.
inline std::string indexedName(std::size_t index, const std::string& text) {
    return caseName(std::to_string(index) + "_" + text);
}

}  // namespace TestHost
