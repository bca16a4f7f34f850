"""The checks of an end-to-end run: each said as it is made, the failed ones kept."""
failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition
