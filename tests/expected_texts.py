"""The program's texts as the tests expect them, for the Python tests: read
from tests/expected_texts.h, where they are written once."""
import os
import re

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "expected_texts.h")) as f:
    _TEXTS = dict(re.findall(r'inline constexpr char (\w+)\[\] = "([^"\\]*)";', f.read()))

PROMPTS = _TEXTS["PROMPTS"]
REPORT_LINE_START = _TEXTS["REPORT_LINE_START"]
PAUSE_TEXT = _TEXTS["PAUSE_TEXT"]


def expected_dialogue(report, line_end="\n"):
    """The whole dialogue from a pipe or a file, its report line showing
    `report` ("84.00 B")."""
    return PROMPTS + REPORT_LINE_START + report + line_end
