#pragma once

// What is typed, and the figure and letter the report line must then show.
// The end-to-end tests check every case against the built program, and the
// fuzzer starts from these inputs.
struct ReportCase {
    const char* name;
    const char* input;
    const char* report;
};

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
};
