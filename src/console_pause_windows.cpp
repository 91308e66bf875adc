#include "console_pause.h"

#include <cstdlib>

// Windows raises no signal for a write failure, and a console's handles
// block: there is nothing to set up.
void set_up_process() {}

// The command interpreter's own "pause" prints its prompt and waits for a key.
// What it returns does not matter: the program ends the same way regardless.
void hold_console()
{
    static_cast<void>(std::system("pause"));
}
