#include "grade_reader.h"

#include <cstdint>
#include <cstring>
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

// The conversion is done here in integers, not by the C library: MinGW's
// strtof misrounds midpoints between subnormals, and libc++ 14 has no
// std::from_chars for float.  Every platform must give the same float.
//
// A natural number in 32-bit words, least significant first.  Nothing the
// conversion makes needs more than 400 bits: the digits are below
// 10^114 < 2^379, a divisor 5^159 is below 2^370, and the quotient's scaling
// adds 26 bits to the larger of the two.
constexpr int WORDS = 14;

struct Natural {
    std::uint32_t word[WORDS] = {};
    int length = 0; // words in use: the top one is not zero
};

void trim(Natural& n)
{
    while (n.length > 0 && n.word[n.length - 1] == 0)
        n.length--;
}

// n = n * factor + addend
void multiply_add(Natural& n, std::uint32_t factor, std::uint32_t addend)
{
    std::uint64_t carry = addend;
    for (int i = 0; i < n.length; i++) {
        carry += std::uint64_t{n.word[i]} * factor;
        n.word[i] = static_cast<std::uint32_t>(carry);
        carry >>= 32;
    }
    if (carry != 0)
        n.word[n.length++] = static_cast<std::uint32_t>(carry);
}

void shift_left(Natural& n, int bits)
{
    if (n.length == 0)
        return;
    const int words = bits / 32;
    const int rest = bits % 32;
    // From the top down, so that no word is overwritten before it is read.
    for (int i = n.length + words; i >= words; i--) {
        const int from = i - words;
        const std::uint32_t high = from < n.length ? n.word[from] : 0;
        const std::uint32_t low = from > 0 ? n.word[from - 1] : 0;
        n.word[i] = rest == 0 ? high : (high << rest) | (low >> (32 - rest));
    }
    for (int i = 0; i < words; i++)
        n.word[i] = 0;
    n.length += words + 1;
    trim(n);
}

void halve(Natural& n)
{
    for (int i = 0; i < n.length; i++) {
        const std::uint32_t high = i + 1 < n.length ? n.word[i + 1] : 0;
        n.word[i] = (n.word[i] >> 1) | (high << 31);
    }
    trim(n);
}

int bit_length(std::uint32_t word)
{
    int bits = 0;
    for (int half = 16; half > 0; half /= 2) {
        if (word >> half != 0) {
            word >>= half;
            bits += half;
        }
    }
    return bits + static_cast<int>(word);
}

int bit_length(const Natural& n)
{
    return n.length == 0 ? 0 : 32 * (n.length - 1) + bit_length(n.word[n.length - 1]);
}

bool at_least(const Natural& a, const Natural& b)
{
    if (a.length != b.length)
        return a.length > b.length;
    for (int i = a.length - 1; i >= 0; i--)
        if (a.word[i] != b.word[i])
            return a.word[i] > b.word[i];
    return true;
}

// a = a - b, for a >= b
void subtract(Natural& a, const Natural& b)
{
    std::uint32_t borrow = 0;
    for (int i = 0; i < a.length; i++) {
        const std::uint64_t taken = std::uint64_t{i < b.length ? b.word[i] : 0} + borrow;
        borrow = a.word[i] < taken ? 1 : 0;
        a.word[i] = static_cast<std::uint32_t>(a.word[i] - taken);
    }
    trim(a);
}

