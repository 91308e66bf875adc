#!/usr/bin/env python3
"""The workflows' lint (.ci/lint_workflows.py) against copies of the
workflows, each with one fault planted: it must fail each, naming the
fault, and pass the copy left as it is."""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LINT = os.path.join(ROOT, ".ci", "lint_workflows.py")
WORKFLOWS = os.path.join(ROOT, ".github", "workflows")

# name, file, text, its replacement, what the lint must say
CASES = [
    ("as_it_is", "linux.yml", "", "", None),
    ("a_matrix_written_out", "linux.yml", "        step: ${{ fromJSON(needs.steps.outputs.steps) }}\n",
     "        step:\n          - test\n          - clang\n",
     "is not the list that .ci/run --json gives"),
    ("no_list_of_steps", "linux.yml", "bash .ci/run --json", "bash .ci/run --list",
     "no Linux job runs .ci/run --json"),
    ("a_matrix_from_no_output", "linux.yml", "fromJSON(needs.steps.outputs.steps)",
     "fromJSON(needs.steps.outputs.stepz)", 'property "stepz" is not defined'),
    ("a_missing_workflow_preset", "windows.yml", "--workflow --preset vs-test",
     "--workflow --preset vs-tests", "no workflow preset vs-tests in CMakePresets.json"),
    ("a_missing_preset", "macos.yml", "cmake --workflow --preset macos",
     "cmake --preset macos-arm && cmake --build --preset macos", "no preset macos-arm"),
    ("an_unquoted_expansion", "linux.yml", 'bash .ci/run "$STEP"', "bash .ci/run $STEP",
     "SC2086"),
    ("a_cd_unchecked", "windows.yml", "run: cmake --workflow --preset vs-test",
     "run: |\n          cd build\n          cmake --workflow --preset vs-test", "SC2164"),
    ("a_misspelt_key", "macos.yml", "timeout-minutes: 60", "timeout-minute: 60",
     'unexpected key "timeout-minute"'),
    ("an_undefined_matrix_value", "linux.yml", "STEP: ${{ matrix.step }}",
     "STEP: ${{ matrix.steps }}", 'property "steps" is not defined'),
    ("not_yaml", "macos.yml", "run: command -v gtar", "run: [ -x gtar", "not YAML"),
    ("a_retired_runner", "linux.yml", "runs-on: ubuntu-24.04\n    timeout-minutes: 90",
     "runs-on: ubuntu-22.04\n    timeout-minutes: 90",
     "runs on 'ubuntu-22.04', which is not a current image of the table"),
    ("an_unknown_runner", "windows.yml", "runs-on: windows-2025", "runs-on: windows-2099",
     'label "windows-2099" is unknown'),
    ("a_node20_checkout", "macos.yml",
     "actions/checkout@3d3c42e5aac5ba805825da76410c181273ba90b1 # v7.0.1",
     "actions/checkout@11bd71901bbe5b1630ceea73d27597364c9af683 # v4.2.2",
     "(v4.2.2), which runs on node20, which leaves the runners"),
    ("an_action_by_its_tag", "windows.yml",
     "actions/checkout@3d3c42e5aac5ba805825da76410c181273ba90b1 # v7.0.1",
     "actions/checkout@v7", "uses actions/checkout@v7, which is not pinned by its commit"),
    ("a_workflow_that_writes", "windows.yml", "permissions:\n  contents: read",
     "permissions:\n  contents: write", "not contents: read"),
    ("a_release_that_asks_for_more", "release.yml", "      attestations: write\n",
     "      attestations: write\n      packages: write\n", "which WRITE_PERMISSIONS"),
]


def main():
    tools = os.path.join(ROOT, "build", "workflow-tools")
    failed = 0
    for name, file, text, replacement, expected in CASES:
        with tempfile.TemporaryDirectory() as folder:
            copy = os.path.join(folder, "workflows")
            shutil.copytree(WORKFLOWS, copy)
            path = os.path.join(copy, file)
            with open(path) as f:
                original = f.read()
            if text and original.count(text) != 1:
                print("FAILED %s: %r is not once in %s" % (name, text, file))
                failed += 1
                continue
            with open(path, "w") as f:
                f.write(original.replace(text, replacement) if text else original)
            run = subprocess.run([sys.executable, LINT, "--workflows", copy, "--tools", tools],
                                 capture_output=True, text=True, timeout=600)
        said = run.stdout + run.stderr
        if expected is None and run.returncode != 0:
            print("FAILED %s: the lint failed the workflows as they are:\n%s" % (name, said))
            failed += 1
        elif expected is not None and (run.returncode == 0 or expected not in said):
            print("FAILED %s: the lint (status %d) did not say %r:\n%s"
                  % (name, run.returncode, expected, said))
            failed += 1
        else:
            print("%s: %s" % (name, "passed" if expected is None else "found: " + expected))
    print("lint_workflows_test: %d of %d cases passed" % (len(CASES) - failed, len(CASES)))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
