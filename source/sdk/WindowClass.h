// Registering a window class of the module's own (the report timer's and the
// editor's run loop's message-only windows, the editor's frame and overlay
// windows). A class is registered while its windows live, so that the module
// unloads with none of its classes left in the process; one of the same
// name and module found registered already was left by an earlier load of
// the module (a host that unloaded it with a window alive, say), and its
// window procedure may lie in code since unmapped: it is unregistered and
// registered again with this load's, never used. Windows only: include
// after <windows.h>.
#pragma once

namespace Tolmer {

// Registers the class as described (its hInstance the module's); false when
// it cannot be registered, or a class of that name left registered cannot
// be replaced (windows of it still alive).
bool registerModuleWindowClass(const WNDCLASSEXW& windowClass);

}  // namespace Tolmer
