/*
 * Adapts the plug-in view interface to the frame. It obtains a run loop, opens the frame in the
 * host's parent window, sizes the host's view to the frame, and forwards resizes and key presses.
 * Edit gestures pass on only for tags that name a parameter. attached and removed bracket the life
 * of both the run loop and the frame.
 */
#include "editor/vstgui/VSTGUIEditor.h"

#include <cstring>

namespace Steinberg {
namespace Vst {

namespace {

// The host's virtual key codes (IPlugView::onKeyDown).
enum HostKey : int16 {
    kHostKeyBack = 1,
    kHostKeyTab = 2,
    kHostKeyReturn = 4,
    kHostKeyEscape = 6,
    kHostKeyEnd = 9,
    kHostKeyHome = 10,
    kHostKeyLeft = 11,
    kHostKeyUp = 12,
    kHostKeyRight = 13,
    kHostKeyDown = 14,
    kHostKeyEnter = 19,
    kHostKeyDelete = 22,
};

// Host codes outside the table map to VKEY_NONE, and onKeyDown then uses the character instead.
uint8 virtualKey(int16 keyCode) {
    switch (keyCode) {
        case kHostKeyBack: return VSTGUI::VKEY_BACK;
        case kHostKeyTab: return VSTGUI::VKEY_TAB;
        case kHostKeyReturn: return VSTGUI::VKEY_RETURN;
        case kHostKeyEscape: return VSTGUI::VKEY_ESCAPE;
        case kHostKeyEnd: return VSTGUI::VKEY_END;
        case kHostKeyHome: return VSTGUI::VKEY_HOME;
        case kHostKeyLeft: return VSTGUI::VKEY_LEFT;
        case kHostKeyUp: return VSTGUI::VKEY_UP;
        case kHostKeyRight: return VSTGUI::VKEY_RIGHT;
        case kHostKeyDown: return VSTGUI::VKEY_DOWN;
        case kHostKeyEnter: return VSTGUI::VKEY_ENTER;
        case kHostKeyDelete: return VSTGUI::VKEY_DELETE;
        default: return VSTGUI::VKEY_NONE;
    }
}

}  // namespace

VSTGUIEditor::VSTGUIEditor(EditController* controller, ViewRect* size) : EditorView(controller, size) {
    VSTGUI::getPlatformFactory().prepareHost();
}

VSTGUIEditor::~VSTGUIEditor() { dropRunLoop(); }

bool VSTGUIEditor::takeRunLoop() {
    // The old loop is dropped first, so a second call does not leak the reference held from
    // before.
    dropRunLoop();
    VSTGUI::IRunLoop* loop = nullptr;
    // queryInterface hands back a counted reference. The platform's own loop is used only when the
    // host frame offers none. dropRunLoop releases either one, so both must arrive with a
    // reference the editor owns.
    if (plugFrame && plugFrame->queryInterface(VSTGUI::IRunLoop::iid, reinterpret_cast<void**>(&loop)) == kResultOk)
        runLoop = loop;
    if (!runLoop) runLoop = VSTGUI::getPlatformFactory().createRunLoop();
    return runLoop != nullptr;
}

void VSTGUIEditor::dropRunLoop() {
    if (runLoop) runLoop->release();
    runLoop = nullptr;
}

// A control whose tag names no parameter (the right-click menu's, -1) makes
// no gesture towards the host: hosts look gestures up by id. What such a
// control edits makes its own gestures.
void VSTGUIEditor::beginEdit(int32_t tag) {
    // A tag of -1 becomes the id 4294967295 after the cast. It is passed on only if the controller
    // has a parameter with that id.
    if (controller && controller->getParameterObject(static_cast<ParamID>(tag)))
        controller->beginEdit(static_cast<ParamID>(tag));
}

void VSTGUIEditor::endEdit(int32_t tag) {
    if (controller && controller->getParameterObject(static_cast<ParamID>(tag)))
        controller->endEdit(static_cast<ParamID>(tag));
}

tresult PLUGIN_API VSTGUIEditor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, VSTGUI::getPlatformFactory().hostPlatformType()) == 0 ? kResultTrue
                                                                                           : kResultFalse;
}

tresult PLUGIN_API VSTGUIEditor::attached(void* parent, FIDString type) {
    // This refuses a second attach, a null parent or another platform type. It also fails when no
    // run loop can be had.
    if (isAttached() || !parent || isPlatformTypeSupported(type) != kResultTrue || !takeRunLoop())
        return kResultFalse;
    if (!open(parent, VSTGUI::PlatformType::kDefaultNative)) {
        // The run loop taken above is given back when the frame cannot open.
        dropRunLoop();
        return kResultFalse;
    }
    // The view takes the frame's size, and the host is asked for it.
    if (VSTGUI::CFrame* f = getFrame()) {
        const VSTGUI::CRect& s = f->getViewSize();
        // Example: a 400 by 300 frame gives ViewRect(0, 0, 400, 300); fractional sizes are
        // truncated.
        ViewRect r(0, 0, static_cast<int32>(s.getWidth()), static_cast<int32>(s.getHeight()));
        setRect(r);
        if (plugFrame) plugFrame->resizeView(this, &r);
    }
    return EditorView::attached(parent, type);
}

tresult PLUGIN_API VSTGUIEditor::removed() {
    close();
    dropRunLoop();
    return EditorView::removed();
}

tresult PLUGIN_API VSTGUIEditor::onSize(ViewRect* newSize) {
    // The base class records the size first, and the frame then follows the new width and height.
    const tresult result = EditorView::onSize(newSize);
    if (newSize)
        if (VSTGUI::CFrame* f = getFrame()) f->setWindowSize(newSize->getWidth(), newSize->getHeight());
    return result;
}

tresult PLUGIN_API VSTGUIEditor::onKeyDown(char16 key, int16 keyCode, int16 /*modifiers*/) {
    VSTGUI::CFrame* f = getFrame();
    if (!f) return kResultFalse;
    VSTGUI::VstKeyCode code;
    code.virt = virtualKey(keyCode);
    // Example: the left-arrow code 11 gives VKEY_LEFT and leaves character 0. A letter with key
    // code 0 is sent as its character.
    if (code.virt == VSTGUI::VKEY_NONE) code.character = key;
    // With neither a virtual key nor a character, the key is left to the host. Modifiers are never
    // passed on.
    if (code.virt == VSTGUI::VKEY_NONE && code.character == 0) return kResultFalse;
    return f->platformOnKeyDown(code) ? kResultTrue : kResultFalse;
}

}  // namespace Vst
}  // namespace Steinberg
