#include "console_pause.h"

#include <cstdlib>

// The command interpreter's own "pause" prints its prompt and waits for a key.
// What it returns does not matter: the program ends the same way regardless.
void hold_console()
{
    static_cast<void>(std::system("pause"));
}
