// The windows' icon elsewhere: set by the program from its logo.
#include "platform/window_icon.h"

bool program_file_gives_window_icon() { return false; }
