#include "rounding_model.h"

#include <cstring>

namespace {

// The decimal integer `digits` (most significant first) times `factor`.
void multiply(std::string& digits, std::uint64_t factor)
{
    std::uint64_t carry = 0;
    for (std::size_t i = digits.size(); i-- > 0;) {
        const std::uint64_t product = static_cast<std::uint64_t>(digits[i] - '0') * factor + carry;
        digits[i] = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    for (; carry != 0; carry /= 10)
        digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
}

// The decimal integer `digits` x 10^scale, normalised.
Decimal normalised(std::string digits, long scale)
{
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos)
        return Decimal{};
    digits.erase(0, first);
    const std::size_t last = digits.find_last_not_of('0');
    scale += static_cast<long>(digits.size() - 1 - last);
    digits.erase(last + 1);
    return Decimal{digits, static_cast<long>(digits.size()) + scale};
}

} // namespace

namespace {

// The exponent's value, from `at` (just after the e).  One beyond any
// float's decimal exponent is as good as any larger one, so its digits are
// counted out no further.
long exponent_of(const std::string& field, std::size_t at)
{
    const bool negative = field[at] == '-';
    if (field[at] == '-' || field[at] == '+')
        at++;
    long written = 0;
    for (; at < field.size(); at++)
        if (written < 100000000)
            written = written * 10 + (field[at] - '0');
    return negative ? -written : written;
}

} // namespace

Decimal decimal_of(const std::string& field, bool& negative)
{
    std::size_t at = 0;
    negative = !field.empty() && field[0] == '-';
    if (!field.empty() && (field[0] == '-' || field[0] == '+'))
        at++;
    // The digits on both sides of the point, as one integer and a scale.
    std::string digits;
    long scale = 0;
    bool after_point = false;
    for (; at < field.size() && field[at] != 'e' && field[at] != 'E'; at++) {
        if (field[at] == '.') {
            after_point = true;
            continue;
        }
        digits += field[at];
        if (after_point)
            scale--;
    }
    if (at < field.size())
        scale += exponent_of(field, at + 1);
    return normalised(digits, scale);
}

Decimal dyadic(std::uint64_t m, int k)
{
    std::string digits = std::to_string(m);
    for (int j = k; j > 0; j -= 30)
        multiply(digits, std::uint64_t{1} << (j < 30 ? j : 30));
    // m x 2^-j = m x 5^j x 10^-j
    for (int j = -k; j > 0; j -= 13) {
        std::uint64_t five_power = 1;
        for (int i = 0; i < j && i < 13; i++)
            five_power *= 5;
        multiply(digits, five_power);
    }
    return normalised(digits, k < 0 ? k : 0);
}

namespace {

// A float's value is units x 2^exponent.
void split(std::uint32_t bits, std::uint64_t& units, int& exponent)
{
    const std::uint32_t field = bits >> 23;
    const std::uint32_t fraction = bits & 0x7fffff;
    units = field == 0 ? fraction : fraction | 0x800000;
    exponent = field == 0 ? -149 : static_cast<int>(field) - 150;
}

} // namespace

Decimal float_value(std::uint32_t bits)
{
    std::uint64_t units;
    int exponent;
    split(bits, units, exponent);
    return dyadic(units, exponent);
}

Decimal midpoint_above(std::uint32_t bits)
{
    // Half a unit in the last place above the value, also where the next
    // float is in the next binade up.
    std::uint64_t units;
    int exponent;
    split(bits, units, exponent);
    return dyadic(2 * units + 1, exponent - 1);
}

std::uint32_t bits_of(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

int compare(const Decimal& a, const Decimal& b)
{
    if (a.digits.empty() || b.digits.empty())
        return a.digits.empty() ? (b.digits.empty() ? 0 : -1) : 1;
    if (a.exponent != b.exponent)
        return a.exponent < b.exponent ? -1 : 1;
    // Without trailing zeros, a prefix is the smaller.
    return a.digits.compare(b.digits);
}

bool nearest_float_bits(const Decimal& x, std::uint32_t& bits)
{
    // The floats' values rise with their bits: find the last float at or
    // below x, then decide by the midpoint above it.
    std::uint32_t low = 0;
    std::uint32_t high = 0x7f800000;
    if (compare(float_value(high), x) <= 0)
        return false;
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (compare(float_value(middle), x) <= 0)
            low = middle;
        else
            high = middle;
    }
    const int side = compare(x, midpoint_above(low));
    bits = side < 0 || (side == 0 && low % 2 == 0) ? low : high;
    return bits != 0x7f800000;
}

std::string text_of(const Decimal& x, Notation notation)
{
    if (x.digits.empty())
        return "0";
    const long length = static_cast<long>(x.digits.size());
    switch (notation) {
    case Notation::point_first:
        return "0." + x.digits + "e" + std::to_string(x.exponent);
    case Notation::integer_and_exponent:
        return x.digits + "e" + std::to_string(x.exponent - length);
    case Notation::positional:
        break;
    }
    if (x.exponent <= 0)
        return "0." + std::string(static_cast<std::size_t>(-x.exponent), '0') + x.digits;
    if (x.exponent >= length)
        return x.digits + std::string(static_cast<std::size_t>(x.exponent - length), '0');
    const auto point = static_cast<std::size_t>(x.exponent);
    return x.digits.substr(0, point) + "." + x.digits.substr(point);
}
