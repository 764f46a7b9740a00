// The tooltip texts of the panel and the right-click menu view.
#include "editor/TooltipTables.h"

#include "params/ParameterDefinitions.h"

namespace Tolmer {

// These two pairs feed only menuViewTooltip.
const TextPair rightClickLabels = {"Right-click", "右クリック"};
const TextPair openMenuTexts = {"Opens the menu", "メニューの表示"};

// Joins the label and the text with ": ", so English gives "Right-click: Opens the menu". Any
// language but Japanese reads English.
std::string menuViewTooltip(int32_t language) {
    std::string text(inLanguage(rightClickLabels, language));
    text += ": ";
    text += inLanguage(openMenuTexts, language);
    return text;
}

// Two {English, Japanese} pairs: the oversampling text and the master-output text.
const std::array<TextPair, 2> baseTooltips = {{
    {"Oversamples up to selected rate.\n"
     "Disabled if the rate is lower equal than the host sampling rate.\n"
     "Selects a high enough rate to prevent aliasing artifacts.\n"
     "Setting this to 'OFF' at 44.1/48 kHz may affect high-frequency accuracy.",
     "選択した周波数までオーバーサンプリングします。\n"
     "ホストのサンプリング周波数以下の周波数を選んだ場合は無効になります。\n"
     "ピッチのおかしな音 (エイリアス) が聞こえないように十分高い周波数を選択してください。\n"
     "ホストのサンプリング周波数が 44100 Hz / 48000 Hz の場合に \"OFF\" を選択すると高域の周波数特性に誤差が生じます。"},
    {"Adjusts the master output level.", "出力レベルを調節します (マスターボリューム)。"},
}};

// Appended by string-literal concatenation, so "Adjusts the value of R13." TOLMER_TONESTACK_EN
// becomes one literal whose second sentence starts on a new line. The four macros are undefined
// right after the table, so they reach no later code in this file.
#define TOLMER_TONESTACK_EN "\nThis affects the frequency characteristics of the tone stack."
#define TOLMER_TONESTACK_JA "\nトーン回路の周波数特性に影響します。"
// The backslash continues the macro onto the next line. Like the others, its text begins with
// "\n".
#define TOLMER_CHANNEL_EN \
    "\nThis affects each channel's frequency characteristics and the bias of the subsequent preamp stage."
#define TOLMER_CHANNEL_JA "\n各 Ch. の周波数特性や後段の真空管のバイアスにも影響します。"

namespace {

// Each row gives a parameter, the views that show its text and its {English, Japanese} pair.
// kTooltipControl covers the control alone, kTooltipControlAndValue adds its value field, and
// kTooltipControlAndParts adds its parts label. The two menus here, Ch.Mode and Presence Type,
// take the control alone, and every trim takes its parts label. Bypass, Boost, Gate Threshold and
// Ambience are not among the rows; they have pairs of their own in TextTables.
const ControlTooltip controlTooltipRows[] = {
    {kParamChMode, kTooltipControl,
     {"Selects the input Ch.\n"
      "- Ch.1 High/Low: Connected to Ch.1 High/Low\n"
      "- Ch.2 High/Low: Connected to Ch.2 High/Low\n"
      "- Jump: Jumpered from Ch.1 to Ch.2\n"
      "- Parallel: Parallel connected to Ch.1 and Ch.2\n"
      "- Cascade: Cascaded from Ch.2 to Ch.1 inside\n"
      "- Ch.High/Low: Connected to High/Low of 2203/2204 model",
      "入力チャンネルを選択します。\n"
      "- Ch.1 High/Low: Ch.1 High/Low へ接続\n"
      "- Ch.2 High/Low: Ch.2 High/Low へ接続\n"
      "- Jump: Ch.1 から Ch.2 へジャンパー接続\n"
      "- Parallel: Ch.1 と Ch.2 へパラレル接続\n"
      "- Cascade: Ch.2 から Ch.1 へ内部でカスケード接続\n"
      "- Ch.High/Low: 2203/2204 モデルの High/Low へ接続"}},
    {kParamPresence, kTooltipControlAndValue,
     {"Adjusts high-frequency emphasis by applying a low-cut to the negative feedback loop.",
      "負帰還にローカットをかけて高域の強調を調節します。"}},
    {kParamBass, kTooltipControlAndValue, {"Adjusts the low-end response.", "低域の音質を調節します。"}},
    {kParamMiddle, kTooltipControlAndValue, {"Adjusts the midrange response.", "中域の音質を調節します。"}},
    {kParamTreble, kTooltipControlAndValue, {"Adjusts the high-end response.", "高域の音質を調節します。"}},
    {kParamLoudness1, kTooltipControlAndValue,
     {"Adjusts the volume for Ch.1/Ch.High/Ch.Low." TOLMER_CHANNEL_EN,
      "Ch.1/Ch.High/Ch.Low の音量を調節します。" TOLMER_CHANNEL_JA}},
    {kParamLoudness2, kTooltipControlAndValue,
     {"Adjusts the volume for Ch.2." TOLMER_CHANNEL_EN, "Ch.2 の音量を調節します。" TOLMER_CHANNEL_JA}},
    {kParamMaster, kTooltipControlAndValue,
     {"Adjusts the volume after the tone stack. \nEquivalent to the MASTER VOLUME on 2203/2204 models.",
      "トーン回路の後段の音量を調節します。\n2203/2204 モデルの MASTER VOLUME に相当します。"}},
    {kParamPpiVolume, kTooltipControlAndValue,
     {"Adjusts the volume for post phase inverter.", "位相反転回路の後段の音量を調節します。"}},
    {kParamLow, kTooltipControlAndValue,
     {"Adjusts low-frequency reflections from the floor and the back of the cabinet.",
      "床面やキャビネット背面からの反射による低域の増減を調節します。"}},
    {kParamHigh, kTooltipControlAndValue,
     {"Adjusts high-frequency response based on the speaker angle.", "スピーカーの角度による高域の増減を調節します。"}},
    {kParamPTubeBias, kTooltipControlAndValue,
     {"Adjusts the bias voltage for power tubes.", "パワー管のバイアス電圧を調節します。"}},
    {kParamPresenceType, kTooltipControl, {"Selects the type of PRESENCE circuit.", "PRESENCE 回路の種類を選択します。"}},
    {kParamDumpingFactor, kTooltipControlAndValue,
     {"Adjusts damping factor.\n- 0: Tube amp (5: 1987X)\n- 9: Solid state amp\n- 10: PA amp",
      "ダンピングファクターを調節します。\n- 0-8: 真空管アンプ (5: 1987X)\n- 9: ソリッドステートアンプ\n- 10: PA アンプ"}},
    {kParamR9, kTooltipControlAndParts,
     {"Adjusts the mix level of Ch.1." TOLMER_CHANNEL_EN, "Ch.1 のミックスレベルを調節します。" TOLMER_CHANNEL_JA}},
    {kParamR10, kTooltipControlAndParts,
     {"Adjusts the mix level of Ch.2." TOLMER_CHANNEL_EN, "Ch.2 のミックスレベルを調節します。" TOLMER_CHANNEL_JA}},
    {kParamR13, kTooltipControlAndParts,
     {"Adjusts the value of R13." TOLMER_TONESTACK_EN, "R13 の定数を調節します。" TOLMER_TONESTACK_JA}},
    {kParamR21, kTooltipControlAndParts,
     {"Adjusts the amount of negative feedback to post-phase inverter stage.",
      "位相反転回路への負帰還の量を調節します。"}},
    {kParamVR5, kTooltipControlAndParts,
     {"Adjusts the maximum resistance of VR5." TOLMER_TONESTACK_EN, "VR5 の最大抵抗値を調節します。" TOLMER_TONESTACK_JA}},
    {kParamVR6, kTooltipControlAndParts,
     {"Adjusts the maximum resistance of VR6." TOLMER_TONESTACK_EN, "VR6 の最大抵抗値を調節します。" TOLMER_TONESTACK_JA}},
    {kParamVR7, kTooltipControlAndParts,
     {"Adjusts the maximum resistance of VR7." TOLMER_TONESTACK_EN, "VR7 の最大抵抗値を調節します。" TOLMER_TONESTACK_JA}},
    {kParamVR8, kTooltipControlAndParts,
     {"Adjusts the maximum resistance of VR8.\nThis affects the frequency characteristics of PRESENCE circuit.",
      "VR8 の最大抵抗値を調節します。\nPRESENCE 回路の周波数特性に影響します。"}},
    {kParamC1, kTooltipControlAndParts,
     {"Adjusts the value of C1.\nThis affects the low-cut cutoff frequency of the Ch.1 input.",
      "C1 の定数を調節します。\nCh.1 の入力のローカット周波数に影響します。"}},
    {kParamC2, kTooltipControlAndParts,
     {"Adjusts the value of C2.\nThis affects the low-cut cutoff frequency of the Ch.2 input.",
      "C2 の定数を調節します。\nCh.2 の入力のローカット周波数に影響します。"}},
    {kParamC3, kTooltipControlAndParts,
     {"Adjusts the value of C3.\nThis affects the high-pass cutoff frequency of the Ch.2 volume circuit.",
      "C3 の定数を調節します。\nCh.2 のボリューム回路ハイパス周波数に影響します。"}},
    {kParamC4, kTooltipControlAndParts,
     {"Adjusts the value of C4.\nThis affects the high-pass cutoff frequency of the Ch.1 volume circuit.",
      "C4 の定数を調節します。\nCh.1 のボリューム回路のハイパス周波数に影響します。"}},
    {kParamC5, kTooltipControlAndParts,
     {"Adjusts the value of C5.\nThis affects the frequency characteristics of the high-pass capacitor on each "
      "volume circuit (especially Ch.1).",
      "C5 の定数を調節します。\n各 Ch. (特に Ch.1) のボリューム回路のハイパスコンデンサの周波数特性に影響します。"}},
    {kParamC6, kTooltipControlAndParts,
     {"Adjusts the value of C6.\nThis affects the frequency characteristics of each volume circuit (especially Ch.1).",
      "C6 の定数を調節します。\n各 Ch. (特に Ch.1) の周波数特性に影響します。"}},
    {kParamC7, kTooltipControlAndParts,
     {"Adjusts the value of C7.\nThis affects the low-cut frequency before the tone stack.",
      "C7 の定数を調節します。\nトーン回路前段のローカット周波数に影響します。"}},
    {kParamC8, kTooltipControlAndParts,
     {"Adjusts the value of C8." TOLMER_TONESTACK_EN, "C8 の定数を調節します。" TOLMER_TONESTACK_JA}},
    {kParamC9, kTooltipControlAndParts,
     {"Adjusts the value of C9." TOLMER_TONESTACK_EN, "C9 の定数を調節します。" TOLMER_TONESTACK_JA}},
    {kParamC10, kTooltipControlAndParts,
     {"Adjusts the value of C10." TOLMER_TONESTACK_EN, "C10 の定数を調節します。" TOLMER_TONESTACK_JA}},
    {kParamC12, kTooltipControlAndParts,
     {"Adjusts the value of C12.\nThis affects the frequency characteristics of the PRESENCE circuit (negative "
      "feedback).",
      "C12 の定数を調節します。\nPRESENCE 回路 (負帰還) の周波数特性に影響します。"}},
};

}  // namespace

// The span covers all 33 rows, so anything reading it takes its length from the table.
const std::span<const ControlTooltip> controlTooltips = controlTooltipRows;

#undef TOLMER_TONESTACK_EN
#undef TOLMER_TONESTACK_JA
#undef TOLMER_CHANNEL_EN
#undef TOLMER_CHANNEL_JA

// One line serves both languages, so the same text ends each description.
const std::string_view attenuatorModelLine = "\n- 100%-1%: DM-X";

// The description pair is built once, on the first call. The result is the chosen description with
// attenuatorModelLine added after it on a new line; any language but Japanese reads English.
std::string attenuatorTooltip(int32_t language) {
    static const TextPair descriptions = {
        "Simulates the frequency response of an attenuator (output level is not attenuated).\n- Bypass: No attenuator",
        "アッテネータの周波数特性をシミュレーションします (出力レベルは減衰しません）。\n- Bypass: アッテネータ無し"};
    std::string text(inLanguage(descriptions, language));
    text += attenuatorModelLine;
    return text;
}

// A single text rather than a pair, because it reads the same in both languages.
const std::string_view kInputLevelReference = "+12dBu = 0dBFS";

// Puts `level` between two halves, so the level can sit where each language needs it. With
// kInputLevelReference the English text reads "Adjusts input level. This plug-in is designed as
// +12dBu = 0dBFS.", while the Japanese first half ends in a line break and the level comes before
// the closing verb phrase.
std::string makeInputLevelTooltip(int32_t language, std::string_view level) {
    static const std::array<TextPair, 2> parts = {{
        {"Adjusts input level. This plug-in is designed as ", "入力レベルを調節します。\nこのプラグインは "},
        {".", "で設計されています。"},
    }};
    // Entry 0 of parts is the text before the level and entry 1 the text after it.
    std::string text(inLanguage(parts[0], language));
    text += level;
    text += inLanguage(parts[1], language);
    return text;
}

}  // namespace Tolmer
