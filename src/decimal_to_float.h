#pragma once

// The conversion of a scanned decimal field to the float nearest to it.

// The rounding of a decimal to float is decided by its first 113 significant
// digits and by whether any later digit is non-zero: the exact value of every
// midpoint between two floats has at most 113 significant digits.
constexpr int KEPT_DIGITS = 113;

// A decimal number as the grade reader scanned it: 0.DIGITS x 10^exponent.
struct DecimalField {
    char digit[KEPT_DIGITS]; // significant digits, '1' to '9' first, as typed
    int count = 0;           // digits in use; 0 for a zero
    long long exponent = 0;  // of 10, with the point before digit[0]
    bool negative = false;   // a minus sign came first
    bool truncated = false;  // a non-zero digit beyond digit[0..count) was dropped
};

// The float nearest to `field`, ties to even, in `value`.  Below the float
// range that is a zero of the field's sign; beyond the largest float there
// is none, and this returns false, leaving `value` alone.
bool nearest_float(const DecimalField& field, float& value);
