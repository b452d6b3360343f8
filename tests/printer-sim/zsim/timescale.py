"""The simulator's delays in program time.

ZENTAG_TIME_SCALE shrinks the program's waits (45 s become 0.45 s at 0.01); the
printer's own delays (a restart, a late reply) shrink by the same factor so that the
two keep their proportions.
"""
import math
import os


def parse_scale(text):
    """The factor of a ZENTAG_TIME_SCALE text: 1 when unset, not a number or not above 0."""
    if text is None:
        return 1.0
    try:
        value = float(text.strip())
    except ValueError:
        return 1.0
    if not math.isfinite(value) or value <= 0:
        return 1.0
    return value


SCALE = parse_scale(os.environ.get("ZENTAG_TIME_SCALE"))


def real_seconds(program_seconds):
    """Real seconds of a delay given in the program's (unscaled) seconds."""
    try:
        seconds = float(program_seconds)
    except (TypeError, ValueError):
        return 0.0
    if not math.isfinite(seconds) or seconds <= 0:
        return 0.0
    return seconds * SCALE
