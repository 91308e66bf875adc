#pragma once

#include <iosfwd>

// Asks for three grades on `out`, reads them from `in`, and writes one
// report line with their average and its letter grade.
void grade_dialogue(std::istream& in, std::ostream& out);
