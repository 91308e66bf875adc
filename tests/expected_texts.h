#pragma once

// The program's texts as a user must see them, written once for the tests
// that expect them: a model of the program's output, not read from its
// source, so that a change to a text there fails here.  Every other place
// that shows them is held to this file: the Python tests, the web tests
// and .ci/run read it (tests/expected_texts.py), and docs.show_the_programs_texts
// runs the documents' sessions against the program and counts each text
// where the documents quote it.

#include <string>

// Each prompt is PROMPT_START, the grade's number, PROMPT_END.
inline constexpr char PROMPT_START[] = "Enter grade ";
inline constexpr char PROMPT_END[] = ": ";
inline constexpr char PROMPTS[] = "Enter grade 1: Enter grade 2: Enter grade 3: ";
inline constexpr char REPORT_LINE_START[] = "The average grade is: ";
inline constexpr char PAUSE_TEXT[] = "Press any key to continue . . . ";

// The prompt for grade `n` (1, 2 or 3).
inline std::string prompt_for(int n)
{
    return PROMPT_START + std::to_string(n) + PROMPT_END;
}

// The report line, without its line end, showing `report` ("84.00 B").
inline std::string report_line(const std::string& report)
{
    return REPORT_LINE_START + report;
}

// The whole dialogue from a pipe or a file, whose report line shows
// `report` ("84.00 B").
inline std::string expected_dialogue(const std::string& report, const char* line_end = "\n")
{
    return PROMPTS + (REPORT_LINE_START + report) + line_end;
}
