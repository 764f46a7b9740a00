// The view layer's controls driven with synthetic mouse and key events on an
// off-screen frame: knob drags in linear, circular and relative circular
// mode and the wheel,
// slider clicks, cancelled drags, the on/off button, text entry, bitmaps that are missing or
// broken, and views that go away while an event is being dispatched.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "editor/vstgui/CBitmap.h"
#include "editor/vstgui/CFrame.h"
#include "editor/vstgui/CKnob.h"
#include "editor/vstgui/COnOffButton.h"
#include "editor/vstgui/CSlider.h"
#include "editor/vstgui/CTextEdit.h"
#include "support/FakeRunLoop.h"
#include "support/PlaceholderBitmaps.h"

using namespace VSTGUI;

namespace {

struct RecordingEditor : VSTGUIEditorInterface {
    int begins = 0;
    int ends = 0;
    int32_t knobMode = CKnob::kLinearMode;
    void beginEdit(int32_t) override { ++begins; }
    void endEdit(int32_t) override { ++ends; }
    int32_t getKnobMode() const override { return knobMode; }
};

struct RecordingListener : IControlListener {
    std::vector<float> values;
    int begins = 0;
    int ends = 0;
    std::function<void(CControl*)> onChange;
    void valueChanged(CControl* c) override {
        values.push_back(c->getValueNormalized());
        if (onChange) onChange(c);
    }
    void controlBeginEdit(CControl*) override { ++begins; }
    void controlEndEdit(CControl*) override { ++ends; }
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CBitmap::setResourceDirectory(bitmaps.directory());
        frame = new CFrame(CRect(0, 0, 300, 200), &editor);
        FrameConfig config;
        config.runLoop = &loop;
        ASSERT_TRUE(frame->open(nullptr, PlatformType::kOffscreen, &config));
    }
    void TearDown() override {
        if (frame) frame->close();
        CBitmap::setResourceDirectory("");
    }

    CKnob* addKnob(float value) {
        auto* bg = new CBitmap("knob_L.png");
        auto* handle = new CBitmap("knob_handle_Br.png");
        auto* knob = new CKnob(CRect(20, 20, 83, 83), &listener, 14, bg, handle);
        bg->forget();
        handle->forget();
        knob->setValueNormalized(value);
        frame->addView(knob);
        return knob;
    }

    CHorizontalSlider* addSlider() {
        auto* bg = new CBitmap("slider_h_S.png");
        auto* handle = new CBitmap("slider_h_handle.png");
        // The handle's left edge runs from 79 to 79 + 55 - 7.
        auto* slider = new CHorizontalSlider(CRect(79, 100, 134, 117), &listener, 37, 79, 127, handle, bg, CPoint(),
                                             CSliderBase::kLeft);
        bg->forget();
        handle->forget();
        slider->setStyle(CSliderBase::kHorizontal);
        frame->addView(slider);
        return slider;
    }

    void click(CPoint p, int32_t buttons = kLButton) {
        frame->platformOnMouseDown(p, buttons);
        frame->platformOnMouseUp(p, buttons);
    }

    TestHost::PlaceholderBitmaps bitmaps;
    TestHost::FakeRunLoop loop;
    RecordingEditor editor;
    RecordingListener listener;
    CFrame* frame = nullptr;
};

