// A text label that the user edits: a click takes the keyboard focus and
// shows a blinking caret; Return commits (the string-to-value function turns
// the text into the value, which goes to the listener), Escape restores the
// text; losing the focus commits.
#pragma once

#include <functional>

#include "editor/vstgui/CTextLabel.h"
#include "editor/vstgui/RunLoopTimer.h"

namespace VSTGUI {

class CTextEdit : public CTextLabel {
public:
    using StringToValueFunction = std::function<bool(UTF8StringPtr text, float& result, CTextEdit* textEdit)>;
    static constexpr uint32_t kCaretBlinkMs = 500;

    CTextEdit(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr text = nullptr,
              CBitmap* background = nullptr, int32_t style = 0);
    ~CTextEdit() override;

    void setStringToValueFunction(StringToValueFunction f) { stringToValue = std::move(f); }
    bool isEditing() const { return editing; }
    const UTF8String& getEditText() const { return editText; }
    bool caretShown() const { return editing && caretVisible; }

    void setText(const UTF8String& text) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    void takeFocus() override;
    void looseFocus() override;
    bool wantsFocus() const override { return true; }
    bool removed(CViewContainer* parentView) override;

private:
    void stopEditing();

    StringToValueFunction stringToValue;
    bool editing = false;
    bool cancelled = false;
    bool caretVisible = false;
    UTF8String editText;
    size_t caret = 0;  // byte offset in editText
    RunLoopTimer* caretTimer = nullptr;
};

}  // namespace VSTGUI
