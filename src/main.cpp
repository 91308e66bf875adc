#include <iostream>

#include "console_pause.h"
#include "grade_dialogue.h"

int main()
{
    set_up_process();
    // The streams get buffers of their own instead of going through C stdio
    // one character per call: the grade reader takes a character at a time,
    // and a long grade would otherwise cost ten times as much.  The program
    // uses no C stdio, so nothing can interleave.
    std::ios::sync_with_stdio(false);
    // std::cin is tied to std::cout, so each prompt is flushed before the
    // program waits for the grade.
    grade_dialogue(std::cin, std::cout);
    hold_console();
    return 0;
}
