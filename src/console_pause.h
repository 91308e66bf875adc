#pragma once

// Keeps a console window that was opened for the program on screen until the
// user presses a key.  Returns at once where nobody is there to press one.
void hold_console();
