// The editor's about box. Hidden, it is a transparent view as large as the
// panel that takes no mouse events. Shown, it lays the about image and the
// about lines over the whole panel in the chosen language, lets no click
// through to the panel, and closes on a left click in the 25 x 25 corner at
// the panel's top right (in panel units, at any zoom).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "editor/vstgui/CView.h"
#include "editor/vstgui/IControlListener.h"

namespace VSTGUI {

class CTextLabel;

// The about lines of a language (0 English, any other value Japanese),
// empty strings where a line stays empty.
constexpr int32_t kNumAboutLines = 8;
std::array<std::string, kNumAboutLines> aboutLines(int32_t language);
// Places a two-piece text on lines[index] alone when `width` (the pieces'
// width together, in pixels) fits the panel, else on lines[index] and
// lines[index + 1].
void joinAboutLines(std::array<std::string, kNumAboutLines>& lines, int32_t index, const std::string& first,
                    const std::string& second, int32_t width);

class CAbout : public CView {
public:
    static constexpr CCoord kCloseCorner = 25;

    // `frame` is the editor's frame, on which the box puts its image and lines.
    CAbout(const CRect& size, IControlListener* listener, CFrame* frame);
    ~CAbout() override;

    // Shows the box in `language`; shown already, it is rebuilt in place (no
    // second set of views).
    void show(int32_t language);
    // Removes the image and the lines; transparent and deaf to the mouse again.
    void hide();
    bool isShown() const { return imageView != nullptr; }
    CView* getImageView() const { return imageView; }
    CTextLabel* getTextView(int32_t line) const;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

private:
    CView* imageView = nullptr;
    IControlListener* listener;
    CFrame* aboutFrame;
    std::array<CTextLabel*, kNumAboutLines> textViews{};
};

}  // namespace VSTGUI
