// The windows' icon on Windows: the program file's icon resource (Tk's window class takes the
// first one, as the shell shows it).
#include "platform/window_icon.h"

#include <windows.h>

namespace {

BOOL CALLBACK found_one(HMODULE, LPCWSTR, LPWSTR, LONG_PTR found) {
    *reinterpret_cast<bool*>(found) = true;
    return FALSE;
}

}  // namespace

bool program_file_gives_window_icon() {
    static const bool has = [] {
        bool found = false;
        EnumResourceNamesW(GetModuleHandleW(nullptr), reinterpret_cast<LPCWSTR>(RT_GROUP_ICON), found_one, reinterpret_cast<LONG_PTR>(&found));
        return found;
    }();
    return has;
}
