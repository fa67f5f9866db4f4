"""What the checks of .ci/ share: the differences they report, a few and then
a count, and the programs they find in a build tree."""
import os
import sys

# Differences printed in all.
SHOWN_IN_ALL = 40


class Failures:
    """Counts differences and prints the first SHOWN_IN_ALL of them, each as
    "CHECK: WHERE: WHAT" on standard error."""

    def __init__(self, check):
        self.check = check
        self.count = 0

    def add(self, where, what):
        self.count += 1
        if self.count <= SHOWN_IN_ALL:
            print(f"{self.check}: {where}: {what}", file=sys.stderr)
        elif self.count == SHOWN_IN_ALL + 1:
            print(f"{self.check}: more differences left out", file=sys.stderr)


def find_program(check, build_dir, name):
    """The program name in the build tree (or its fuzz/ or tools/); ends the
    check when it is not there."""
    for sub in ("", "fuzz", "tools"):
        path = os.path.join(build_dir, sub, name)
        if os.path.isfile(path) and os.access(path, os.X_OK):
            return path
    sys.exit(f"{check}: no {name} in {build_dir}")


def show_difference(got, expected, extra="not expected"):
    """What two Counters of notes (channel, key, start, end, velocity) hold
    that the other does not: how many, and the first few by start and key."""
    missing = expected - got
    unexpected = got - expected
    parts = []
    if missing:
        parts.append(f"{sum(missing.values())} notes missing, first "
                     f"{sorted(missing.elements(), key=lambda n: (n[2], n[1], n[3]))[:4]}")
    if unexpected:
        parts.append(f"{sum(unexpected.values())} notes {extra}, first "
                     f"{sorted(unexpected.elements(), key=lambda n: (n[2], n[1], n[3]))[:4]}")
    return "; ".join(parts) + " (channel, key, start, end, velocity)"
