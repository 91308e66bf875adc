// The program's texts, then the case table and the dialogue each case must
// show, as JSON lines for the web build's tests (tests/web_test.js), which run under node and in a
// browser and cannot read a C++ header.

#include <cstdio>
#include <string>

#include "expected_texts.h"
#include "report_cases.h"

namespace {

void print_json_string(const std::string& text)
{
    std::putchar('"');
    for (const char c : text) {
        if (c == '"' || c == '\\')
            std::printf("\\%c", c);
        else if (static_cast<unsigned char>(c) < 0x20)
            std::printf("\\u%04x", static_cast<unsigned>(c));
        else
            std::putchar(c);
    }
    std::putchar('"');
}

} // namespace

int main()
{
    // First the texts, from which the tests build each screen.
    std::printf("{\"texts\": {");
    const char* const texts[][2] = {{"PROMPT_START", PROMPT_START},
                                    {"PROMPT_END", PROMPT_END},
                                    {"REPORT_LINE_START", REPORT_LINE_START},
                                    {"PAUSE_TEXT", PAUSE_TEXT}};
    for (const auto& text : texts) {
        std::printf("%s\"%s\": ", &text == &texts[0] ? "" : ", ", text[0]);
        print_json_string(text[1]);
    }
    std::printf("}}\n");
    for (const ReportCase& c : report_cases) {
        std::printf("{\"name\": ");
        print_json_string(c.name);
        std::printf(", \"input\": ");
        print_json_string(c.input);
        std::printf(", \"padding\": ");
        print_json_string(std::string(c.padding_length > 0 ? 1 : 0, c.padding));
        std::printf(", \"padding_length\": %zu, \"after_padding\": ", c.padding_length);
        print_json_string(c.after_padding);
        std::printf(", \"report\": ");
        print_json_string(c.report);
        std::printf(", \"dialogue\": ");
        print_json_string(expected_dialogue(c.report));
        std::printf("}\n");
    }
    return 0;
}