TEST_F(ControlsTest, LinearKnobDragOfHundredPixelsMovesHalfTheRange) {
    CKnob* knob = addKnob(0.2f);
    const CPoint c(51, 51);
    frame->platformOnMouseDown(c, kLButton);
    frame->platformOnMouseMoved(CPoint(c.x + 50, c.y), kLButton);
    frame->platformOnMouseMoved(CPoint(c.x + 100, c.y), kLButton);
    EXPECT_NEAR(knob->getValueNormalized(), 0.7f, 1e-5);
    // Up counts like right; both together add.
    frame->platformOnMouseMoved(CPoint(c.x, c.y - 100), kLButton);
    EXPECT_NEAR(knob->getValueNormalized(), 0.7f, 1e-5);
    frame->platformOnMouseMoved(CPoint(c.x + 500, c.y - 500), kLButton);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 1.f);
    frame->platformOnMouseMoved(CPoint(c.x - 500, c.y), kLButton);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.f);
    frame->platformOnMouseUp(CPoint(c.x - 500, c.y), kLButton);
    EXPECT_EQ(listener.begins, 1);
    EXPECT_EQ(listener.ends, 1);
    EXPECT_EQ(editor.begins, 1);
    EXPECT_EQ(editor.ends, 1);
    EXPECT_FLOAT_EQ(listener.values.back(), 0.f);
}

TEST_F(ControlsTest, WheelMovesKnobByATenthPerNotchInBalancedEdits) {
    CKnob* knob = addKnob(0.5f);
    frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, 1.f, 0);
    EXPECT_NEAR(knob->getValueNormalized(), 0.6f, 1e-5);
    frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, -3.f, 0);
    EXPECT_NEAR(knob->getValueNormalized(), 0.3f, 1e-5);
    for (int i = 0; i < 10; ++i) frame->platformOnWheel(CPoint(50, 50), kMouseWheelAxisY, -1.f, 0);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.f);
    EXPECT_EQ(editor.begins, 12);
    EXPECT_EQ(editor.ends, 12);
    // Off the knob the wheel reaches nothing.
    frame->platformOnWheel(CPoint(150, 150), kMouseWheelAxisY, 1.f, 0);
    EXPECT_FLOAT_EQ(knob->getValueNormalized(), 0.f);
}

TEST_F(ControlsTest, CircularKnobFollowsThePointerAngle) {
    editor.knobMode = CKnob::kCircularMode;
    CKnob* knob = addKnob(0.f);
    const CPoint c(51.5, 51.5);
    struct Case {
        CPoint at;
        float value;
    } cases[] = {
        {{c.x, c.y - 20}, 0.5f},              // top
        {{c.x - 20, c.y + 20}, 0.f},          // lower left: the start
        {{c.x + 20, c.y + 20}, 1.f},          // lower right: the end
        {{c.x + 20, c.y}, 5.f / 6.f},         // right: 225 of the 270 degrees
        {{c.x + 1, c.y + 30}, 1.f},           // the gap, nearer the end
    };
    for (const Case& k : cases) {
        click(k.at);
        EXPECT_NEAR(knob->getValueNormalized(), k.value, 0.02) << k.at.x << "," << k.at.y;
    }
    EXPECT_EQ(editor.begins, editor.ends);
}

