#pragma once

// The program's texts as a user must see them, written once for the tests
// that expect them: a model of the program's output, not read from its
// source, so that a change to a text there fails here.

#include <string>

inline constexpr char PROMPTS[] = "Enter grade 1: Enter grade 2: Enter grade 3: ";
inline constexpr char REPORT_LINE_START[] = "The average grade is: ";
inline constexpr char PAUSE_TEXT[] = "Press any key to continue . . . ";

// The whole dialogue from a pipe or a file, whose report line shows
// `report` ("84.00 B").
inline std::string expected_dialogue(const std::string& report, const char* line_end = "\n")
{
    return PROMPTS + (REPORT_LINE_START + report) + line_end;
}
