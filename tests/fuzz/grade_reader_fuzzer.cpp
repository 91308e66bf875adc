// Checks the grade reader against a model of it on arbitrary bytes: regular
// expressions for the field it must take, and the exact rounding model
// (decimal arithmetic, no C library conversion, so a platform's fault in
// one cannot hide in the other) for the value.  Up to four reads run one
// after another on the same stream, as the dialogue's do.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include "grade_reader.h"
#include "rounding_model.h"

namespace {

// Every text that can still grow into a number: the reader takes the
// longest of these.  The set is closed under prefixes.
const std::regex can_continue(R"([+-]?(\.?|([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]*)?))");
const std::regex whole_number(R"([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)");

[[noreturn]] void reject(const std::string& rest, const char* why)
{
    std::fprintf(stderr, "grade reader differs from the model (%s) on \"%s\"\n", why, rest.c_str());
    std::abort();
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The longest prefix of `text` that can still become a number.
std::size_t field_length(const std::string& text)
{
    // Only these characters can be in a field; past the first other one,
    // a binary search over the prefix-closed set finds the end.
    std::size_t low = 0;
    std::size_t high = text.find_first_not_of("0123456789+-.eE");
    if (high == std::string::npos)
        high = text.size();
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (std::regex_match(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(middle),
                             can_continue))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::size_t at = 0;
    bool failed = false;
    bool ended = false;

    for (int read = 0; read < 4; read++) {
        const std::string rest = input.substr(at);
        float grade = -1.0f;
        read_grade(in, grade);
        const bool fail = in.fail();
        const bool eof = in.eof();
        in.clear();
        const auto position = static_cast<std::size_t>(in.tellg());
        in.setstate((fail ? std::ios::failbit : std::ios::goodbit) |
                    (eof ? std::ios::eofbit : std::ios::goodbit));

        // A stream that has failed or ended fails at once and takes nothing.
        if (failed || ended) {
            if (!fail || position != at || bits_of(grade) != 0)
                reject(rest, "read after a failed or ended read");
            continue;
        }

        std::size_t start = 0;
        while (start < rest.size() && is_space(rest[start]))
            start++;
        const std::string field = rest.substr(start, field_length(rest.substr(start)));
        const std::size_t end = at + start + field.size();

        bool expect_fail = !std::regex_match(field, whole_number);
        std::uint32_t expect_bits = 0;
        if (!expect_fail) {
            bool negative;
            expect_fail = !nearest_float_bits(decimal_of(field, negative), expect_bits);
            if (expect_fail)
                expect_bits = 0;
            else if (negative)
                expect_bits |= 0x80000000;
        }

        if (position != end)
            reject(rest, "characters taken");
        if (eof != (end == input.size()))
            reject(rest, "end of input");
        if (fail != expect_fail)
            reject(rest, "failed or not");
        if (bits_of(grade) != expect_bits)
            reject(rest, "value");
        at = position;
        failed = fail;
        ended = eof;
    }
    return 0;
}
