// The tooltip tables and their writing onto the editor's views: the rows
// and composed texts as the panel shows them, every view of a row getting
// its text in the chosen language, views that do not exist skipped, and a
// tooltip rendered in both languages (every glyph present).
#include <gtest/gtest.h>

#include <set>

#include "editor/EditorTooltips.h"
#include "editor/TooltipTables.h"
#include "editor/vstgui/CFrame.h"
#include "params/ParameterDefinitions.h"
#include "support/FakeRunLoop.h"
#include "support/ImageCompare.h"

using namespace VSTGUI;
using namespace Tolmer;

namespace {

// The cast to unsigned char is needed because plain char may be signed, so a byte with its high
// bit set would compare as negative and never reach 0x80. An empty text returns true.
bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The test pins the table's ids in order, then derives each row's views from its id. For example,
// id 12 or 26 gives kTooltipControl, id 25 gives kTooltipControlAndValue, and id 41 gives
// kTooltipControlAndParts.
TEST(TooltipTables, RowsInPanelOrderWithTheirViews) {
    std::vector<int32_t> ids;
    for (const ControlTooltip& row : controlTooltips) ids.push_back(row.id);
    const std::vector<int32_t> expected = {12, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 28, 37, 38, 41,
                                           47, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 75};
    EXPECT_EQ(ids, expected);
    for (const ControlTooltip& row : controlTooltips) {
        const TooltipViews views = row.id == 12 || row.id == 26 ? kTooltipControl
                                   : row.id < 37               ? kTooltipControlAndValue
                                                               : kTooltipControlAndParts;
        EXPECT_EQ(row.views, views) << row.id;
        // texts[0] must be pure ASCII, while texts[1] must hold at least one byte at or above
        // 0x80.
        EXPECT_TRUE(isAscii(row.texts[0])) << row.id;
        EXPECT_FALSE(isAscii(row.texts[1])) << row.id;
        for (std::string_view text : row.texts) {
            // Every text must be drawable in kNormalFont without a missing glyph.
            EXPECT_EQ(CDrawContext::missingGlyphs(std::string(text), kNormalFont), 0) << text;
            // Reading the byte just past the view's end checks that each text is NUL-terminated
            // storage, so its data() also works as a C string.
            EXPECT_EQ(text.data()[text.size()], '\0');
        }
    }
    // Index 7 in the order above is id 20. The space before the newline is part of the stored text
    // and must match exactly.
    EXPECT_EQ(controlTooltips[7].texts[0],
              "Adjusts the volume after the tone stack. \nEquivalent to the MASTER VOLUME on 2203/2204 models.");
    EXPECT_EQ(controlTooltips[13].texts[1],
              "ダンピングファクターを調節します。\n- 0-8: 真空管アンプ (5: 1987X)\n- 9: ソリッドステートアンプ\n- 10: PA アンプ");
    // inLanguage picks the text of the given language out of a base tooltip's texts.
    EXPECT_EQ(inLanguage(baseTooltips[kBaseTooltipOutput], kLanguageJapanese), "出力レベルを調節します (マスターボリューム)。");
}

// Composed texts are built per language at call time and compared whole. kInputLevelReference is
// passed in rather than fixed in the table.
TEST(TooltipTables, ComposedTexts) {
    EXPECT_EQ(menuViewTooltip(kLanguageEnglish), "Right-click: Opens the menu");
    EXPECT_EQ(menuViewTooltip(kLanguageJapanese), "右クリック: メニューの表示");
    EXPECT_EQ(makeInputLevelTooltip(kLanguageEnglish, kInputLevelReference),
              "Adjusts input level. This plug-in is designed as +12dBu = 0dBFS.");
    EXPECT_EQ(makeInputLevelTooltip(kLanguageJapanese, kInputLevelReference),
              "入力レベルを調節します。\nこのプラグインは +12dBu = 0dBFSで設計されています。");
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        const std::string text = attenuatorTooltip(language);
        // Both languages end with the same last line, so that line is shared and not translated.
        EXPECT_TRUE(text.ends_with("\n- 100%-1%: DM-X")) << text;
    }
    EXPECT_NE(attenuatorTooltip(kLanguageJapanese).find("減衰しません）。"), std::string::npos);
}

// The panel makes one control, value field and label for each editor id except kParamUpSampling.
// That id's three slots keep the null they got from value-initialisation with {}. owned keeps
// every view referenced until the Panel goes.
struct Panel {
    ControlTable controls{};
    ValueDisplayTable values{};
    PartsDisplayTable parts{};
    std::vector<SharedPointer<CView>> owned;
    CView* menuView;

    Panel() {
        // The generic lambda hands ownership to owned and returns the pointer with its concrete
        // type kept, so it can be stored straight into the tables.
        auto add = [this](auto* view) {
            owned.push_back(makeOwned<CView>(view));
            return view;
        };
        menuView = add(new CView(CRect(0, 0, 720, 500)));
        for (int32_t id = 0; id < kNumEditorIds; ++id) {
            // Id 4 (Up Sampling) is made by the panel only when it has one.
            if (id == kParamUpSampling) continue;
            controls[static_cast<size_t>(id)] = add(new CControl(CRect(0, 0, 10, 10)));
            // Each value field gets its editor id as its tag.
            values[static_cast<size_t>(id)] = add(new CTextEdit(CRect(0, 0, 10, 10), nullptr, id));
            parts[static_cast<size_t>(id)] = add(new CTextLabel(CRect(0, 0, 10, 10)));
        }
    }
    // These accessors dereference the table slot, so they must not be called for kParamUpSampling,
    // whose slots are null.
    std::string control(int32_t id) const { return controls[static_cast<size_t>(id)]->getTooltipText(); }
    std::string value(int32_t id) const { return values[static_cast<size_t>(id)]->getTooltipText(); }
    std::string part(int32_t id) const { return parts[static_cast<size_t>(id)]->getTooltipText(); }
};

