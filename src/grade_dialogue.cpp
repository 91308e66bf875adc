#include "grade_dialogue.h"

#include <cfloat>
#include <iomanip>
#include <ostream>

#include "grade_reader.h"

// The average is defined by single-precision (IEEE 754 binary32) arithmetic:
// every sum is rounded to float, and so is the quotient.  The letter depends
// on that exact float, so a build that keeps floats wider between operations
// or relaxes IEEE rules would hand out different letters at the bounds.
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD != 0
#error "float expressions must be evaluated in float (no x87 excess precision)"
#endif
#if defined(_MSC_VER) && defined(_M_IX86) && (!defined(_M_IX86_FP) || _M_IX86_FP < 2)
#error "32-bit x86 builds need SSE2 float arithmetic (/arch:SSE2)"
#endif
#if defined(__FAST_MATH__) || defined(_M_FP_FAST) || \
    (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__)
#error "strict IEEE float semantics are required (no fast-math)"
#endif

void grade_dialogue(std::istream& in, std::ostream& out)
{
    const int GRADE_COUNT = 3;
    float grade[GRADE_COUNT];

    for (int i = 0; i < GRADE_COUNT; i++) {
        out << "Enter grade " << i + 1 << ": ";
        // A failed read (not a number, beyond the float range, end of input)
        // counts as zero, and the stream stays failed, so later reads fail
        // at once.
        read_grade(in, grade[i]);
    }

    // The total, until it is divided into the average.
    float average = 0.0f;
    for (int j = 0; j < GRADE_COUNT; j++)
        average += grade[j];
    average /= static_cast<float>(GRADE_COUNT);

    // Decided on the unrounded average: 59.999996 is an F that displays
    // as 60.00.  NaN fails every test and gets F.
    char letter;
    if (average >= 90.0f)
        letter = 'A';
    else if (average >= 80.0f)
        letter = 'B';
    else if (average >= 70.0f)
        letter = 'C';
    else if (average >= 60.0f)
        letter = 'D';
    else
        letter = 'F';

    out << "The average grade is: " << std::fixed << std::setprecision(2) << average << ' '
        << letter << '\n';
    out.flush();
}
