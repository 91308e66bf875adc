#include "grade_reader.h"

#include <istream>
#include <streambuf>

#include "decimal_to_float.h"

namespace {

using traits = std::istream::traits_type;

// Counts of digits and exponents saturate here, far beyond any float's
// decimal exponent (-45 to 38) and far from overflowing, however long the
// input goes on.
constexpr long long COUNT_LIMIT = 1000000000;
constexpr long long EXPONENT_LIMIT = 99999;

long long saturate(long long count, long long limit)
{
    return count > limit ? limit : count < -limit ? -limit : count;
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// One digit of the field, on either side of the point.  Leading zeros are
// not kept: before the point they change nothing, after it they move the
// point.  Digits beyond the ones kept are dropped, noting whether any was
// not zero, so the field fits however long it is.
void add_digit(DecimalField& field, int c, bool after_point)
{
    if (field.count == 0 && c == '0') {
        if (after_point)
            field.exponent = saturate(field.exponent - 1, COUNT_LIMIT);
        return;
    }
    if (field.count < KEPT_DIGITS)
        field.digit[field.count++] = static_cast<char>(c);
    else if (c != '0')
        field.truncated = true;
    if (!after_point)
        field.exponent = saturate(field.exponent + 1, COUNT_LIMIT);
}

// The digits and the point, from `c` on; returns the first character that
// cannot continue them, and whether there was any digit.
int scan_digits(std::streambuf& buffer, int c, DecimalField& field, bool& any_digit)
{
    bool after_point = false;
    for (;; c = buffer.snextc()) {
        if (c == '.' && !after_point) {
            after_point = true;
        } else if (is_digit(c)) {
            any_digit = true;
            add_digit(field, c, after_point);
        } else {
            return c;
        }
    }
}

// The exponent's sign and digits, after the e; returns the first character
// that cannot continue them, and whether there was any digit.
int scan_exponent(std::streambuf& buffer, long long& exponent, bool& any_digit)
{
    int c = buffer.snextc();
    const bool negative = c == '-';
    if (c == '+' || c == '-')
        c = buffer.snextc();
    any_digit = is_digit(c);
    for (; is_digit(c); c = buffer.snextc())
        exponent = saturate(exponent * 10 + (c - '0'), COUNT_LIMIT);
    if (negative)
        exponent = -exponent;
    return c;
}

} // namespace

std::istream& read_grade(std::istream& in, float& grade)
{
    grade = 0.0f;

    // The sentry flushes the tied output, so the prompt shows before the
    // program waits, and skips white space.  It fails on a stream that has
    // failed before and at the end of the input.
    const std::istream::sentry field_starts(in);
    if (!field_starts)
        return in;
    std::streambuf& buffer = *in.rdbuf();

    DecimalField field;
    int c = buffer.sgetc();
    field.negative = c == '-';
    if (c == '+' || c == '-')
        c = buffer.snextc();
    bool mantissa_digits = false;
    c = scan_digits(buffer, c, field, mantissa_digits);
    // The field is a complete number once it has a digit, and, when an
    // exponent follows, a digit in that too.  An exponent may only follow a
    // digit: ".e5" stops before the e.
    bool complete = mantissa_digits;
    if (mantissa_digits && (c == 'e' || c == 'E')) {
        long long written = 0;
        bool exponent_digits = false;
        c = scan_exponent(buffer, written, exponent_digits);
        field.exponent = saturate(field.exponent + written, EXPONENT_LIMIT);
        complete = exponent_digits;
    }

    std::ios::iostate state = std::ios::goodbit;
    if (traits::eq_int_type(c, traits::eof()))
        state |= std::ios::eofbit;
    // Beyond the float range a grade is a failed read; below it, a zero.
    float value;
    if (complete && nearest_float(field, value))
        grade = value;
    else
        state |= std::ios::failbit;
    in.setstate(state);
    return in;
}
