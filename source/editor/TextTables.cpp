// The editor's fixed two-language texts: menu item labels and tooltips.
#include "editor/TextTables.h"

namespace Tolmer {

// Item labels of the right-click menu.
const TextPair menuLanguageNames = {"English", "日本語"};
// Indexed by the switch's plain value (Off at 0, On at 1), not by language, and the same two
// labels show in both languages.
const TextPair menuSwitchNames = {"Off", "On"};
// Entry k is plain value k of the submenu, and these labels are used only when the language is
// Japanese.
const TextPair knobModeNamesJapanese = {"Linear: 垂直", "Circular: 円形"};
const TextPair srcPhaseNamesJapanese = {"Minimum Phase: 最小位相", "Linear Phase: 線形位相"};

// Tooltips.
const TextPair tooltipBypass = {
    "Turns signal processing on/off.",
    "信号処理をオン／オフします。"};
const TextPair tooltipInputSource = {
    "Selects input source.\n"
    "- Left: Left channel input\n"
    "- Right: Right channel input\n"
    "- Ave L+R: Average of Left/Right\n"
    "- Sum L+R: Sum of Left/Right",
    "インプットソースを選択します。\n"
    "- Left: 左チャンネルの入力\n"
    "- Right: 右チャンネルの入力\n"
    "- Ave L+R: Left/Right の平均\n"
    "- Sum L+R: Left/Right の合計"};
// Takes the place of tooltipInputSource when the input bus is mono.
const TextPair tooltipInputSourceMono = {
    "Selects input source (Stereo tracks only).",
    "インプットソースを選択します (ステレオトラックのみ)。"};
const TextPair tooltipBoost = {
    "Adjusts input boost level.",
    "入力ゲインのブースト量を調節します。"};
// The "\n" splits the text into two tooltip lines.
const TextPair tooltipGateThreshold = {
    "Adjusts the threshold of noise gate.\n"
    "Adjusts for a natural-sounding decay.",
    "ノイズゲートのしきい値を調節します。\n"
    "出力の減衰が自然に聞こえるように調節してください。"};
const TextPair tooltipAmbience = {
    "Adjusts room ambience level.",
    "部屋鳴りの音量を調節します。"};

}  // namespace Tolmer
