// Our own "vista" ttk theme for platforms that lack the Windows one: a light theme built on
// "clam" with the Windows 10 palette, so the window looks the same everywhere. UI thread only.
#pragma once

namespace tk { class Interp; }

// Creates the theme "vista" when the platform has none; does nothing otherwise.
void ensure_vista_theme(tk::Interp& ip);
