#!/usr/bin/env python3
"""The program's texts where the documents show them, held to the tests'
model (tests/expected_texts.h):

  - every example session of README.md and of the manual page is run
    against the built program, and must show what the program shows (a
    session typed at the terminal is run with the same grades piped in,
    and shown as the terminal would: each grade echoed after its prompt,
    the pause's text last);
  - every document quotes each text as often as QUOTED says, so that a
    text changed in the model and the program but not in a document
    fails here, naming the document and the text.

Usage: docs_texts_test.py PROGRAM SOURCE
"""
import os
import re
import subprocess
import sys

from expected_texts import PAUSE_TEXT, PROMPT_START, PROMPTS, REPORT_LINE_START, prompt

# How often each document quotes each text, sessions included.
QUOTED = {
    "README.md": {"PROMPT_START": 6, "REPORT_LINE_START": 2, "PAUSE_TEXT": 3},
    "docs/grade-average.1": {"PROMPT_START": 9, "REPORT_LINE_START": 3, "PAUSE_TEXT": 2},
    "docs/DEVELOPING.md": {"PROMPT_START": 1, "REPORT_LINE_START": 1},
    "docs/README-Windows.txt": {"PAUSE_TEXT": 1},
}
TEXTS = {"PROMPT_START": PROMPT_START, "REPORT_LINE_START": REPORT_LINE_START,
         "PAUSE_TEXT": PAUSE_TEXT.rstrip()}


def plain_man(text):
    """The manual page's text without its fonts and with its quotes."""
    text = re.sub(r"\\f[BIRP]", "", text)
    return text.replace(r"\(lq", "\u201c").replace(r"\(rq", "\u201d").replace(r"\e", "\\")


def sessions(text):
    """Each example session: its command line and the lines it shows."""
    found = []
    for block in re.findall(r"^```\n(.*?)^```$", text, re.S | re.M) + \
            re.findall(r"^\.nf\n(.*?)^\.fi$", text, re.S | re.M):
        lines = block.rstrip("\n").split("\n")
        if lines[0].startswith("$ ") and "grade-average" in lines[0]:
            found.append((lines[0][2:], lines[1:]))
    return found


def shown_by_the_program(program, command, shown):
    """What the session must show, from a run of the program; None where
    the session is not one this check can run."""
    piped = re.fullmatch(r"printf '([^']*)' \| \S*grade-average", command)
    if piped:
        typed = piped.group(1).encode().decode("unicode_escape")
    elif re.fullmatch(r"\S*grade-average", command):
        # Typed at the terminal: the grades are what follows each prompt.
        typed = "".join(line[len(prompt(n)):] + "\n" for n, line in enumerate(shown[:3], 1)
                        if line.startswith(prompt(n)))
    else:
        return None
    run = subprocess.run([program], input=typed.encode(), stdout=subprocess.PIPE, timeout=30)
    output = run.stdout.decode()
    if piped:
        return output.rstrip("\n").split("\n")
    if not output.startswith(PROMPTS):
        return ["(the program wrote %r, not the model's prompts)" % output]
    grades = typed.split("\n")
    return [prompt(n) + grades[n - 1] for n in (1, 2, 3)] + \
        [output[len(PROMPTS):].rstrip("\n"), PAUSE_TEXT.rstrip()]


def main():
    program, source = sys.argv[1:3]
    wrong = []
    ran = 0
    for document, counts in QUOTED.items():
        with open(os.path.join(source, document), encoding="utf-8") as f:
            text = f.read()
        if document.endswith(".1"):
            text = plain_man(text)
        for name, count in counts.items():
            found = text.count(TEXTS[name])
            if found != count:
                wrong.append("%s quotes %s (%r) %d times, not %d: a quote of the text is "
                             "out of date, or the count in %s is" % (document, name, TEXTS[name],
                                                                       found, count, __file__))
        for command, shown in sessions(text):
            expected = shown_by_the_program(program, command, shown)
            if expected is None:
                continue
            ran += 1
            if shown != expected:
                wrong.append("%s's session `%s` shows\n  %s\nbut the program shows\n  %s"
                             % (document, command, "\n  ".join(shown), "\n  ".join(expected)))
    if ran < 4:
        wrong.append("only %d sessions found in the documents, not the 4 they hold" % ran)
    if wrong:
        sys.exit("\n".join(wrong))
    print("docs_texts_test: %d sessions as the program shows them, and every quote of its texts "
          "as the model has it" % ran)


if __name__ == "__main__":
    main()
