// The status overlay that covers the panel while the host runs at a sample
// rate the processor does not support.
#include "core/ProcessorWords.h"
#include "editor/CAbout.h"
#include "editor/GUIEditor.h"
#include "editor/TextTables.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTextLabel.h"

namespace Steinberg {
namespace Vst {

using namespace VSTGUI;
using namespace Tolmer;

const Tolmer::TextPair invalidSampleRateMessage = {"Detected invalid sampling rate.\n",
                                                   "無効なサンプリングレートです。\n"};

CView* createInvalidOverlayView(const CResourceDescription& bitmap, const Tolmer::StatusWord* status, CView*& label,
                                int32 language, CViewContainer* container, CView* below) {
    label = nullptr;
    // Read once: a set-up on another thread may change it meanwhile.
    const int32 word = status ? status->load() : 0;
    if (!container || !status || (word & kStatusSampleRateOk)) return nullptr;
    CView* image = createBitmapView(bitmap, nullptr, CPoint(0, 0));
    auto* code = new CTextLabel(CRect(0, 0, 30, 16), (word & kStatusSampleRateOk) ? "1" : "0", nullptr, 0);
    code->setFont(kNormalFont);
    code->setFontColor(CColor{255, 255, 255, 255});
    code->setBackColor(CColor{255, 255, 255, 0});
    code->setFrameColor(CColor{255, 255, 255, 0});
    image->setTooltipText(inLanguage(invalidSampleRateMessage, language).data());
    image->setTransparency(false);
    // Above every view present, below the about box when it is there.
    if (below && container->isChild(below)) {
        container->addView(image, below);
        container->addView(code, below);
    } else {
        container->addView(image);
        container->addView(code);
    }
    label = code;
    return image;
}

CView* GUIEditor::createInvalidOverlay() {
    CView* label = nullptr;
    CView* image = createInvalidOverlayView("invalid.png", currentStatus(), label, languageIndex(), frame, about);
    overlayLabel = label;
    return image;
}

}  // namespace Vst
}  // namespace Steinberg