// Relative circular: the press moves nothing; the knob then turns with the
// pointer's angle, 270 degrees for the whole range (a tenth with Shift),
// through the gap at the bottom too, and back from past an end.
TEST_F(ControlsTest, RelativeCircularKnobTurnsWithThePointerFromThePress) {
    editor.knobMode = CKnob::kRelativCircularMode;
    const CPoint c(51.5, 51.5);
    // Angles in degrees clockwise from the right (y down): -90 is the top.
    struct Case {
        const char* what;
        float start;
        std::vector<double> turns;  // the press, then the turns in 10 degree steps
        int32_t modifiers;
        float value;
    } cases[] = {
        {"top to right", 0.2f, {-90, 0}, 0, 0.2f + 1.f / 3},
        {"right to top, Shift", 0.5f, {0, -90}, kShift, 0.5f - 0.1f / 3},
        {"lower right through the gap to lower left", 0.5f, {45, 135}, 0, 0.5f + 1.f / 3},
        {"past the end and back", 0.9f, {-90, 180, -90}, 0, 0.9f},
        {"past the start", 0.1f, {0, -180}, 0, 0.f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CKnob* knob = addKnob(k.start);
        const auto at = [&](double degrees) {
            const double a = degrees * std::numbers::pi / 180;
            return CPoint(c.x + 20 * std::cos(a), c.y + 20 * std::sin(a));
        };
        const size_t heard = listener.values.size();
        frame->platformOnMouseDown(at(k.turns.front()), kLButton | k.modifiers);
        EXPECT_FLOAT_EQ(knob->getValueNormalized(), k.start);
        EXPECT_EQ(listener.values.size(), heard);
        for (size_t i = 1; i < k.turns.size(); ++i) {
            const double step = k.turns[i] > k.turns[i - 1] ? 10 : -10;
            for (double d = k.turns[i - 1] + step; step > 0 ? d <= k.turns[i] : d >= k.turns[i]; d += step)
                frame->platformOnMouseMoved(at(d), kLButton | k.modifiers);
        }
        frame->platformOnMouseUp(at(k.turns.back()), kLButton | k.modifiers);
        EXPECT_NEAR(knob->getValueNormalized(), k.value, 1e-4);
        frame->removeView(knob);
    }
    EXPECT_EQ(editor.begins, editor.ends);
}

TEST_F(ControlsTest, SliderClickSetsTheValueAndHandleDragMovesIt) {
    CHorizontalSlider* slider = addSlider();
    click(CPoint(79 + 3.5 + 12, 108));
    EXPECT_NEAR(slider->getValueNormalized(), 0.25f, 1e-5);
    click(CPoint(133, 108));
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 1.f);
    // A drag that starts on the handle moves it by the pointer's travel.
    const CRect h = slider->handleRect();
    frame->platformOnMouseDown(CPoint(h.left + 1, 108), kLButton);
    EXPECT_FLOAT_EQ(slider->getValueNormalized(), 1.f);
    frame->platformOnMouseMoved(CPoint(h.left + 1 - 24, 108), kLButton);
    frame->platformOnMouseUp(CPoint(h.left + 1 - 24, 108), kLButton);
    EXPECT_NEAR(slider->getValueNormalized(), 0.5f, 1e-5);
    EXPECT_EQ(editor.begins, 3);
    EXPECT_EQ(editor.ends, 3);
}

// A drag that the frame cancels puts the value it started from back and ends
// its edit; a control that takes no mouse input ignores the wheel. The knob
// and the slider alike.
TEST_F(ControlsTest, CancelledDragRestoresTheStartValueAndADisabledControlIgnoresTheWheel) {
    CKnob* knob = addKnob(0.3f);
    CHorizontalSlider* slider = addSlider();
    slider->setValueNormalized(0.3f);
    struct Case {
        CControl* control;
        CPoint from, to;
    } cases[] = {{knob, {51, 51}, {111, 51}}, {slider, {79 + 3.5 + 12, 108}, {130, 108}}};
    for (const Case& k : cases) {
        const int begins = editor.begins, ends = editor.ends;
        frame->platformOnMouseDown(k.from, kLButton);
        frame->platformOnMouseMoved(k.to, kLButton);
        EXPECT_NE(k.control->getValueNormalized(), 0.3f);
        EXPECT_EQ(k.control->onMouseCancel(), kMouseEventHandled);
        EXPECT_FLOAT_EQ(k.control->getValueNormalized(), 0.3f);
        EXPECT_FLOAT_EQ(listener.values.back(), 0.3f);  // the listener hears the value back
        EXPECT_EQ(editor.begins - begins, 1);
        EXPECT_EQ(editor.ends - ends, 1);
        // Nothing to cancel or end once the drag is over.
        EXPECT_EQ(k.control->onMouseCancel(), kMouseEventNotHandled);
        frame->platformOnMouseUp(k.to, kLButton);
        EXPECT_EQ(editor.ends - ends, 1);

        k.control->setMouseEnabled(false);
        EXPECT_FALSE(k.control->onWheel(k.from, kMouseWheelAxisY, 1.f, 0));
        EXPECT_FLOAT_EQ(k.control->getValueNormalized(), 0.3f);
        k.control->setMouseEnabled(true);
        EXPECT_TRUE(k.control->onWheel(k.from, kMouseWheelAxisY, 1.f, 0));
        EXPECT_NEAR(k.control->getValueNormalized(), 0.4f, 1e-5);
    }
}

