// Writes each input of the report case table to a file of its own in the
// directory named on the command line: the fuzzers' seed corpus.  The
// megabyte-long cases are left to the end-to-end tests: fuzzers work on
// short inputs.

#include <fstream>
#include <iostream>
#include <string>

#include "../report_cases.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: write_seed_corpus DIRECTORY\n";
        return 2;
    }
    for (const ReportCase& c : report_cases) {
        if (c.padding_length > 0)
            continue;
        std::ofstream file(std::string(argv[1]) + "/" + c.name, std::ios::binary);
        file << input_of(c);
        if (!file) {
            std::cerr << "write_seed_corpus: cannot write " << c.name << '\n';
            return 1;
        }
    }
    return 0;
}
