// The windows' icon: whether the program file gives it already. On Windows the program file
// carries the program's icon and Tk's window class takes it from there
// (packaging/windows/tk8.6-program-icon.patch); elsewhere the program sets it from its logo.
#pragma once

bool program_file_gives_window_icon();
