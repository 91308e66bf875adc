// Feeds arbitrary bytes to the dialogue and checks that the output is still
// the three prompts and one well-formed report line.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "expected_texts.h"
#include "grade_dialogue.h"

namespace {

char letter_for(double average)
{
    if (average >= 90)
        return 'A';
    if (average >= 80)
        return 'B';
    if (average >= 70)
        return 'C';
    if (average >= 60)
        return 'D';
    return 'F';
}

[[noreturn]] void reject(const std::string& output, const char* why)
{
    std::fprintf(stderr, "bad output (%s): \"%s\"\n", why, output.c_str());
    std::abort();
}

// "-"? digits "." digit digit, or an infinity.
bool is_figure(const std::string& figure)
{
    if (figure == "inf" || figure == "-inf")
        return true;
    std::size_t i = !figure.empty() && figure[0] == '-' ? 1 : 0;
    std::size_t digits = 0;
    while (i < figure.size() && figure[i] >= '0' && figure[i] <= '9') {
        i++;
        digits++;
    }
    return digits > 0 && figure.size() == i + 3 && figure[i] == '.' && figure[i + 1] >= '0' &&
           figure[i + 1] <= '9' && figure[i + 2] >= '0' && figure[i + 2] <= '9';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream out;
    grade_dialogue(in, out);
    const std::string output = out.str();

    const std::string head = std::string(PROMPTS) + REPORT_LINE_START;
    if (output.compare(0, head.size(), head) != 0)
        reject(output, "prompts");
    const std::size_t space = output.find(' ', head.size());
    if (space == std::string::npos || output.size() != space + 3 || output.back() != '\n')
        reject(output, "shape");
    const std::string figure = output.substr(head.size(), space - head.size());
    const char letter = output[space + 1];
    if (!is_figure(figure))
        reject(output, "figure");

    // The letter comes from the unrounded average, which lies within half a
    // hundredth of the figure shown.
    const double shown = std::strtod(figure.c_str(), nullptr);
    if (letter != letter_for(shown - 0.005) && letter != letter_for(shown + 0.005))
        reject(output, "letter");
    return 0;
}
