#include "grade_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <istream>
#include <streambuf>

namespace {

// The rounding of a decimal to float is decided by its first 113 significant
// digits and by whether any later digit is non-zero: the exact value of every
// midpoint between two floats has at most 113 significant digits.  A non-zero
// tail is kept as one more digit, a 1, which moves the value off a midpoint
// to the side the tail does and changes nothing else.
constexpr int KEPT_DIGITS = 113;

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

} // namespace

std::istream& read_grade(std::istream& in, float& grade)
{
    using traits = std::istream::traits_type;
    grade = 0.0f;

    // The sentry flushes the tied output, so the prompt shows before the
    // program waits, and skips white space.  It fails on a stream that has
    // failed before and at the end of the input.
    const std::istream::sentry field_starts(in);
    if (!field_starts)
        return in;
    std::streambuf& buffer = *in.rdbuf();

    // The field is rewritten as [-]0.DIGITSe<exponent>: leading zeros are
    // dropped and counted into the exponent, and so are digits beyond the
    // ones kept, so the text fits here however long the field is.
    char text[3 + KEPT_DIGITS + 1 + 1 + 24];
    char* const digits = text + 3;
    int kept = 0;
    bool dropped_non_zero = false;
    bool any_digit = false;
    long long point_exponent = 0; // where the point stands relative to DIGITS

    int c = buffer.sgetc();
    const bool negative = c == '-';
    if (c == '+' || c == '-')
        c = buffer.snextc();
    for (; is_digit(c); c = buffer.snextc()) {
        any_digit = true;
        if (kept == 0 && c == '0')
            continue;
        if (kept < KEPT_DIGITS)
            digits[kept++] = static_cast<char>(c);
        else if (c != '0')
            dropped_non_zero = true;
        point_exponent = saturate(point_exponent + 1, COUNT_LIMIT);
    }
    if (c == '.') {
        for (c = buffer.snextc(); is_digit(c); c = buffer.snextc()) {
            any_digit = true;
            if (kept == 0 && c == '0')
                point_exponent = saturate(point_exponent - 1, COUNT_LIMIT);
            else if (kept < KEPT_DIGITS)
                digits[kept++] = static_cast<char>(c);
            else if (c != '0')
                dropped_non_zero = true;
        }
    }
    // An exponent may only follow a digit: ".e5" stops before the e.
    bool whole = any_digit;
    long long written_exponent = 0;
    if (any_digit && (c == 'e' || c == 'E')) {
        c = buffer.snextc();
        const bool exponent_negative = c == '-';
        if (c == '+' || c == '-')
            c = buffer.snextc();
        whole = is_digit(c);
        for (; is_digit(c); c = buffer.snextc())
            written_exponent = saturate(written_exponent * 10 + (c - '0'), COUNT_LIMIT);
        if (exponent_negative)
            written_exponent = -written_exponent;
    }

    std::ios::iostate state = std::ios::goodbit;
    if (traits::eq_int_type(c, traits::eof()))
        state |= std::ios::eofbit;
    if (!whole) {
        in.setstate(state | std::ios::failbit);
        return in;
    }

    char* start = digits - 2;
    start[0] = '0';
    start[1] = '.';
    if (negative)
        *--start = '-';
    if (kept == 0)
        digits[kept++] = '0';
    char* end = digits + kept;
    if (dropped_non_zero)
        *end++ = '1';
    *end++ = 'e';
    const long long exponent = saturate(point_exponent + written_exponent, EXPONENT_LIMIT);
    end = std::to_chars(end, text + sizeof text - 1, exponent).ptr;
    *end = '\0';

    // The text now holds at most 114 digits, the point and an exponent, and
    // strtof rounds it correctly straight to float ('.' is the point: the
    // program never changes the C locale).  Below the float range it gives a
    // zero or a subnormal, which is taken; beyond it, an infinity.
    const float value = std::strtof(start, nullptr);
    if (std::isinf(value))
        state |= std::ios::failbit;
    else
        grade = value;
    in.setstate(state);
    return in;
}
