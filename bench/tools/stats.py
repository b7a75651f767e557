"""Medians with their spread, ratios taken pair by pair, and the formatting of both."""
import statistics


def spread(values):
    """(median, min, max) of the values, or None for none."""
    values = [v for v in values if v is not None]
    if not values:
        return None
    return statistics.median(values), min(values), max(values)


def pair_ratios(numerators, denominators):
    """Ratio of each pair (same repetition), skipping pairs with a zero denominator."""
    return [n / d for n, d in zip(numerators, denominators) if n is not None and d]


def fmt_time(seconds):
    if seconds < 0:
        return "-" + fmt_time(-seconds)
    if seconds >= 1:
        return "%.2f s" % seconds
    if seconds >= 1e-3:
        return "%.3g ms" % (seconds * 1e3)
    if seconds >= 1e-6:
        return "%.3g µs" % (seconds * 1e6)
    return "%.3g ns" % (seconds * 1e9)


def fmt_number(value):
    if isinstance(value, int) or float(value).is_integer():
        return "%d" % value
    return "%.3g" % value


def fmt_kib(kib):
    return "%.1f MiB" % (kib / 1024)


def fmt_ratio(value):
    return "%.3f" % value if value < 10 else "%.1f" % value


def fmt_spread(triple, fmt):
    """"median [min – max]" in the given unit; "–" when there is nothing."""
    if triple is None:
        return "–"
    median, low, high = triple
    if low == high:
        return fmt(median)
    return "%s [%s – %s]" % (fmt(median), fmt(low), fmt(high))
