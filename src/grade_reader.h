#pragma once

#include <iosfwd>

// Reads one grade from `in` as a formatted input function: white space is
// skipped, then the longest run of characters that can still begin a decimal
//
//     [+-]? ( digits [. digits?]? | . digits ) ( [eE] [+-]? digits )?
//
// is taken, and the first character that cannot continue it stays in the
// stream.  The value is the float nearest to the whole decimal text, rounded
// once.  A field that is not a complete number, or one that rounds beyond the
// largest float, sets failbit; running into the end of input sets eofbit.
// `grade` is 0 after any failed read.
std::istream& read_grade(std::istream& in, float& grade);