TEST_F(ControlsTest, OnOffButtonTogglesOnLeftClickOnly) {
    auto* bg = new CBitmap("buttonInv.png");
    auto* button = new COnOffButton(CRect(178, 42, 207, 57), &listener, 1, bg);
    bg->forget();
    frame->addView(button);
    click(CPoint(185, 50));
    EXPECT_FLOAT_EQ(button->getValue(), 1.f);
    click(CPoint(185, 50), kRButton);
    EXPECT_FLOAT_EQ(button->getValue(), 1.f);
    click(CPoint(185, 50), kLButton | kShift);
    EXPECT_FLOAT_EQ(button->getValue(), 0.f);
    EXPECT_EQ(listener.values, (std::vector<float>{1.f, 0.f}));
    EXPECT_EQ(editor.begins, 2);
    EXPECT_EQ(editor.ends, 2);
}

TEST_F(ControlsTest, TextEntrySelectsReplacesCommitsRefusesAndEscapeRestores) {
    auto* edit = new CTextEdit(CRect(55, 166, 105, 186), &listener, 14, "2.00");
    std::string seen;
    edit->setStringToValueFunction([&](UTF8StringPtr text, float& result, CTextEdit*) {
        seen = text;
        if (std::string(text) == "bad") return false;
        result = std::strtof(text, nullptr) * 0.1f;
        return true;
    });
    frame->addView(edit);
    auto type = [&](const char* s, uint8_t modifier = 0) {
        for (; *s; ++s) {
            VstKeyCode k;
            k.character = *s;
            k.modifier = modifier;
            EXPECT_TRUE(frame->platformOnKeyDown(k));
        }
    };
    auto key = [&](uint8_t virt, uint8_t modifier = 0) {
        VstKeyCode k;
        k.virt = virt;
        k.modifier = modifier;
        return frame->platformOnKeyDown(k);
    };
    auto selection = [&] { return edit->getSelection(); };
    // A click starts the entry with the whole text selected: typing replaces it.
    click(CPoint(80, 176));
    ASSERT_TRUE(edit->isEditing());
    EXPECT_EQ(selection(), std::make_pair(size_t{0}, size_t{4}));
    EXPECT_TRUE(edit->caretShown());
    loop.advance(CTextEdit::kCaretBlinkMs);
    EXPECT_FALSE(edit->caretShown());
    type("5 dB");
    EXPECT_EQ(edit->getEditText(), "5 dB");
    key(VKEY_RETURN);
    EXPECT_FALSE(edit->isEditing());
    EXPECT_EQ(seen, "5 dB");
    EXPECT_EQ(listener.values, (std::vector<float>{0.5f}));
    EXPECT_EQ(editor.begins, 1);
    EXPECT_EQ(editor.ends, 1);

    // In and out again without typing (Return, or a click elsewhere): no edit.
    seen.clear();
    click(CPoint(80, 176));
    key(VKEY_RETURN);
    click(CPoint(80, 176));
    key(VKEY_LEFT);
    key(VKEY_END);
    click(CPoint(250, 20));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(editor.begins, 1);

    // Escape leaves text and value alone.
    click(CPoint(80, 176));
    type("9");
    key(VKEY_ESCAPE);
    EXPECT_EQ(edit->getText(), "5 dB");
    EXPECT_EQ(listener.values.size(), 1u);
    EXPECT_FALSE(key(VKEY_RETURN));  // no focus any more

    // A refused text changes nothing: the field shows its text again.
    click(CPoint(80, 176));
    type("bad");
    key(VKEY_RETURN);
    EXPECT_EQ(seen, "bad");
    EXPECT_EQ(edit->getText(), "5 dB");
    EXPECT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(editor.begins, 1);

    // Caret keys end the selection, Shift extends it, Ctrl+A selects all,
    // Backspace takes the selection; a click elsewhere commits.
    click(CPoint(80, 176));
    key(VKEY_END);
    EXPECT_EQ(selection(), std::make_pair(size_t{4}, size_t{4}));
    key(VKEY_LEFT, MODIFIER_SHIFT);
    key(VKEY_LEFT, MODIFIER_SHIFT);
    EXPECT_EQ(selection(), std::make_pair(size_t{2}, size_t{4}));
    key(VKEY_BACK);
    EXPECT_EQ(edit->getEditText(), "5 ");
    type("a", MODIFIER_CONTROL);
    EXPECT_EQ(selection(), std::make_pair(size_t{0}, size_t{2}));
    EXPECT_EQ(edit->getEditText(), "5 ");  // the shortcut types nothing
    {
        VstKeyCode copy;
        copy.character = 'c';
        copy.modifier = MODIFIER_CONTROL;
        EXPECT_FALSE(frame->platformOnKeyDown(copy));  // not the field's
    }
    type("70");
    click(CPoint(250, 20));
    EXPECT_EQ(seen, "70");
    EXPECT_EQ(listener.values.size(), 2u);
    EXPECT_EQ(frame->getFocusView(), nullptr);
}

