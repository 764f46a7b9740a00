/*
 * Builds and removes the about box's views on the editor frame. aboutLines fills the eight text
 * lines for a language, with joinAboutLines putting each two-piece disclaimer on a single line
 * when its pixel width fits the panel. show adds the image and one label per non-empty line,
 * stacked without gaps, and hide removes them. A non-null image view marks the box as shown.
 * onMouseDown closes the box on a left click in the top-right corner and then tells the listener
 * with a null control.
 */
#include "editor/CAbout.h"

#include "core/ModuleFactory.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CTabView.h"
#include "editor/vstgui/CTextLabel.h"

namespace VSTGUI {

namespace {

// Panel width in panel units: the limit for joining two pieces, and the fallback width for the
// close test when no frame is found.
constexpr CCoord kPanelWidth = 720;
constexpr CCoord kLineLeft = 20;
// Labels start 70 units below the top and are 20 units apart.
constexpr CCoord kLineTop = 70;
constexpr CCoord kLineHeight = 20;
constexpr CColor kLineColor{255, 255, 255, 255};
// Alpha 0, so the label's background and frame are not drawn.
constexpr CColor kLineBoxColor{255, 255, 255, 0};

// Widths in pixels of the two disclaimers, both pieces together.
constexpr int32_t kLiabilityWidthEnglish = 375;
constexpr int32_t kLiabilityWidthJapanese = 520;
constexpr int32_t kAnalyticsWidthEnglish = 375;
constexpr int32_t kAnalyticsWidthJapanese = 345;

// The about image as a bitmap view on `parent` at its origin.
CView* addImageView(CViewContainer* parent) {
    // forget drops the reference this function got from new; the bitmap then lives on only through
    // any reference the view holds.
    auto* bitmap = new CBitmap(CResourceDescription("about.png"));
    const CRect r(0, 0, bitmap->getWidth(), bitmap->getHeight());
    auto* view = new CTabView(r, bitmap);
    bitmap->forget();
    parent->addView(view);
    return view;
}

}  // namespace

void joinAboutLines(std::array<std::string, kNumAboutLines>& lines, int32_t index, const std::string& first,
                    const std::string& second, int32_t width) {
    // Both index and index + 1 must be valid, so index runs from 0 to 6 with eight lines.
    if (index < 0 || index + 1 >= kNumAboutLines) return;
    const auto i = static_cast<size_t>(index);
    // A width equal to the panel still fits. The second line is cleared so that show skips it.
    if (width <= static_cast<int32_t>(kPanelWidth)) {
        lines[i] = first + second;
        lines[i + 1].clear();
    } else {
        lines[i] = first;
        lines[i + 1] = second;
    }
}

std::array<std::string, kNumAboutLines> aboutLines(int32_t language) {
    // Only 0 selects English; every other value gives the Japanese text.
    const bool english = language == 0;
    std::array<std::string, kNumAboutLines> lines;
    // The build's word size names the build, as in the class names.
    lines[0] = std::string("version: ") + Tolmer::kClassVersion + ",  " + std::to_string(sizeof(void*) * 8) + " bit";
    lines[1] = std::string("Copyright (c) 2026 ") + Tolmer::kVendorName + ". All rights reserved.";
    lines[2] = "VST is a trademark of Steinberg Media Technologies GmbH.";
    lines[3] = std::string("\"Omvira RealFFT\"") + (english ? " is used to perfome FFT." : " を FFT の演算で使用しています。");
    if (english) {
        joinAboutLines(lines, 4, "We are not liable for any damages resulting from the use ", "of this software.",
                       kLiabilityWidthEnglish);
        joinAboutLines(lines, 6, "The analytics results of this software must not be used ", "for commercial purposes.",
                       kAnalyticsWidthEnglish);
    } else {
        joinAboutLines(lines, 4, "本件ソフトウェアを利用した事によるいかなる損害について、", "Omvira は一切責任を負いません。",
                       kLiabilityWidthJapanese);
        joinAboutLines(lines, 6, "本件ソフトウェアを分析して得られた結果の商用利用は", "禁止します。", kAnalyticsWidthJapanese);
    }
    return lines;
}

CAbout::CAbout(const CRect& r, IControlListener* l, CFrame* f) : CView(r), listener(l), aboutFrame(f) {
    setTransparency(true);
    setMouseEnabled(false);
}

CAbout::~CAbout() = default;

CTextLabel* CAbout::getTextView(int32_t line) const {
    return line >= 0 && line < kNumAboutLines ? textViews[static_cast<size_t>(line)] : nullptr;
}

void CAbout::show(int32_t language) {
    // Without a frame there is nothing to put the views on, so nothing is shown.
    if (!aboutFrame) return;
    // Shown already: the old views go before the new ones come.
    if (isShown()) hide();
    imageView = addImageView(aboutFrame);
    const auto lines = aboutLines(language);
    // Each label spans from kLineLeft to the frame width minus kLineLeft before sizeToFit trims
    // it.
    const CCoord width = aboutFrame->getViewSize().getWidth();
    int32_t n = 0;
    for (int32_t i = 0; i < kNumAboutLines; ++i) {
        const std::string& line = lines[static_cast<size_t>(i)];
        if (line.empty()) continue;
        const CCoord top = kLineTop + kLineHeight * n++;
        auto* label = new CTextLabel(CRect(kLineLeft, top, width - kLineLeft, top + kLineHeight), line.c_str());
        label->setFont(kNormalFont);
        label->setFontColor(kLineColor);
        label->setBackColor(kLineBoxColor);
        label->setFrameColor(kLineBoxColor);
        aboutFrame->addView(label);
        textViews[static_cast<size_t>(i)] = label;
        // Sized after it is added, so the label shrinks to its text.
        label->sizeToFit();
    }
    // Now opaque and taking clicks, so no click reaches the panel underneath.
    setTransparency(false);
    setMouseEnabled(true);
}

void CAbout::hide() {
    if (imageView && aboutFrame) aboutFrame->removeView(imageView, true);
    imageView = nullptr;
    for (CTextLabel*& label : textViews) {
        if (label && aboutFrame) aboutFrame->removeView(label, true);
        label = nullptr;
    }
    setTransparency(true);
    setMouseEnabled(false);
}

CMouseEventResult CAbout::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!imageView) return kMouseEventNotImplemented;
    if (buttons.getButtonState() != kLButton) return kMouseEventNotImplemented;
    const CFrame* f = getFrame() ? getFrame() : aboutFrame;
    // Dividing by the zoom gives panel units. For example, a frame 1440 wide at zoom 2 gives 720,
    // so clicks with x at least 695 and y at most 25 close the box.
    const CCoord panelWidth = f ? f->getViewSize().getWidth() / f->getZoom() : kPanelWidth;
    // Clicks outside the corner are still reported as handled, so they stop here.
    if (where.x < panelWidth - kCloseCorner || where.y > kCloseCorner)
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    hide();
    // The listener gets a null control as its signal that the box closed.
    if (listener) listener->valueChanged(nullptr);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
