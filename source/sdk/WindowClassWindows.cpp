#include <windows.h>

#include "sdk/WindowClass.h"

namespace Tolmer {

bool registerModuleWindowClass(const WNDCLASSEXW& windowClass) {
    if (RegisterClassExW(&windowClass)) return true;
    if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // Left by an earlier load: replaced, whatever procedure it names.
    if (!UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance)) return false;
    return RegisterClassExW(&windowClass) != 0;
}

}  // namespace Tolmer