// The float nearest to 0.DIGITS x 10^exponent, ties to even, with the sign
// given.  `digit` holds `count` decimal digits, the first of them not zero.
// Below the float range the result is a zero of that sign; beyond the
// largest float there is none, and this returns false.
bool nearest_float(const char* digit, int count, long long exponent, bool negative, float& value)
{
    std::uint32_t bits = 0;
    // 0.1 x 10^40 is beyond the largest float (3.4 x 10^38), and anything
    // below 10^-46 is nearer to zero than to the smallest subnormal
    // (1.4 x 10^-45), for 2^-150 lies between them.
    if (count > 0 && exponent > 39)
        return false;
    if (count > 0 && exponent >= -45) {
        // The value is numerator / denominator x 2^power: the digits as an
        // integer times 10^power, the power of 5 in one part or the other.
        Natural numerator;
        for (int i = 0; i < count;) {
            std::uint32_t chunk = 0;
            std::uint32_t scale = 1;
            for (; i < count && scale < 1000000000; i++) {
                chunk = chunk * 10 + static_cast<std::uint32_t>(digit[i] - '0');
                scale *= 10;
            }
            multiply_add(numerator, scale, chunk);
        }
        Natural denominator;
        multiply_add(denominator, 1, 1);
        const int power = static_cast<int>(exponent) - count;
        Natural& fives = power >= 0 ? numerator : denominator;
        for (int left = power >= 0 ? power : -power; left > 0; left -= 13) {
            std::uint32_t factor = 1;
            for (int j = 0; j < left && j < 13; j++)
                factor *= 5;
            multiply_add(fives, factor, 0);
        }

        // Scaled by 2^shift, the quotient has 25 or 26 bits: one more than a
        // float's 24 at least, and the rest of the division tells whether
        // anything is left beyond them.
        const int shift = 25 - (bit_length(numerator) - bit_length(denominator));
        if (shift > 0)
            shift_left(numerator, shift);
        else
            shift_left(denominator, -shift);
        std::uint32_t quotient = 0;
        bool inexact = false;
        if (denominator.length == 1) {
            // Short division, a word at a time, as on paper.
            const std::uint32_t divisor = denominator.word[0];
            std::uint64_t rest = 0;
            for (int i = numerator.length - 1; i >= 0; i--) {
                const std::uint64_t part = rest << 32 | numerator.word[i];
                quotient = static_cast<std::uint32_t>(part / divisor);
                rest = part % divisor;
            }
            inexact = rest != 0;
        } else {
            // Long division, a bit at a time.
            shift_left(denominator, 25);
            for (int bit = 25; bit >= 0; bit--) {
                if (at_least(numerator, denominator)) {
                    subtract(numerator, denominator);
                    quotient |= std::uint32_t{1} << bit;
                }
                halve(denominator);
            }
            inexact = numerator.length != 0;
        }

        // The value is quotient x 2^(power - shift), plus `inexact`.  Its
        // last bit that a float keeps is 2^-149 for a subnormal and 23 bits
        // below the leading one otherwise; one more bit, the half, is kept
        // for the rounding, and the bits below it only count if not zero.
        const int lowest = power - shift;
        const int leading = lowest + bit_length(quotient) - 1;
        const int last = leading - 23 > -149 ? leading - 23 : -149;
        const int dropped = last - 1 - lowest;
        std::uint32_t half_units = 0;
        if (dropped < 32) {
            half_units = quotient >> dropped;
            inexact = inexact || (quotient & ((std::uint32_t{1} << dropped) - 1)) != 0;
        } else {
            inexact = inexact || quotient != 0;
        }
        std::uint32_t mantissa = half_units >> 1;
        if ((half_units & 1) != 0 && (inexact || (mantissa & 1) != 0))
            mantissa++;

        // The exponent field is added, not or-ed, to the mantissa with its
        // leading bit: a mantissa that rounds up to 2^24 carries into the
        // next binade, and a subnormal's (below 2^23) has an exponent field
        // of 0.  Beyond the largest float lies the infinity's pattern.
        bits = (static_cast<std::uint32_t>(last + 149) << 23) + mantissa;
        if (bits >= 0x7f800000)
            return false;
    }
    if (negative)
        bits |= 0x80000000;
    std::memcpy(&value, &bits, sizeof value);
    return true;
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

    // The field is kept as 0.DIGITS x 10^point_exponent: leading zeros are
    // dropped and counted into the exponent, and so are digits beyond the
    // ones kept, so it fits here however long the field is.
    char digit[KEPT_DIGITS + 1];
    int kept = 0;
    bool dropped_non_zero = false;
    bool any_digit = false;
    long long point_exponent = 0;

    int c = buffer.sgetc();
    const bool negative = c == '-';
    if (c == '+' || c == '-')
        c = buffer.snextc();
    for (; is_digit(c); c = buffer.snextc()) {
        any_digit = true;
        if (kept == 0 && c == '0')
            continue;
        if (kept < KEPT_DIGITS)
            digit[kept++] = static_cast<char>(c);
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
                digit[kept++] = static_cast<char>(c);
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
    if (dropped_non_zero)
        digit[kept++] = '1';
    const long long exponent = saturate(point_exponent + written_exponent, EXPONENT_LIMIT);
    // Beyond the float range a grade is a failed read; below it, a zero.
    float value;
    if (whole && nearest_float(digit, kept, exponent, negative, value))
        grade = value;
    else
        state |= std::ios::failbit;
    in.setstate(state);
    return in;
}
