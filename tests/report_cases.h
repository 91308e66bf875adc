#pragma once

#include <cstddef>
#include <string>

// What is typed, and the figure and letter the report line must then show.
// The end-to-end tests check every case against the built program, and the
// fuzzer starts from these inputs.  A case may put `padding_length` copies of
// `padding` between `input` and `after_padding`, for fields longer than any
// literal.
struct ReportCase {
    const char* name;
    const char* input;
    const char* report;
    char padding = '\0';
    std::size_t padding_length = 0;
    const char* after_padding = "";
};

inline std::string input_of(const ReportCase& c)
{
    return c.input + std::string(c.padding_length, c.padding) + c.after_padding;
}

inline constexpr std::size_t MEBIBYTE = 1 << 20;

// The midpoint between the floats 256 - 2^-15 (even) and 256 - 2^-16 (odd).
// A grade exactly there ties to the even one, and with 0 and 14 averages to
// just below 90: a B.  The least bit above the midpoint makes it the odd
// one, and the average exactly 90: an A.
#define MIDPOINT_BELOW_A "255.99997711181640625"

#define SUBNORMAL_MIDPOINT \
    "2.10194769648722560638559437493487419692039291281477365763560242583468662402879090222995728" \
    "2543182373046875e-45"

inline constexpr ReportCase report_cases[] = {
    {"plain", "90 85 77\n", "84.00 B"},
    {"one_grade_a_line", "90\n85\n77\n", "84.00 B"},
    {"blank_lines_and_tabs_are_skipped", "\n\n  90\n\t85\n\n77\n", "84.00 B"},
    {"signs_and_exponents", "+90 8.5e1 7.7E+1\n", "84.00 B"},
    {"bound_a", "90 90 90\n", "90.00 A"},
    {"bound_b", "80 80 80\n", "80.00 B"},
    {"bound_c", "70 70 70\n", "70.00 C"},
    {"bound_d", "60 60 60\n", "60.00 D"},
    {"zero", "0 0 0\n", "0.00 F"},
    {"hundred", "100 100 100\n", "100.00 A"},
    {"above_hundred", "150 150 150\n", "150.00 A"},
    {"negative", "-5 0 2\n", "-1.00 F"},
    {"fraction_without_leading_digit", ".5 .5 .5\n", "0.50 F"},
    // The float total of 90 + 90 + 89.99999 rounds to exactly 270.
    {"float_total_rounds_up_to_bound", "90 90 89.99999\n", "90.00 A"},
    // The float average is 59.999996: an F that displays as 60.00.
    {"letter_from_unrounded_average_d", "60 60 59.99999\n", "60.00 F"},
    {"letter_from_unrounded_average_a", "89.995 89.995 89.995\n", "90.00 B"},
    {"letter_from_unrounded_average_b", "79.99 80 80\n", "80.00 C"},
    {"small_negative_keeps_sign", "-0.001 0 0\n", "-0.00 F"},
    {"negative_zeros_sum_to_positive_zero", "-0 -0 -0\n", "0.00 F"},
    // Exactly halfway: the binary value 84.125 rounds to even.
    {"halfway_rounds_to_even", "84.125 84.125 84.125\n", "84.12 B"},
    {"overflow_to_infinity", "3e38 3e38 3e38\n", "inf A"},
    {"overflow_to_minus_infinity", "-3e38 -3e38 1\n", "-inf F"},
    {"below_float_range_is_zero", "1e-50 90 90\n", "60.00 D"},
    {"decimal_comma_is_not_a_number", "90,5 90 90\n", "30.00 F"},
    // A failed read counts as zero, and every later read fails too.
    {"not_a_number_first", "abc 90 90\n", "0.00 F"},
    {"not_a_number_second", "90 abc 90\n", "30.00 F"},
    {"not_a_number_third", "90 90 abc\n", "60.00 D"},
    {"out_of_float_range", "90 1e39 90\n", "30.00 F"},
    {"no_infinity_or_nan_words", "90 inf nan\n", "30.00 F"},
    {"empty_input", "", "0.00 F"},
    {"input_ends_after_one", "90\n", "30.00 F"},
    {"input_ends_after_two_without_newline", "90 90", "60.00 D"},

    // The field is the longest text that can still become a number; the
    // character that stops it is left for the next read.
    {"letter_stops_a_number", "85a 90 90\n", "28.33 F"},
    {"letter_stops_an_exponent", "90e2x 1 1\n", "3000.00 A"},
    {"second_point_starts_the_next_grade", "90.5.5 90\n", "60.33 D"},
    {"point_without_fraction_digits", "90. 85. 77.\n", "84.00 B"},
    {"hex_prefix_stops_after_zero", "1 0x10 1\n", "0.33 F"},
    {"infinity_word_is_not_a_number", "inf 1 1\n", "0.00 F"},
    {"nan_word_is_not_a_number", "nan 1 1\n", "0.00 F"},
    // Fields that stop before they are a complete number fail the read.
    {"exponent_without_digits", "90 85e 90\n", "30.00 F"},
    {"exponent_sign_without_digits", "90 85e+ 90\n", "30.00 F"},
    {"sign_alone", "90 - 90\n", "30.00 F"},
    {"point_alone", "90 . 90\n", "30.00 F"},
    {"sign_and_point_alone", "90 +. 90\n", "30.00 F"},
    {"exponent_without_mantissa_digits", "90 .e5 90\n", "30.00 F"},

    // Rounded once, from the whole text, to the nearest float.
    {"subnormal_grade_is_read", "1e-45 1 1\n", "0.67 F"},
    // 1.5 x 2^-149, the midpoint between the two smallest subnormals but
    // one, ties to the even 2 x 2^-149, and the grades cancel.  Rounded up
    // to the smallest normal float instead, they leave a sign.
    {"subnormal_midpoint_ties_to_even", "-" SUBNORMAL_MIDPOINT " 2.8e-45 0\n", "0.00 F"},
    {"subnormal_midpoint_ties_to_even_mirrored", SUBNORMAL_MIDPOINT " -2.8e-45 0\n", "0.00 F"},
    {"just_below_overflow_is_the_largest_float",
     "3.40282356779733661637539395458142568447e38 -3.4028234663852886e38 90\n", "30.00 F"},
    {"overflow_midpoint_is_beyond_the_range",
     "3.40282356779733661637539395458142568448e38 -3.4028234663852886e38 90\n", "0.00 F"},
    {"midpoint_ties_to_even", MIDPOINT_BELOW_A " 0 14\n", "90.00 B"},
    {"midpoint_written_with_121_digits_ties_to_even",
     MIDPOINT_BELOW_A "00000000000000000000000000000000000000000000000000"
                      "0000000000000000000000000000000000000000000000000 0 14\n",
     "90.00 B"},
    {"just_above_midpoint_in_digit_121",
     MIDPOINT_BELOW_A "00000000000000000000000000000000000000000000000000"
                      "0000000000000000000000000000000000000000000000001 0 14\n",
     "90.00 A"},
    {"just_below_midpoint_in_digit_121",
     "255.99997711181640624999999999999999999999999999999999999999999999999"
     "9999999999999999999999999999999999999999999999999999 0 14\n",
     "90.00 B"},

    // Fields a megabyte long, read in fixed memory.
    {"above_midpoint_after_a_megabyte_of_zeros", MIDPOINT_BELOW_A, "90.00 A", '0', MEBIBYTE,
     "1 0 14\n"},
    {"a_megabyte_of_leading_zeros", "", "90.00 A", '0', MEBIBYTE, "270 0 0\n"},
    {"a_megabyte_of_zeros_after_the_point_is_zero", ".", "60.00 D", '0', MEBIBYTE, "1 90 90\n"},
    {"a_megabyte_of_integer_digits_is_beyond_the_range", "90 1", "30.00 F", '0', MEBIBYTE, " 90\n"},
    {"a_megabyte_of_exponent_leading_zeros", "90e-", "3.00 F", '0', MEBIBYTE, "1 0 0\n"},
    {"a_megabyte_long_exponent_is_beyond_the_range", "1e", "0.00 F", '9', MEBIBYTE, " 90 90\n"},
    {"a_megabyte_long_negative_exponent_is_zero", "90 1e-", "60.00 D", '9', MEBIBYTE, " 90\n"},
};

#undef MIDPOINT_BELOW_A
#undef SUBNORMAL_MIDPOINT
