"""The program's texts as the tests expect them, for the Python tests: read
from tests/expected_texts.h, where they are written once."""
import os
import re

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected_texts.h")) as f:
    _TEXTS = dict(re.findall(r'inline constexpr char (\w+)\[\] = "([^"\\]*)";', f.read()))

PROMPT_START = _TEXTS["PROMPT_START"]
PROMPT_END = _TEXTS["PROMPT_END"]
PROMPTS = _TEXTS["PROMPTS"]
REPORT_LINE_START = _TEXTS["REPORT_LINE_START"]
PAUSE_TEXT = _TEXTS["PAUSE_TEXT"]


def prompt(number):
    """The prompt for grade `number` (1, 2 or 3)."""
    return PROMPT_START + str(number) + PROMPT_END


def report_line(report):
    """The report line, without its line end, showing `report`."""
    return REPORT_LINE_START + report


def expected_dialogue(report, line_end="\n"):
    """The whole dialogue from a pipe or a file, its report line showing
    `report` ("84.00 B")."""
    return PROMPTS + REPORT_LINE_START + report + line_end


if __name__ == "__main__":
    # For the shell: the dialogue whose report shows the argument, as a
    # program on a pipe writes it.
    import sys
    sys.stdout.write(expected_dialogue(sys.argv[1]))
