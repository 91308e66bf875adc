#include "decimal_to_float.h"

#include <cstdint>
#include <cstring>

// The conversion is done here in integers, not by the C library: MinGW's
// strtof misrounds midpoints between subnormals, and libc++ 14 has no
// std::from_chars for float.  Every platform must give the same float.
//
// The decimal is numerator / denominator x 2^power: its digits as an integer
// over 1, times 10^power, with the power of 5 moved into the one or the
// other.  Scaled so that the quotient has 25 or 26 bits, the division gives
// the 24 bits a float keeps, at least one bit below them, and whether
// anything remains; that decides the rounding.

namespace {

constexpr std::uint32_t SIGN_BIT = 0x80000000;
constexpr std::uint32_t INFINITY_BITS = 0x7f800000;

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

// A natural number in 32-bit words, least significant first.  Nothing the
// conversion makes needs more than 400 bits: the digits are below
// 10^114 < 2^379, a divisor 5^159 is below 2^370, and the quotient's scaling
// adds 26 bits to the larger of the two.
struct Natural {
    static constexpr int WORDS = 14;
    std::uint32_t word[WORDS] = {};
    int length = 0; // words in use: the top one is not zero

    void trim()
    {
        while (length > 0 && word[length - 1] == 0)
            length--;
    }

