"""The checks of an end-to-end run: each said as it is made, the failed ones kept."""
import time

failures = []


def check(condition, what):
    print(("ok: " if condition else "FAILED: ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def wait_until(condition, seconds, what):
    """Whether condition came true within seconds; checked (and said) once the time is up."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.25)
    return check(condition(), what)
