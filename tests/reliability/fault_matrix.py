#!/usr/bin/env python3
"""Whole updates through kestrix-flash against the emulated gamepad under injected faults.

Each row runs on a bus of its own, rows run in parallel. A row passes when the run either
succeeds with the gamepad's flash equal to the image and the header's version taken, or fails
with exit status 1 or 2 and one clear line on stderr, within the row's bound, without a crash or
a sanitizer report. Rows that name an outcome must end with it.

    fault_matrix.py [WORD ...]   run only the rows whose name contains one of the words
"""

import concurrent.futures
import os
import sys
import time
from dataclasses import dataclass, field

import rig

ANY = None  # success, or a clear failure of the transfer
IMAGE_SIZE = 3000  # 66 blocks: 65 of 46 bytes and one of 10
MARGIN = 10  # seconds past the bound before a run counts as hanging
# How long kestrix-flash waits for the gamepad to come back after its restart: the whole of it
# for a gamepad that restarts into normal mode, on top of the row's bound.
VERIFY_WAIT = 3


@dataclass
class Row:
    name: str
    options: list
    expect: object  # the outcome kestrix-flash must report, or ANY
    bound: float  # seconds within which kestrix-flash must have ended
    size: int = IMAGE_SIZE
    restart: str = "update"  # where CMD_RESTART leads the gamepad
    allowed: tuple = ("succeeded", "begin_failed", "transfer_failed", "finish_failed")


def leave_after(blocks):
    return ["--leave-after-blocks", str(blocks)]


