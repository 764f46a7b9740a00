// A text label that the user edits: a click takes the keyboard focus with
// the whole text selected (so that typing replaces it) and a blinking caret;
// Return commits (the string-to-value function turns the text into the
// value, which goes to the listener), Escape restores the text; losing the
// focus commits. Only an edited text commits, and a text the function
// refuses changes nothing: the field shows its value's text again.
#pragma once

#include <functional>
#include <utility>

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
    // The selected bytes of the edit text, [first, second).
    std::pair<size_t, size_t> getSelection() const;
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
    // Removes the selected text; false when nothing was selected.
    bool eraseSelection();

    StringToValueFunction stringToValue;
    bool editing = false;
    bool cancelled = false;
    bool caretVisible = false;
    UTF8String editText;
    size_t caret = 0;   // byte offset in editText
    size_t anchor = 0;  // the selection's other end (== caret: none)
    bool edited = false;
    RunLoopTimer* caretTimer = nullptr;
};

}  // namespace VSTGUI
