// The editor's two-language text tables and the host titles of the settings,
// which are the English menu titles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/Controller.h"
#include "editor/TextTables.h"
#include "params/ParameterDefinitions.h"

using namespace Tolmer;

namespace {

static_assert(menuTitlesEnglish.size() == 11 && menuTitlesJapanese.size() == 11);
static_assert(kMenuFactoryPresets == 0 && kMenuReset == 9 && kMenuAbout == 10);
static_assert(settingMenuEntry(kParamLanguage) == 1 && settingMenuEntry(kParamCyclicClearCaches) == 8);

// Code points of a UTF-8 text; empty when the text is not well-formed UTF-8
// (bad lead or continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
std::vector<char32_t> decode(std::string_view text) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size()) return {};
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return {};
            c = (c << 6) | (next & 0x3F);
        }
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
        out.push_back(c);
        i += length;
    }
    return out;
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
        out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
    return out;
}

struct NamedPair {
    const char* name;
    const TextPair& texts;
};

const NamedPair kTooltips[] = {
    {"tooltipBypass", tooltipBypass},
    {"tooltipInputSource", tooltipInputSource},
    {"tooltipInputSourceMono", tooltipInputSourceMono},
    {"tooltipBoost", tooltipBoost},
    {"tooltipGateThreshold", tooltipGateThreshold},
    {"tooltipAmbience", tooltipAmbience},
};

// Every text the tables hold, named for the failure message.
std::vector<std::pair<std::string, std::string_view>> everyText() {
    std::vector<std::pair<std::string, std::string_view>> all;
    for (size_t i = 0; i < menuTitlesEnglish.size(); ++i) {
        all.emplace_back("menuTitlesEnglish " + std::to_string(i), menuTitlesEnglish[i]);
        all.emplace_back("menuTitlesJapanese " + std::to_string(i), menuTitlesJapanese[i]);
    }
    const NamedPair items[] = {{"menuLanguageNames", menuLanguageNames},
                               {"menuSwitchNames", menuSwitchNames},
                               {"knobModeNamesJapanese", knobModeNamesJapanese},
                               {"srcPhaseNamesJapanese", srcPhaseNamesJapanese}};
    for (const NamedPair& p : items)
        for (size_t i = 0; i < 2; ++i) all.emplace_back(std::string(p.name) + " " + std::to_string(i), p.texts[i]);
    for (const NamedPair& p : kTooltips)
        for (size_t i = 0; i < 2; ++i) all.emplace_back(std::string(p.name) + " " + std::to_string(i), p.texts[i]);
    return all;
}

TEST(TextTables, EveryTextIsWellFormedUtf8WithoutStrayBlanksOrControls) {
    for (const auto& [name, text] : everyText()) {
        const std::vector<char32_t> code = decode(text);
        ASSERT_FALSE(code.empty()) << name;
        EXPECT_NE(code.front(), U' ') << name;
        EXPECT_NE(code.back(), U' ') << name;
        EXPECT_NE(code.back(), U'\n') << name;
        for (char32_t c : code) EXPECT_TRUE(c == U'\n' || c >= 0x20) << name;
        // A C string: the caller may hand data() to an interface that takes one.
        EXPECT_EQ(text.data()[text.size()], '\0') << name;
    }
}

TEST(TextTables, EnglishEntriesAreAsciiAndJapaneseEntriesAreJapanese) {
    for (size_t i = 0; i < menuTitlesEnglish.size(); ++i) {
        EXPECT_TRUE(isAscii(menuTitlesEnglish[i])) << i;
        EXPECT_FALSE(isAscii(menuTitlesJapanese[i])) << i;
        EXPECT_EQ(menuTitles(kLanguageEnglish)[i], menuTitlesEnglish[i]);
        EXPECT_EQ(menuTitles(kLanguageJapanese)[i], menuTitlesJapanese[i]);
    }
    for (const NamedPair& p : kTooltips) {
        EXPECT_TRUE(isAscii(p.texts[kLanguageEnglish])) << p.name;
        EXPECT_FALSE(isAscii(p.texts[kLanguageJapanese])) << p.name;
        // Both languages break into the same number of lines.
        EXPECT_EQ(lines(p.texts[0]).size(), lines(p.texts[1]).size()) << p.name;
    }
}

// The menu's entries: distinct titles, the settings in the order of their
// ids after the factory presets, Reset and About last.
TEST(TextTables, MenuTitlesInTheMenuOrder) {
    for (const auto* titles : {&menuTitlesEnglish, &menuTitlesJapanese})
        for (size_t i = 0; i < titles->size(); ++i)
            for (size_t k = i + 1; k < titles->size(); ++k) EXPECT_NE((*titles)[i], (*titles)[k]) << i << " " << k;
    for (int32_t id = kParamLanguage; id <= kParamCyclicClearCaches; ++id)
        EXPECT_EQ(settingMenuEntry(id), kMenuFactoryPresets + 1 + (id - kParamLanguage)) << id;
    EXPECT_EQ(kMenuReset, settingMenuEntry(kParamCyclicClearCaches) + 1);
    EXPECT_EQ(size_t(kMenuAbout), menuTitlesEnglish.size() - 1);
    EXPECT_EQ(&menuTitles(editorLanguage(1.0)), &menuTitlesJapanese);
    // The blank and the parentheses of the last setting are ASCII in both languages.
    for (const auto* titles : {&menuTitlesEnglish, &menuTitlesJapanese}) {
        const std::string_view last = (*titles)[size_t(settingMenuEntry(kParamCyclicClearCaches))];
        EXPECT_NE(last.find(" ("), std::string_view::npos) << last;
        EXPECT_EQ(last.back(), ')') << last;
    }
}