# Bounds follow the host's waits: identification up to ~2 s, CMD_BEGIN up to ~33 s, a block up
# to 25 sends of ~0.2 s each (~5 s), finishing up to ~2 s, plus start-up and the transfer itself.
# The host counts its waits in reads of 10 ms and pauses of 1 ms, which a loaded machine
# stretches: at a load of 14 on 2 cores the begin wait took 55 s instead of 33. A row
# whose verdict hangs on how long such a wait lasts gets a bound that load cannot reach and a
# fault that outlasts it, or is judged by what the gamepad received.
# The slow rows come first so that the pool runs them alongside the rest. The host sends
# CMD_BEGIN once and then waits out its whole time for the answer, so a lost or spoilt answer
# to it ends the run after ~33 s: rows with high loss rates accept that outcome (ANY), rows with
# low rates use seeds whose answer to CMD_BEGIN arrives.
ROWS = [
    Row("erase 10 min, beyond the begin wait", ["--erase-ms", "600000"], "begin_failed", 120),
    Row("erase 20 s", ["--erase-ms", "20000"], "succeeded", 45),
    Row("drop 60 %", ["--drop-percent", "60", "--seed", "1"], ANY, 80),
    Row("drop 60 %, unnumbered", ["--drop-percent", "60", "--seed", "4", "--unnumbered"], ANY, 80),
    Row("delay 250 ms, beyond a block's wait", ["--delay-ms", "250"], "succeeded", 40, size=1000),
    Row("clean", [], "succeeded", 10),
    Row("clean, unnumbered", ["--unnumbered"], "succeeded", 10),
    Row("clean, restart into normal mode", [], "succeeded", 10, restart="normal"),
    Row("clean, unnumbered, restart into normal mode", ["--unnumbered"], "succeeded", 10,
        restart="normal"),
    Row("one-block image", [], "succeeded", 10, size=46),
    Row("image of one block and one byte", ["--unnumbered"], "succeeded", 10, size=47),
    Row("drop 1 %", ["--drop-percent", "1"], "succeeded", 15),
    Row("drop 10 %", ["--drop-percent", "10", "--seed", "2"], "succeeded", 20),
    Row("drop 10 %, unnumbered", ["--drop-percent", "10", "--seed", "3", "--unnumbered"],
        "succeeded", 20),
    Row("drop 30 %", ["--drop-percent", "30", "--seed", "2"], "succeeded", 40),
    Row("drop 30 %, unnumbered", ["--drop-percent", "30", "--seed", "5", "--unnumbered"],
        "succeeded", 40),
    Row("drop 100 %", ["--drop-percent", "100"], "not_answering", 10),
    Row("delay 3 ms", ["--delay-ms", "3"], "succeeded", 15),
    Row("delay 8 ms, jitter 4 ms, around the read time-out", ["--delay-ms", "8", "--jitter-ms", "4"],
        "succeeded", 20),
    Row("delay 15 ms, beyond the read time-out", ["--delay-ms", "15"], "succeeded", 20),
    Row("delay 15 ms, jitter 30 ms", ["--delay-ms", "15", "--jitter-ms", "30"], "succeeded", 30),
    Row("delay 40 ms, jitter 40 ms, unnumbered",
        ["--delay-ms", "40", "--jitter-ms", "40", "--unnumbered"], "succeeded", 40),
    Row("jitter 9 ms", ["--jitter-ms", "9"], "succeeded", 15),
    Row("latency 2 ms on the USB frame clock", ["--latency-ms", "2", "--frame-clock"],
        "succeeded", 15),
    Row("duplicated replies", ["--duplicate"], "succeeded", 10),
    Row("duplicated replies, unnumbered", ["--duplicate", "--unnumbered"], "succeeded", 10),
    Row("foreign echo first", ["--wrong-echo-first"], "succeeded", 10),
    Row("error status first", ["--error-status-first"], "succeeded", 10),
    Row("foreign echo, error status, duplicates",
        ["--wrong-echo-first", "--error-status-first", "--duplicate"], "succeeded", 10),
    Row("foreign echo first, delay 15 ms", ["--wrong-echo-first", "--delay-ms", "15"],
        "succeeded", 20),
    Row("duplicates, drop 10 %", ["--duplicate", "--drop-percent", "10", "--seed", "2"],
        "succeeded", 20),
    Row("corrupt 10 %", ["--corrupt-percent", "10", "--seed", "1"], "succeeded", 20),
    Row("corrupt 30 %", ["--corrupt-percent", "30", "--seed", "2"], "succeeded", 40),
    Row("corrupt 10 %, drop 10 %, jitter 5 ms",
        ["--corrupt-percent", "10", "--drop-percent", "10", "--jitter-ms", "5", "--seed", "1"],
        "succeeded", 30),
    Row("error status first, corrupt 10 %, unnumbered",
        ["--error-status-first", "--corrupt-percent", "10", "--seed", "1", "--unnumbered"],
        "succeeded", 20),
    Row("5 KB image, drop 10 %, jitter 5 ms",
        ["--drop-percent", "10", "--jitter-ms", "5", "--seed", "2"], "succeeded", 30, size=5000),
    Row("no answer to identification", ["--no-identify"], "not_answering", 10),
    Row("leaves at identification", ["--leave-at", "identify"], "not_found", 10),
    Row("erase 1 s", ["--erase-ms", "1000"], "succeeded", 15),
    Row("leaves at begin", ["--leave-at", "begin"], "begin_failed", 15),
    Row("leaves after 1 block", leave_after(1), "transfer_failed", 15),
    Row("leaves at 10 % of the blocks", leave_after(7), "transfer_failed", 15),
    Row("leaves at 50 % of the blocks", leave_after(33), "transfer_failed", 15),
    Row("leaves at 50 % of the blocks, unnumbered", leave_after(33) + ["--unnumbered"],
        "transfer_failed", 15),
    Row("leaves at 99 % of the blocks (the last)", leave_after(65), "transfer_failed", 15),
    Row("silent from the first block", ["--silent-after-blocks", "0"], "transfer_failed", 15),
    Row("silent at 50 % of the blocks", ["--silent-after-blocks", "33"], "transfer_failed", 15),
    Row("leaves at finish", ["--leave-at", "finish"], "finish_failed", 15),
    Row("leaves at restart", ["--leave-at", "restart"], "succeeded", 10, restart="normal"),
    # Requests lost on the way are resent after a block's wait, like lost answers. Late replies
    # alone are taken for the resent block. Together with replies later than a block's wait,
    # a lost block is acknowledged by the late answer to the block before it: the host cannot
    # tell (an acknowledgement names no address), and the boot loader refuses the finish. The
    # host sends CMD_RESTART once; a lost one leaves the gamepad in its boot loader, so rows
    # that may lose it do not wait for the restart.
    Row("lose 10 %", ["--lose-percent", "10", "--seed", "1"], "succeeded", 20),
    Row("lose 30 %, unnumbered", ["--lose-percent", "30", "--seed", "2", "--unnumbered"],
        "succeeded", 40),
    Row("late 20 % by 250 ms", ["--late-percent", "20", "--seed", "1"], "succeeded", 40),
    # Whether the late answers fall into the next block's wait depends on how long the host's 20
    # reads take against the 250 ms: on an idle machine (~200 ms) they do and the finish is
    # refused; on a loaded one the reads outlast the delay, each lost block is sent again, and
    # the update succeeds. Either way the report must agree with what the gamepad took.
    Row("lose 10 %, delay 250 ms: late acknowledgements taken for lost blocks",
        ["--lose-percent", "10", "--delay-ms", "250", "--seed", "1"], ANY, 45, size=1000,
        allowed=("finish_failed", "succeeded")),
    Row("lose 10 %, delay 100 ms, late 20 % by 250 ms",
        ["--lose-percent", "10", "--delay-ms", "100", "--late-percent", "20", "--seed", "1"],
        ANY, 60, size=1000, restart="normal", allowed=("succeeded", "finish_failed")),
]
# A duplicated or late acknowledgement that meets a lost request is taken for the lost block's
# (nothing but the command code ties a reply to its request), so these may end in
# finish_failed; what they must never do is end in success with a flash that differs from the
# image, which the checks below refuse for every row. Several seeds each, as the coincidence is
# rare in any one run.
ROWS += [
    Row("duplicates, lose 1 %%, seed %d" % seed,
        ["--duplicate", "--lose-percent", "1", "--seed", str(seed)], ANY, 30,
        restart="normal", allowed=("succeeded", "finish_failed", "transfer_failed"))
    for seed in range(1, 7)
] + [
    Row("lose 5 %%, late 10 %% by 250 ms, seed %d" % seed,
        ["--lose-percent", "5", "--late-percent", "10", "--late-ms", "250", "--seed", str(seed)],
        ANY, 45, restart="normal", allowed=("succeeded", "finish_failed", "transfer_failed"))
    for seed in range(1, 7)
]


