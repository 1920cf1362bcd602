// The window's "Segoe UI" on platforms that lack it: a fontconfig alias to a font of close
// metrics (Liberation Sans, else DejaVu Sans Condensed), so labels fit the boxes drawn for them.
// Call once on the UI thread before the first widget asks for the font.
#pragma once

void alias_windows_ui_font();
