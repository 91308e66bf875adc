// Reads, through the grade reader and through the conversion alone, the decimals that decide
// whether a float conversion rounds correctly, and checks each against the exact model: midpoints
// between adjacent floats written out in full, and a hair above and below each (a last digit just
// past the midpoint's own, and one far beyond the digits the reader keeps); the floats' own values;
// powers of ten across the whole range and beyond it; and decimals of every length and size from a
// fixed pseudo-random sequence.  Every vector is read with either sign.  A console program of its
// own, so that it also runs where the end-to-end tests cannot: the Windows build under Wine, and
// other CPUs under an emulator.

#include <cstdint>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "decimal_to_float.h"
#include "grade_reader.h"
#include "rounding_model.h"

namespace {

constexpr std::uint32_t INFINITY_BITS = 0x7f800000;
constexpr std::uint32_t LARGEST_SUBNORMAL = 0x7fffff;

struct Vector {
    std::string text;
    std::uint32_t bits; // INFINITY_BITS: beyond the range, a failed read
};

std::vector<Vector> vectors;

void add(const std::string& text, std::uint32_t bits)
{
    vectors.push_back({text, bits});
    vectors.push_back({"-" + text, bits == INFINITY_BITS ? bits : bits | 0x80000000});
}

Notation notation_for(std::size_t i)
{
    const Notation notations[] = {Notation::positional, Notation::point_first,
                                  Notation::integer_and_exponent};
    return notations[i % 3];
}

// The midpoint between the float `low` and the next one up, and a hair
// either side of it: in the digit just after the midpoint's last, and in the
// 150th significant digit, beyond the 113 that the reader keeps.
void add_midpoint(std::uint32_t low)
{
    const Decimal middle = midpoint_above(low);
    const Notation notation = notation_for(vectors.size() / 2);
    add(text_of(middle, notation), low % 2 == 0 ? low : low + 1);

    for (std::size_t at : {middle.digits.size() + 1, std::size_t{150}}) {
        Decimal above = middle;
        above.digits.resize(at - 1, '0');
        above.digits += '1';
        add(text_of(above, notation), low + 1);

        // The last digit is not zero: one less, then nines.
        Decimal below = middle;
        below.digits.back() = static_cast<char>(below.digits.back() - 1);
        below.digits.resize(at, '9');
        add(text_of(below, notation), low);
    }
}

void add_nearest(const Decimal& x, Notation notation)
{
    std::uint32_t bits;
    if (!nearest_float_bits(x, bits))
        bits = INFINITY_BITS;
    add(text_of(x, notation), bits);
}

// SplitMix64: the same sequence on every platform.
std::uint64_t next_random()
{
    static std::uint64_t state = 0x9e3779b97f4a7c15;
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

std::uint32_t random_below(std::uint32_t bound)
{
    return static_cast<std::uint32_t>(next_random() % bound);
}

// Between subnormals: every midpoint next to a power of two, and every
// 1021st in between (the midpoints need up to 113 digits here).
void add_subnormal_midpoints()
{
    for (std::uint32_t power = 1; power <= LARGEST_SUBNORMAL + 1; power *= 2)
        for (std::uint32_t low = power > 2 ? power - 2 : 0; low <= power + 1; low++)
            if (low <= LARGEST_SUBNORMAL)
                add_midpoint(low);
    for (std::uint32_t low = 3; low < LARGEST_SUBNORMAL; low += 1021)
        add_midpoint(low);
}

// Both ends of every binade of normal floats: the midpoint across the
// boundary below, between the first two and the last two floats, and above
// the largest float, where a tie goes to the even infinity.
void add_binade_midpoints()
{
    for (std::uint32_t field = 1; field <= 254; field++) {
        const std::uint32_t first = field << 23;
        for (std::uint32_t low : {first - 1, first, first + 0x7ffffe, first + 0x7fffff})
            add_midpoint(low);
    }
}

// Exact values of floats: the smallest and largest of each binade.
void add_exact_floats()
{
    for (std::uint32_t field = 0; field <= 254; field++) {
        const std::uint32_t first = field << 23;
        for (std::uint32_t bits : {first == 0 ? 1 : first, first + 0x7fffff})
            add(text_of(float_value(bits), notation_for(field)), bits);
    }
}

// Powers of ten, from below half the smallest subnormal to beyond the
// largest float.
void add_powers_of_ten()
{
    for (long power = -60; power <= 50; power++) {
        add_nearest(Decimal{"1", power + 1}, Notation::integer_and_exponent);
        add_nearest(Decimal{"1", power + 1}, Notation::positional);
    }
}

// Random floats' midpoints, and random decimals of 1 to 40 digits over the
// whole range of exponents.
void add_random_vectors()
{
    for (int i = 0; i < 1000; i++)
        add_midpoint(random_below(0x7f7fffff));
    for (std::size_t i = 0; i < 2000; i++) {
        Decimal x;
        const std::uint32_t length = 1 + random_below(40);
        for (std::uint32_t d = 0; d < length; d++)
            x.digits += static_cast<char>('0' + random_below(10));
        x.digits[0] = static_cast<char>('1' + random_below(9));
        x.digits.back() = static_cast<char>('1' + random_below(9));
        x.exponent = static_cast<long>(random_below(90)) - 48;
        add_nearest(x, notation_for(i));
    }
}

std::string outcome(bool failed, std::uint32_t bits)
{
    if (failed)
        return "a failed read";
    std::ostringstream text;
    text << "bits " << std::hex << std::setw(8) << std::setfill('0') << bits;
    return text.str();
}

// The field the reader should hand the conversion for `text`, made from the
// model's reading of it: the first digits kept, and the rest noted.
DecimalField field_of(const std::string& text)
{
    DecimalField field;
    const Decimal x = decimal_of(text, field.negative);
    for (char d : x.digits) {
        if (field.count < KEPT_DIGITS)
            field.digit[field.count++] = d;
        else if (d != '0')
            field.truncated = true;
    }
    field.exponent = x.exponent;
    return field;
}

// What went wrong with `v`, through the stream and through the conversion
// alone; empty when both give the expected float.
std::string what_went_wrong(const Vector& v)
{
    const bool beyond_range = v.bits == INFINITY_BITS;
    const std::uint32_t expected = beyond_range ? 0 : v.bits;

    std::istringstream in(v.text);
    float grade = -1.0f;
    read_grade(in, grade);
    const bool read_right = in.fail() == beyond_range && in.eof() && bits_of(grade) == expected;

    float converted = 0.0f;
    const bool in_range = nearest_float(field_of(v.text), converted);
    const bool converted_right =
        in_range != beyond_range && (beyond_range || bits_of(converted) == expected);

    if (read_right && converted_right)
        return "";
    std::string wrong = v.text + "\n    expected " + outcome(beyond_range, v.bits);
    if (!read_right)
        wrong +=
            ", read " + outcome(in.fail(), bits_of(grade)) + (in.eof() ? "" : ", not to the end");
    if (!converted_right)
        wrong += ", converted " + outcome(!in_range, bits_of(converted));
    return wrong + "\n";
}

} // namespace

int main()
{
    add_subnormal_midpoints();
    add_binade_midpoints();
    add_exact_floats();
    add_powers_of_ten();
    add_random_vectors();
    std::size_t wrong = 0;
    for (const Vector& v : vectors) {
        const std::string what = what_went_wrong(v);
        if (!what.empty() && ++wrong <= 10)
            std::cout << what;
    }
    if (wrong > 0) {
        std::cout << "rounding_vectors: " << wrong << " of " << vectors.size()
                  << " decimals read or converted wrong\n";
        return 1;
    }
    std::cout << "rounding_vectors: " << vectors.size()
              << " decimals, each read and converted to the float the exact model gives\n";
    return 0;
}
