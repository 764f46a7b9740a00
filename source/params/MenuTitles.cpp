// The titles of the editor's right-click menu, in English and Japanese.
#include "params/MenuTitles.h"

namespace Tolmer {

const std::array<std::string_view, kNumMenuEntries> menuTitlesEnglish = {
    "Factory Presets",
    "Language",
    "Shows Tooltips",
    "Zoom",
    "Shows Parts Value",
    "Knob Mode",
    "SRC Phase",
    "Latency Notification",
    "Cyclic Clear Caches (during no input)",
    "Reset",
    "About",
};

const std::array<std::string_view, kNumMenuEntries> menuTitlesJapanese = {
    "ファクトリープリセット",
    "言語",
    "ツールチップを表示",
    "拡大",
    "部品の値を表示",
    "ノブ操作モード",
    "SRCの位相",
    "レイテンシーを通知",
    "定期的なキャッシュ消去 (無入力時)",
    "リセット",
    "このプラグインについて",
};

}  // namespace Tolmer