TEST(EditorTooltips, EveryRowGoesToItsViewsInTheChosenLanguage) {
    Panel panel;
    // Switching back to Japanese after English checks that each call overwrites the previous
    // texts, not just fills in empty ones.
    for (int32_t language : {kLanguageJapanese, kLanguageEnglish, kLanguageJapanese}) {
        // The base call covers the menu view and the ids seeded into written below. The panel call
        // covers the rows of controlTooltips.
        setBaseTooltips(language, panel.menuView, panel.controls, panel.values);
        setPanelTooltips(language, panel.controls, panel.values, panel.parts);
        EXPECT_EQ(panel.menuView->getTooltipText(), menuViewTooltip(language));
        EXPECT_EQ(panel.control(kParamOutput), inLanguage(baseTooltips[kBaseTooltipOutput], language));
        // The output's value field carries the same text as its control.
        EXPECT_EQ(panel.value(kParamOutput), panel.control(kParamOutput));
        EXPECT_EQ(panel.control(kParamBypass), inLanguage(tooltipBypass, language));
        EXPECT_EQ(panel.value(kParamInput), makeInputLevelTooltip(language, kInputLevelReference));
        EXPECT_EQ(panel.control(kParamAttenuator), attenuatorTooltip(language));
        EXPECT_EQ(panel.value(kParamBoost), inLanguage(tooltipBoost, language));
        EXPECT_EQ(panel.value(kParamGateThreshold), inLanguage(tooltipGateThreshold, language));
        EXPECT_EQ(panel.control(kParamAmbience), inLanguage(tooltipAmbience, language));
        // written starts with the ids that setBaseTooltips sets, and the row loop adds the rest.
        // Any id left over must have an empty control tooltip.
        std::set<int32_t> written = {kParamBypass, kParamInput, kParamOutput, kParamAttenuator, kParamBoost,
                                     kParamGateThreshold, kParamAmbience};
        for (const ControlTooltip& row : controlTooltips) {
            const std::string text(inLanguage(row.texts, language));
            EXPECT_EQ(panel.control(row.id), text) << row.id;
            // A value field gets the row's text only for kTooltipControlAndValue, and a label only
            // for kTooltipControlAndParts. Rows with kTooltipControl leave both empty.
            EXPECT_EQ(panel.value(row.id), row.views == kTooltipControlAndValue ? text : "") << row.id;
            EXPECT_EQ(panel.part(row.id), row.views == kTooltipControlAndParts ? text : "") << row.id;
            written.insert(row.id);
        }
        // No other view got a text (the input source and the overlay set their own).
        for (int32_t id = 0; id < kNumEditorIds; ++id) {
            // kParamUpSampling is skipped because its slot is null and control() would dereference
            // it.
            if (!written.count(id) && id != kParamUpSampling) {
                EXPECT_EQ(panel.control(id), "") << id;
            }
        }
    }
    // With an Up Sampling control, it gets its row.
    auto* upSampling = new CControl(CRect(0, 0, 10, 10));
    // Filling the up-sampling slot after the loop shows that setBaseTooltips writes to it once it
    // exists. English is index 0 of its texts.
    panel.controls[kParamUpSampling] = upSampling;
    setBaseTooltips(kLanguageEnglish, panel.menuView, panel.controls, panel.values);
    EXPECT_EQ(upSampling->getTooltipText(), baseTooltips[kBaseTooltipUpSampling][0]);
    // This control is not in owned, so forget drops the reference that new gave it.
    upSampling->forget();
}

// A panel tooltip shown by the frame, in both languages, against references.
TEST(EditorTooltips, ATooltipRendersInBothLanguages) {
    // Each language gets its own fake run loop and offscreen frame. The tooltip delay is then
    // driven by advance() instead of real time.
    for (int32_t language : {kLanguageEnglish, kLanguageJapanese}) {
        TestHost::FakeRunLoop loop;
        CFrame* frame = new CFrame(CRect(0, 0, 720, 500), nullptr);
        FrameConfig config;
        config.runLoop = &loop;
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen, &config));
        ControlTable controls{};
        ValueDisplayTable values{};
        PartsDisplayTable parts{};
        auto* knob = new CControl(CRect(100, 100, 163, 163));
        frame->addView(knob);
        controls[kParamChMode] = knob;
        setPanelTooltips(language, controls, values, parts);
        frame->enableTooltips(true, 1000);
        // The point (120, 110) lies inside the knob's 100..163 square. Advancing the loop by the
        // full 1000 delay then makes the frame show that knob's tooltip.
        frame->platformOnMouseMoved(CPoint(120, 110), 0);
        loop.advance(1000);
        EXPECT_EQ(frame->shownTooltip(), inLanguage(controlTooltips[0].texts, language));
        // The rendered frame is compared to a separate reference image for each language.
        const VSTGUI::PixelImage s = frame->snapshot();
        TestHost::expectMatchesReference(s, language == kLanguageEnglish ? "tooltip_english.png"
                                                                         : "tooltip_japanese.png");
        frame->close();
    }
}

}  // namespace