TEST(TextTables, MenuItemLabels) {
    EXPECT_EQ(menuLanguageNames[0], "English");
    EXPECT_EQ(menuLanguageNames[1], "日本語");
    EXPECT_EQ(menuSwitchNames[0], "Off");
    EXPECT_EQ(menuSwitchNames[1], "On");
    // The Japanese knob-mode and SRC-phase labels lead with the English name.
    const struct {
        const TextPair& japanese;
        std::string_view english[2];
        std::string_view term[2];
    } cases[] = {{knobModeNamesJapanese, {knobModeNames[0], knobModeNames[1]}, {"垂直", "円形"}},
                 {srcPhaseNamesJapanese, {srcPhaseNames[0], srcPhaseNames[1]}, {"最小位相", "線形位相"}}};
    for (const auto& c : cases)
        for (size_t i = 0; i < 2; ++i)
            EXPECT_EQ(c.japanese[i], std::string(c.english[i]) + ": " + std::string(c.term[i]));
}

TEST(TextTables, TooltipTexts) {
    // The Japanese slash is the full-width solidus U+FF0F.
    EXPECT_NE(inLanguage(tooltipBypass, kLanguageEnglish).find('/'), std::string_view::npos);
    EXPECT_EQ(inLanguage(tooltipBypass, kLanguageJapanese).find('/'), std::string_view::npos);
    EXPECT_NE(inLanguage(tooltipBypass, kLanguageJapanese).find("\uFF0F"), std::string_view::npos);

    // The input-source text lists the four sources, one per line; it writes
    // "Ave L+R" where the menu itself reads "Avg L+R".
    const std::string_view items[] = {"- Left: ", "- Right: ", "- Ave L+R: ", "- Sum L+R: "};
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        const auto text = lines(inLanguage(tooltipInputSource, language));
        ASSERT_EQ(text.size(), 5u) << language;
        for (size_t k = 0; k < 4; ++k) EXPECT_EQ(text[k + 1].substr(0, items[k].size()), items[k]) << language;
    }
    EXPECT_EQ(inputSourceNames[2], "Avg L+R");
    // The mono variant is one line, its condition in brackets.
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        const std::string_view mono = inLanguage(tooltipInputSourceMono, language);
        EXPECT_NE(mono.find(" ("), std::string_view::npos) << language;
        EXPECT_EQ(lines(mono).size(), 1u) << language;
    }
    // The gate threshold's text has its advice on a second line.
    EXPECT_EQ(lines(tooltipGateThreshold[0]).size(), 2u);
}

TEST(TextTables, LanguageIndexOfTheLanguageSetting) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double normalized;
        int32_t language;
    } cases[] = {{0.0, kLanguageEnglish},   {0.5, kLanguageEnglish},
                 {0.999, kLanguageEnglish}, {1.0, kLanguageJapanese},
                 {7.0, kLanguageJapanese},  {-1.0, kLanguageEnglish},
                 {nan, kLanguageEnglish},   {std::numeric_limits<double>::infinity(), kLanguageJapanese}};
    for (const auto& c : cases) EXPECT_EQ(editorLanguage(c.normalized), c.language) << c.normalized;
    // A language index outside the two reads English rather than past the pair.
    EXPECT_EQ(inLanguage(tooltipAmbience, 2), tooltipAmbience[0]);
    EXPECT_EQ(inLanguage(tooltipAmbience, -1), tooltipAmbience[0]);
    EXPECT_EQ(&menuTitles(5), &menuTitlesEnglish);
}

TEST(TextTables, HostTitlesOfTheSettingsAreTheEnglishMenuTitles) {
    using namespace Steinberg::Vst;
    auto* controller = new Controller;
    ASSERT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
    int found = 0;
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(controller->getParameterInfo(i, info), Steinberg::kResultOk);
        if (info.id < static_cast<ParamID>(kParamLanguage) || info.id > static_cast<ParamID>(kParamCyclicClearCaches))
            continue;
        const std::string_view expected =
            menuTitlesEnglish[static_cast<size_t>(settingMenuEntry(static_cast<int32_t>(info.id)))];
        std::u16string title;
        for (size_t k = 0; k < 128 && info.title[k]; ++k) title.push_back(static_cast<char16_t>(info.title[k]));
        EXPECT_EQ(title, std::u16string(expected.begin(), expected.end())) << info.id;
        ++found;
    }
    EXPECT_EQ(found, 8);
    controller->terminate();
    controller->release();
}

}  // namespace