    // this = this * factor + addend
    void multiply_add(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (int i = 0; i < length; i++) {
            carry += std::uint64_t{word[i]} * factor;
            word[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry != 0)
            word[length++] = static_cast<std::uint32_t>(carry);
    }

    void shift_left(int bits)
    {
        if (length == 0)
            return;
        const int words = bits / 32;
        const int rest = bits % 32;
        // From the top down, so that no word is overwritten before it is read.
        for (int i = length + words; i >= words; i--) {
            const int from = i - words;
            const std::uint32_t high = from < length ? word[from] : 0;
            const std::uint32_t low = from > 0 ? word[from - 1] : 0;
            word[i] = rest == 0 ? high : (high << rest) | (low >> (32 - rest));
        }
        for (int i = 0; i < words; i++)
            word[i] = 0;
        length += words + 1;
        trim();
    }

    void halve()
    {
        for (int i = 0; i < length; i++) {
            const std::uint32_t high = i + 1 < length ? word[i + 1] : 0;
            word[i] = (word[i] >> 1) | (high << 31);
        }
        trim();
    }

    int bit_length() const
    {
        return length == 0 ? 0 : 32 * (length - 1) + ::bit_length(word[length - 1]);
    }

    bool at_least(const Natural& other) const
    {
        if (length != other.length)
            return length > other.length;
        for (int i = length - 1; i >= 0; i--)
            if (word[i] != other.word[i])
                return word[i] > other.word[i];
        return true;
    }

    // this = this - other, for this >= other
    void subtract(const Natural& other)
    {
        std::uint32_t borrow = 0;
        for (int i = 0; i < length; i++) {
            const std::uint64_t taken =
                std::uint64_t{i < other.length ? other.word[i] : 0} + borrow;
            borrow = word[i] < taken ? 1 : 0;
            word[i] = static_cast<std::uint32_t>(word[i] - taken);
        }
        trim();
    }
};

// The field's digits as one integer, nine at a time.  A non-zero tail that
// was dropped counts as one more digit, a 1: that moves the value off a
// midpoint to the side the tail does, and changes nothing else.
Natural digits_as_integer(const DecimalField& field)
{
    Natural n;
    for (int i = 0; i < field.count;) {
        std::uint32_t chunk = 0;
        std::uint32_t scale = 1;
        for (; i < field.count && scale < 1000000000; i++) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(field.digit[i] - '0');
            scale *= 10;
        }
        n.multiply_add(scale, chunk);
    }
    if (field.truncated)
        n.multiply_add(10, 1);
    return n;
}

// n = n * 5^power, thirteen fives (below 2^32) at a time.
void multiply_by_power_of_five(Natural& n, int power)
{
    for (int left = power; left > 0; left -= 13) {
        std::uint32_t factor = 1;
        for (int j = 0; j < left && j < 13; j++)
            factor *= 5;
        n.multiply_add(factor, 0);
    }
}

// quotient x 2^lowest is the value, cut off below its last bit; `inexact`
// says that something was cut off.
struct Quotient {
    std::uint32_t bits = 0;
    int lowest = 0;
    bool inexact = false;
};

// Short division, a word at a time, as on paper.
Quotient divide_short(const Natural& numerator, std::uint32_t divisor)
{
    Quotient q;
    std::uint64_t rest = 0;
    for (int i = numerator.length - 1; i >= 0; i--) {
        const std::uint64_t part = rest << 32 | numerator.word[i];
        q.bits = static_cast<std::uint32_t>(part / divisor);
        rest = part % divisor;
    }
    q.inexact = rest != 0;
    return q;
}

// Long division, a bit at a time, for a quotient below 2^26.
Quotient divide_long(Natural numerator, Natural denominator)
{
    Quotient q;
    denominator.shift_left(25);
    for (int bit = 25; bit >= 0; bit--) {
        if (numerator.at_least(denominator)) {
            numerator.subtract(denominator);
            q.bits |= std::uint32_t{1} << bit;
        }
        denominator.halve();
    }
    q.inexact = numerator.length != 0;
    return q;
}

// numerator / denominator x 2^power, as a quotient of 25 or 26 bits: one
// more than a float's 24 at least.
Quotient scaled_quotient(Natural numerator, Natural denominator, int power)
{
    const int shift = 25 - (numerator.bit_length() - denominator.bit_length());
    if (shift > 0)
        numerator.shift_left(shift);
    else
        denominator.shift_left(-shift);
    Quotient q = denominator.length == 1 ? divide_short(numerator, denominator.word[0])
                                         : divide_long(numerator, denominator);
    q.lowest = power - shift;
    return q;
}

// mantissa x 2^last: the float's significand, its leading bit included for
// a normal float, and the value of its last bit.
struct Rounded {
    std::uint32_t mantissa = 0;
    int last = 0;
};

// The last bit a float keeps is 2^-149 for a subnormal and 23 bits below the
// leading one otherwise.  One more bit, the half, decides the rounding, with
// the bits below it and the remainder only counting if not zero: above the
// half rounds up, below it down, and at it to the even mantissa.
Rounded round_to_nearest_even(const Quotient& q)
{
    const int leading = q.lowest + bit_length(q.bits) - 1;
    Rounded r;
    r.last = leading - 23 > -149 ? leading - 23 : -149;
    const int dropped = r.last - 1 - q.lowest;
    std::uint32_t half_units = 0;
    bool inexact = q.inexact;
    if (dropped < 32) {
        half_units = q.bits >> dropped;
        inexact = inexact || (q.bits & ((std::uint32_t{1} << dropped) - 1)) != 0;
    } else {
        inexact = inexact || q.bits != 0;
    }
    r.mantissa = half_units >> 1;
    if ((half_units & 1) != 0 && (inexact || (r.mantissa & 1) != 0))
        r.mantissa++;
    return r;
}

// The exponent field is added, not or-ed, to the mantissa with its leading
// bit: a mantissa that rounds up to 2^24 carries into the next binade, and a
// subnormal's (below 2^23) has an exponent field of 0.  Beyond the largest
// float this gives the infinity's pattern or more.
std::uint32_t float_bits(const Rounded& r)
{
    return (static_cast<std::uint32_t>(r.last + 149) << 23) + r.mantissa;
}

} // namespace

bool nearest_float(const DecimalField& field, float& value)
{
    std::uint32_t bits = 0;
    // 0.1 x 10^40 is beyond the largest float (3.4 x 10^38), and anything
    // below 10^-46 is nearer to zero than to the smallest subnormal
    // (1.4 x 10^-45), for 2^-150 lies between them.
    if (field.count > 0 && field.exponent > 39)
        return false;
    if (field.count > 0 && field.exponent >= -45) {
        const int digits = field.count + (field.truncated ? 1 : 0);
        const int power = static_cast<int>(field.exponent) - digits;
        Natural numerator = digits_as_integer(field);
        Natural denominator;
        denominator.multiply_add(1, 1);
        if (power >= 0)
            multiply_by_power_of_five(numerator, power);
        else
            multiply_by_power_of_five(denominator, -power);
        bits = float_bits(round_to_nearest_even(scaled_quotient(numerator, denominator, power)));
        if (bits >= INFINITY_BITS)
            return false;
    }
    if (field.negative)
        bits |= SIGN_BIT;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}
