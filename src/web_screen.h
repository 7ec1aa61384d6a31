// The screen as text, for the web page's text alternative (web_screen.cpp).
#pragma once

// Starts hearing what the shell prints into its windows. Called by the
// page's main once, before the first session.
void ListenToTheScreensText();