TEST_F(ControlsTest, MissingOrBrokenBitmapsAreEmptyAndDrawNothing) {
    for (const char* name : {"missing.png", "broken.png", "../panel.png", ""}) {
        CBitmap bitmap(name);
        EXPECT_FALSE(bitmap.isLoaded()) << name;
        EXPECT_EQ(bitmap.getWidth(), 0) << name;
        EXPECT_EQ(bitmap.getHeight(), 0) << name;
    }
    auto* missing = new CBitmap("missing.png");
    auto* knob = new CKnob(CRect(20, 20, 83, 83), &listener, 14, missing, missing);
    missing->forget();
    frame->addView(knob);
    frame->snapshot();  // draws without the bitmap
    CBitmap doubled("knob_L.png");
    EXPECT_EQ(doubled.getWidth(), 63);
    EXPECT_EQ(doubled.getSurfaceScale(), 2.0);
    CBitmap single("knob_S.png");
    EXPECT_EQ(single.getSurfaceScale(), 1.0);
}

TEST_F(ControlsTest, ViewsRemovedDuringDispatchAreNotTouchedAgain) {
    // A knob that takes itself off the frame on its first value change,
    // in the middle of a drag.
    CKnob* knob = addKnob(0.5f);
    listener.onChange = [&](CControl* c) {
        if (c->getFrame()) frame->removeView(c, true);
    };
    frame->platformOnMouseDown(CPoint(51, 51), kLButton);
    frame->platformOnMouseMoved(CPoint(61, 51), kLButton);
    frame->platformOnMouseMoved(CPoint(71, 51), kLButton);
    frame->platformOnMouseUp(CPoint(71, 51), kLButton);
    EXPECT_EQ(listener.values.size(), 1u);
    EXPECT_EQ(editor.begins, 1);
    EXPECT_EQ(editor.ends, 1);
    EXPECT_EQ(frame->getNbViews(), 0);
    (void)knob;

    // A button whose click closes the whole frame.
    auto* bg = new CBitmap("buttonInv.png");
    auto* button = new COnOffButton(CRect(178, 42, 207, 57), &listener, 1, bg);
    bg->forget();
    frame->addView(button);
    listener.onChange = [&](CControl*) {
        if (frame) {
            CFrame* f = frame;
            frame = nullptr;
            f->close();
        }
    };
    CFrame* f = frame;
    f->platformOnMouseDown(CPoint(185, 50), kLButton);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(editor.begins, editor.ends);
}

}  // namespace