@dataclass
class Verdict:
    row: Row
    outcome: str = "-"
    exit_code: object = "-"
    seconds: float = 0.0
    flash_equal: bool = False
    problems: list = field(default_factory=list)


def check_reported_version(work, gamepad, version, beta, verdict):
    """The gamepad comes back in update mode and must report the new version."""
    if not rig.wait_for(lambda: any(e.get("what") == "restarting" for e in gamepad.log()),
                        10 * rig.TIME_SCALE):
        verdict.problems.append("the gamepad did not restart")
        return
    info = rig.run(["info", "--bus", work.bus, "--wait", str(10 * rig.TIME_SCALE), "--json"],
                   30 * rig.TIME_SCALE + MARGIN)
    events = info.json_lines()
    pads = events[-1].get("gamepads", []) if events else []
    if info.returncode != 0 or len(pads) != 1 or pads[0].get("version_hundredths") != version \
            or pads[0].get("beta") != beta:
        verdict.problems.append("after the restart info says %r (exit %r)" %
                                (events[-1] if events else info.stderr.strip(), info.returncode))


def check_failure(result, verdict):
    if result.returncode not in (1, 2):
        verdict.problems.append("exit status %r" % result.returncode)
    problem = rig.clear_message_problem(result.stderr)
    if problem:
        verdict.problems.append(problem)


