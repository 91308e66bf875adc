#pragma once

// The console around the dialogue, one implementation per platform.

// Makes the process safe from what it was handed: a write failure must not
// end it, and its streams must block.  Called first.
void set_up_process();

// Keeps a console window that was opened for the program on screen until the
// user presses a key.  Returns at once where nobody is there to press one.
void hold_console();
