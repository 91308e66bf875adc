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

// What a read of `rest` must do: how much of it it takes, whether it
// fails, and the float it gives (0 when it fails).
struct ExpectedRead {
    std::size_t length;
    bool fail;
    std::uint32_t bits;
};

ExpectedRead expected_read(const std::string& rest)
{
    std::size_t start = 0;
    while (start < rest.size() && is_space(rest[start]))
        start++;
    const std::string field = rest.substr(start, field_length(rest.substr(start)));
    ExpectedRead expected{start + field.size(), !std::regex_match(field, whole_number), 0};
    if (expected.fail)
        return expected;
    bool negative = false;
    expected.fail = !nearest_float_bits(decimal_of(field, negative), expected.bits);
    if (expected.fail)
        expected.bits = 0;
    else if (negative)
        expected.bits |= 0x80000000;
    return expected;
}

// One read, and what it left: failed, ended, and where the stream is.
struct Read {
    float grade = -1.0f;
    bool fail = false;
    bool eof = false;
    std::size_t position = 0;
};

Read read_one(std::istringstream& in)
{
    Read read;
    read_grade(in, read.grade);
    read.fail = in.fail();
    read.eof = in.eof();
    // tellg answers only on a good stream; the state is put back after.
    in.clear();
    read.position = static_cast<std::size_t>(in.tellg());
    in.setstate((read.fail ? std::ios::failbit : std::ios::goodbit) |
                (read.eof ? std::ios::eofbit : std::ios::goodbit));
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::istringstream in(input);
    std::size_t at = 0;
    bool failed = false;
    bool ended = false;

    for (int count = 0; count < 4; count++) {
        const std::string rest = input.substr(at);
        const Read read = read_one(in);

        // A stream that has failed or ended fails at once and takes nothing.
        if (failed || ended) {
            if (!read.fail || read.position != at || bits_of(read.grade) != 0)
                reject(rest, "read after a failed or ended read");
            continue;
        }

        const ExpectedRead expected = expected_read(rest);
        const std::size_t end = at + expected.length;
        if (read.position != end)
            reject(rest, "characters taken");
        if (read.eof != (end == input.size()))
            reject(rest, "end of input");
        if (read.fail != expected.fail)
            reject(rest, "failed or not");
        if (bits_of(read.grade) != expected.bits)
            reject(rest, "value");
        at = read.position;
        failed = read.fail;
        ended = read.eof;
    }
    return 0;
}
