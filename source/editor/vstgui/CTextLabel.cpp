/*
 * Draws a box, then the text, each switchable by style bits, and can widen the label to its text.
 */
#include "editor/vstgui/CTextLabel.h"

namespace VSTGUI {

CTextLabel::CTextLabel(const CRect& r, UTF8StringPtr t, CBitmap* bg, int32_t s)
    : CControl(r, nullptr, -1, bg), text(t ? t : ""), style(s) {}

void CTextLabel::setText(const UTF8String& t) {
    // An equal text causes no redraw.
    if (t == text) return;
    text = t;
    invalid();
}

void CTextLabel::drawBox(CDrawContext* context) {
    // A background bitmap replaces fill and frame; kNoDrawStyle draws neither.
    if (background) {
        background->draw(context, size);
    } else if (!(style & kNoDrawStyle)) {
        context->fillRect(size, backColor);
        if (!(style & kNoFrame)) context->frameRect(size, frameColor);
    }
}

void CTextLabel::draw(CDrawContext* context) {
    drawBox(context);
    if (!(style & kNoTextStyle)) context->drawString(text, size, font, fontColor, align);
    setDirty(false);
}

bool CTextLabel::sizeToFit() {
    if (text.empty()) return false;
    const CPoint s = CDrawContext::textSize(text, font);
    if (s.x <= 0) return false;
    CRect r = size;
    // Text width rounded up plus 4: 37.2 gives 42.
    r.setWidth(std::ceil(s.x) + 4);
    setViewSize(r);
    return true;
}

}  // namespace VSTGUI