def run_row(row):
    verdict = Verdict(row)
    work = rig.Workdir()
    gamepad = None
    try:
        # Versions and images differ from row to row, so that no row passes on another's data.
        version, beta = 310 + len(row.name) % 50, len(row.name) % 3
        content, image = rig.record(rig.UPDATE_MODE_ID, row.size, version=version, beta=beta,
                                    start=0x2000, seed=len(row.name))
        other, _ = rig.record(0x1A41, 64, version=999)
        package = work.write("firmware.dat", other + content)
        gamepad = rig.Gamepad(work, "--version", "123", "--restart-into", row.restart,
                              *row.options)
        bound = row.bound * rig.TIME_SCALE + (VERIFY_WAIT if row.restart == "normal" else 0)
        result = rig.run(["flash", package, "--bus", work.bus, "--yes", "--json",
                          "--verify-wait", str(VERIFY_WAIT)], bound + MARGIN)
        verdict.seconds = result.seconds
        verdict.exit_code = result.returncode if result.returncode is not None else "killed"
        final = result.outcome()
        verdict.outcome = final["outcome"] if final else "-"

        if result.returncode is None:
            verdict.problems.append("still running %.0f s after its bound: a hang" % MARGIN)
        elif result.returncode < 0:
            verdict.problems.append("crashed with signal %d" % -result.returncode)
        elif result.seconds > bound:
            verdict.problems.append("took %.1f s, bound %.0f s" % (result.seconds, bound))
        if final and final.get("exit_code") != result.returncode:
            verdict.problems.append("result line says exit %r" % final.get("exit_code"))
        if row.expect is not ANY and verdict.outcome != row.expect:
            verdict.problems.append("expected %s" % row.expect)
        if row.expect is ANY and verdict.outcome not in row.allowed:
            verdict.problems.append("outcome outside %s" % "/".join(row.allowed))

        if result.returncode == 0 and row.restart == "update":
            check_reported_version(work, gamepad, version, beta, verdict)
        # A lost CMD_RESTART leaves the gamepad in its boot loader, where it may be found.
        if result.returncode == 0 and "--lose-percent" not in row.options:
            verified = True if row.restart == "update" else None
            if final.get("verified") is not verified:
                verdict.problems.append("verified %r after a restart into %s mode" %
                                        (final.get("verified"), row.restart))
        emulator_status = gamepad.stop()
        verdict.flash_equal = gamepad.flash() == image
        if result.returncode == 0:
            if not verdict.flash_equal:
                verdict.problems.append("success, but the flash differs from the image")
            taken = gamepad.taken_version_word()
            if taken != version | (beta << 16):
                verdict.problems.append("success, but the gamepad took version word %r" % taken)
        elif result.returncode is not None and result.returncode >= 0:
            check_failure(result, verdict)
            if not verdict.flash_equal and gamepad.taken_version_word() is not None:
                verdict.problems.append("failure, but the gamepad took the finish of a flash "
                                        "that differs from the image")
        if emulator_status != 0:
            verdict.problems.append("the emulator ended with %r" % emulator_status)
        for who, text in (("kestrix-flash", result.stderr), ("emulator", gamepad.stderr())):
            report = rig.sanitizer_report(text)
            if report:
                verdict.problems.append("%s: %s" % (who, report))
    except Exception as error:  # a broken row is a failed row, never a broken matrix
        verdict.problems.append("%s: %s" % (type(error).__name__, error))
    finally:
        if gamepad:
            gamepad.stop()
        work.cleanup()
    return verdict


def print_table(verdicts):
    rows = [("scenario", "outcome", "exit", "time s", "bound s", "flash = image", "verdict")]
    for v in verdicts:
        rows.append((v.row.name, v.outcome, str(v.exit_code), "%.1f" % v.seconds,
                     "%.0f" % (v.row.bound * rig.TIME_SCALE), "yes" if v.flash_equal else "no",
                     "pass" if not v.problems else "FAIL: " + "; ".join(v.problems)))
    widths = [max(len(r[i]) for r in rows) for i in range(len(rows[0]) - 1)]
    for r in rows:
        print("  ".join(c.ljust(w) for c, w in zip(r, widths)) + "  " + r[-1])


def main(words):
    rows = [r for r in ROWS if not words or any(w in r.name for w in words)]
    jobs = int(os.environ.get("KESTRIX_MATRIX_JOBS", "5"))
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        verdicts = list(pool.map(run_row, rows))
    print_table(verdicts)
    failed = sum(1 for v in verdicts if v.problems)
    print("%d passed, %d failed (%d scenarios, %d at a time, %.0f s, time scale %g)" %
          (len(verdicts) - failed, failed, len(verdicts), jobs, time.monotonic() - started,
           rig.TIME_SCALE))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
