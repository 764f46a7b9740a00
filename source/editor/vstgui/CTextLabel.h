// A control that shows a UTF-8 text on a background colour inside a frame
// colour, centred unless told otherwise.
#pragma once

#include <string>

#include "editor/vstgui/CControl.h"

namespace VSTGUI {

class CTextLabel : public CControl {
public:
    enum Style { kNoTextStyle = 1 << 4, kNoDrawStyle = 1 << 5, kNoFrame = 1 << 8 };

    CTextLabel(const CRect& size, UTF8StringPtr text = nullptr, CBitmap* background = nullptr, int32_t style = 0);

    virtual void setText(const UTF8String& text);
    const UTF8String& getText() const { return text; }
    void setFont(CFontRef f) { font = f; invalid(); }
    CFontRef getFont() const { return font; }
    void setFontColor(const CColor& c) { fontColor = c; invalid(); }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& c) { backColor = c; invalid(); }
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& c) { frameColor = c; invalid(); }
    const CColor& getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign a) { align = a; invalid(); }
    void setStyle(int32_t s) { style = s; invalid(); }
    int32_t getStyle() const { return style; }

    void draw(CDrawContext* context) override;
    // The width of the text (left edge kept); false without a text.
    bool sizeToFit() override;

protected:
    void drawBox(CDrawContext* context);

    UTF8String text;
    CFontRef font = kNormalFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign align = kCenterText;
    int32_t style;
};

}  // namespace VSTGUI
