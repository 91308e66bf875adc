#pragma once

// An exact model of decimal-to-float rounding, for the tests.  It shares no
// arithmetic with the program: numbers are strings of decimal digits, a
// float's value and the midpoints between floats are written out exactly in
// decimal (they are all finite), and a decimal is rounded by comparing it
// with those midpoints, digit by digit.

#include <cstdint>
#include <string>

// 0.DIGITS x 10^exponent: no leading or trailing zero digits; no digits is
// zero.
struct Decimal {
    std::string digits;
    long exponent = 0;
};

// The decimal a whole number field ([+-]? digits [. digits] [e [+-] digits])
// stands for; the sign goes to `negative`.
Decimal decimal_of(const std::string& field, bool& negative);

// m x 2^k, written out exactly.
Decimal dyadic(std::uint64_t m, int k);

// The value of the non-negative float with these bits (0x7f800000 stands
// for 2^128, where the range ends), and the midpoint between it and the
// next float up.
Decimal float_value(std::uint32_t bits);
Decimal midpoint_above(std::uint32_t bits);

// The bits of a float, as the model speaks of floats.
std::uint32_t bits_of(float value);

// Less than zero, zero or more than zero, as a is below, at or above b.
int compare(const Decimal& a, const Decimal& b);

// The bits of the non-negative float nearest to `x`, ties to the even one;
// false when that is beyond the largest float.
bool nearest_float_bits(const Decimal& x, std::uint32_t& bits);

// `x` as text a user could type: 0.DIGITSe<exponent>, an integer of the
// digits with an exponent, or plain positional notation without one.
enum class Notation { point_first, integer_and_exponent, positional };
std::string text_of(const Decimal& x, Notation notation);
