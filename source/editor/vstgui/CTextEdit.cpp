/*
 * Edits a copy of the label's text as UTF-8 bytes, with a caret and an anchor whose ordered pair
 * is the selection. A click only asks the frame for the focus; takeFocus then starts editing with
 * the whole copy selected and the blink timer running, and onKeyDown refuses every key while not
 * editing. Return, Enter and Escape hand the focus back to the frame, and looseFocus commits
 * through the string-to-value function only when the text was edited and not cancelled. Removal
 * from the parent ends editing without a commit.
 */
#include "editor/vstgui/CTextEdit.h"

#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/Utf8.h"

namespace VSTGUI {

namespace {

// Horizontal gap between the box and the text while editing; the selection and caret are measured
// from the same inner rectangle.
constexpr CCoord kTextInset = 3;

// Byte offset of the character before / after `at`.
size_t previousChar(const std::string& s, size_t at) {
    if (at == 0) return 0;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) to the lead byte; in "aé" (bytes 61 C3
    // A9), from 3 it lands on 1.
    --at;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
}

size_t nextChar(const std::string& s, size_t at) {
    // At or past the end it returns the size, so Right at the end leaves the caret where it is.
    if (at >= s.size()) return s.size();
    // Skips the continuation bytes after the lead byte; from 1 in the same "aé" it returns 3.
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    return at;
}

}  // namespace

// The label's constructor gives no listener and tag -1, so both are set here.
CTextEdit::CTextEdit(const CRect& r, IControlListener* l, int32_t t, UTF8StringPtr txt, CBitmap* bg, int32_t s)
    : CTextLabel(r, txt, bg, s) {
    listener = l;
    tag = t;
}

// The blink timer exists only if editing ever began, since takeFocus makes it.
CTextEdit::~CTextEdit() {
    if (caretTimer) caretTimer->destroy();
}

// Only the label's text changes; an edit in progress keeps its own copy in editText.
void CTextEdit::setText(const UTF8String& t) { CTextLabel::setText(t); }

// Outside editing it is a plain label; while editing it draws the box, the selection shade, the
// edit text left-aligned and the caret, in that order.
void CTextEdit::draw(CDrawContext* context) {
    if (!editing) {
        CTextLabel::draw(context);
        return;
    }
    drawBox(context);
    const CRect inner = CRect(size).inset(kTextInset, 0);
    const auto [first, last] = getSelection();
    if (first != last) {
        // The selection in the text's colour at a third of its strength.
        const CCoord x0 = inner.left + CDrawContext::textSize(editText.substr(0, first), font).x;
        // Each selection edge is the width of the text before it, so the offsets must fall on
        // character boundaries, which previousChar and nextChar keep.
        const CCoord x1 = inner.left + CDrawContext::textSize(editText.substr(0, last), font).x;
        CColor shade = fontColor;
        // Integer division: alpha 255 becomes 85, 100 becomes 33.
        shade.alpha = static_cast<uint8_t>(fontColor.alpha / 3);
        context->fillRect(CRect(x0, size.top + 2, x1, size.bottom - 2), shade);
    }
    context->drawString(editText, inner, font, fontColor, kLeftText);
    if (caretVisible) {
        const CCoord x = inner.left + CDrawContext::textSize(editText.substr(0, caret), font).x;
        // The caret sits half a pixel into its column and is inset 3 from top and bottom, one more
        // than the selection's 2.
        context->drawLine(CPoint(x + 0.5, size.top + 3), CPoint(x + 0.5, size.bottom - 3), fontColor, 1);
    }
    setDirty(false);
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons) {
    // Only a button state equal to kLButton takes the focus; the answer asks for no moves or
    // mouse-up, so the container records no mouse-down view for the field.
    if (buttons.getButtonState() != kLButton) return kMouseEventNotHandled;
    if (CFrame* f = getFrame()) {
        if (f->getFocusView() != this) f->setFocusView(this);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// Guarded by editing, so a second call keeps the edit in progress.
void CTextEdit::takeFocus() {
    if (editing) return;
    editing = true;
    cancelled = false;
    edited = false;
    // A copy is edited; text changes only on commit, so Escape has nothing to restore.
    editText = text;
    anchor = 0;
    // Anchor 0 and caret at the end select everything, so the first typed character replaces the
    // text.
    caret = editText.size();
    caretVisible = true;
    // Made once and reused; each tick flips the caret and redraws.
    if (!caretTimer)
        caretTimer = new RunLoopTimer(
            [this] {
                caretVisible = !caretVisible;
                invalid();
            },
            kCaretBlinkMs);
    // Without a frame the timer does not start and the caret stays shown.
    if (CFrame* f = getFrame()) caretTimer->start(f->getRunLoop());
    invalid();
}

// Shared by looseFocus and removed; editText is left as it was.
void CTextEdit::stopEditing() {
    editing = false;
    caretVisible = false;
    if (caretTimer) caretTimer->stop();
    invalid();
}

std::pair<size_t, size_t> CTextEdit::getSelection() const {
    return anchor < caret ? std::make_pair(anchor, caret) : std::make_pair(caret, anchor);
}

bool CTextEdit::eraseSelection() {
    const auto [first, last] = getSelection();
    if (first == last) return false;
    // The ordered pair gives start and length; both ends then collapse to the start.
    editText.erase(first, last - first);
    caret = anchor = first;
    return true;
}

void CTextEdit::looseFocus() {
    if (!editing) return;
    // Backspace, Delete and typing set edited even when nothing changed; caret moves and selecting
    // alone never commit.
    const bool commit = !cancelled && edited;
    stopEditing();
    float result = 0.f;
    // No commit, no function or a refused text leaves the label's text untouched, so the field
    // shows its old text again.
    if (!commit || !stringToValue || !stringToValue(editText.c_str(), result, this)) return;
    // The typed text stays until the listener writes the value's own text.
    CTextLabel::setText(editText);
    // A reference is held across the listener calls so the field stays alive while they run.
    remember();
    // beginEdit, setValue, valueChanged and endEdit in this order give the listener the commit as
    // one edit gesture.
    beginEdit();
    setValue(result);
    valueChanged();
    endEdit();
    forget();
}

bool CTextEdit::removed(CViewContainer* parentView) {
    // A field taken away while it edits drops the entry.
    if (editing) {
        // editing is cleared by stopEditing, so a looseFocus after removal returns at once.
        cancelled = true;
        stopEditing();
    }
    return CTextLabel::removed(parentView);
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
    // Returns -1 for keys left to others and 1 for keys taken; every taken key shows the caret
    // again and redraws.
    if (!editing) return -1;
    const bool extend = (key.modifier & MODIFIER_SHIFT) != 0;
    // Moves the caret, and the selection's end with Shift.
    auto moveTo = [&](size_t at) {
        caret = at;
        if (!extend) anchor = caret;
    };
    switch (key.virt) {
        case VKEY_RETURN:
        case VKEY_ENTER:
            // The focus goes back without cancelled being set, so looseFocus may commit.
            if (CFrame* f = getFrame()) f->setFocusView(nullptr);
            return 1;
        case VKEY_ESCAPE:
            // Set before the focus goes, so looseFocus does not commit.
            cancelled = true;
            if (CFrame* f = getFrame()) f->setFocusView(nullptr);
            return 1;
        case VKEY_BACK:
            // A selection is deleted first; else the character before the caret, so caret 3 in
            // "aé" removes bytes 1 and 2.
            if (!eraseSelection() && caret > 0) {
                const size_t from = previousChar(editText, caret);
                editText.erase(from, caret - from);
                caret = anchor = from;
            }
            edited = true;
            break;
        case VKEY_DELETE:
            // Removes the selection, else the character after the caret; at the end nothing goes.
            if (!eraseSelection() && caret < editText.size()) editText.erase(caret, nextChar(editText, caret) - caret);
            edited = true;
            break;
        // Left and Right step one whole character; without Shift the selection collapses onto the
        // caret.
        case VKEY_LEFT: moveTo(previousChar(editText, caret)); break;
        case VKEY_RIGHT: moveTo(nextChar(editText, caret)); break;
        case VKEY_HOME: moveTo(0); break;
        case VKEY_END: moveTo(editText.size()); break;
        case VKEY_NONE:
            // Control characters such as Tab (0x09) and DEL are left to others.
            if (key.character < 0x20 || key.character == 0x7f) return -1;
            if (key.modifier & MODIFIER_CONTROL) {
                // Ctrl+A selects the whole text; other shortcuts are not the field's.
                if (key.character != 'a' && key.character != 'A') return -1;
                anchor = 0;
                caret = editText.size();
                break;
            }
            // Typing replaces the selection; once the text is 256 bytes or more, it still erases
            // the selection but inserts nothing.
            eraseSelection();
            edited = true;
            if (editText.size() >= 256) break;
            {
                std::string bytes;
                // The code point becomes its UTF-8 bytes; the caret moves past them and the
                // selection collapses.
                appendUtf8(bytes, static_cast<char32_t>(key.character));
                editText.insert(caret, bytes);
                caret += bytes.size();
                anchor = caret;
            }
            break;
        default:
            return -1;
    }
    caretVisible = true;
    invalid();
    return 1;
}

}  // namespace VSTGUI
