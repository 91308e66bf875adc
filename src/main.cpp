#include <iostream>

#include "console_pause.h"
#include "grade_dialogue.h"

int main()
{
    // std::cin is tied to std::cout, so each prompt is flushed before the
    // program waits for the grade.
    grade_dialogue(std::cin, std::cout);
    hold_console();
    return 0;
}
