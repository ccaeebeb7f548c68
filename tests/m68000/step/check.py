"""Runs m68k-step on every <case>.in beside this file and compares its output with <case>.out.

The expected exit status follows from the expected output: 2 when it starts with "error line",
1 when it starts with another "error", else 0.
"""
import pathlib
import subprocess
import sys


def main():
    tool, folder = sys.argv[1], pathlib.Path(sys.argv[2])
    failures = 0
    cases = sorted(folder.glob("*.in"))
    for case in cases:
        expected = case.with_suffix(".out").read_text()
        status = 2 if expected.startswith("error line") else 1 if expected.startswith("error") else 0
        with case.open() as stdin:
            run = subprocess.run([tool], stdin=stdin, capture_output=True, text=True)
        if run.stdout != expected or run.returncode != status:
            failures += 1
            print(f"{case.name}: exit {run.returncode} (expected {status})")
            print("--- expected\n" + expected + "--- got\n" + run.stdout + run.stderr)
    print(f"{len(cases) - failures} of {len(cases)} cases pass")
    return 1 if failures or not cases else 0


if __name__ == "__main__":
    sys.exit(main())
