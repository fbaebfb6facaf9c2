"""Wine-side benchmark of Numora.DLL; reports figures, asserts nothing.

    NUMORA_BUILD_DIR=build/windows python3 tests/wine/bench_hooklib.py [rounds]

1. The cost of one keypad event in each procedure (called in-process as the hook calls it)
   against the registry reads and the family detection that every event must make.
2. End-to-end latency from keybd_event in one process to the first key message in the target
   window of another, with the alphabet hook installed and without any hook.
Results are printed and written to artifacts/bench-hooklib.txt.
"""

import os
import statistics
import sys

from rig import Rig
from settings_names import KEY as SETTINGS, LOG

HERE = os.path.dirname(os.path.abspath(__file__))


def read_pairs(path, tag=None):
    with open(path) as f:
        rows = [line.split() for line in f if line.strip()]
    return [row for row in rows if tag is None or row[0] == tag]


def latency(rig, work, rounds, selector):
    received = os.path.join(work, f"received-{selector}.txt")
    target = rig.start(rig.prog("keytarget"), [rig.windows_path(received)])
    rig.wait_for(lambda: os.path.exists(received) and "ready" in open(received).read(), 30)
    host = None
    stop = os.path.join(work, f"stop-{selector}")
    if selector:
        host = rig.start(rig.prog("hook_host"), [rig.windows_path(stop), selector])
        rig.wait_for(lambda: os.path.exists(stop + ".result"), 30)
    sends = os.path.join(work, f"sends-{selector}.txt")
    rig.run(rig.prog("hook_bench"), [rig.windows_path(sends), "latency", rounds], timeout=600)
    expected_vk = "4B" if selector == 1 else "26"  # K from the alphabet mode, else keypad 8
    rig.wait_for(lambda: len(read_pairs(received, "D")) >= rounds, 30)
    arrivals = [int(row[5]) for row in read_pairs(received, "D") if row[1] == expected_vk]
    sent = [float(row[2]) for row in read_pairs(sends, "send")]
    open(stop, "w").close()
    if host:
        host.wait(30)
        rig.stop(host)
    rig.stop(target)
    delays = [(a - s) / 1000 for s, a in zip(sent, arrivals)]
    return statistics.median(delays), statistics.quantiles(delays, n=100)[98]


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    lines = []
    with Rig("bench-hooklib") as rig:
        rig.set_windows_version("win2k")
        rig.reg_add(SETTINGS, LOG, "REG_DWORD", 0)
        work = rig.root
        costs = os.path.join(work, "costs.txt")
        rig.run(rig.prog("hook_bench"), [rig.windows_path(costs)], timeout=600)
        for name, value in read_pairs(costs):
            lines.append(f"{name:<20} {float(value):8.2f} us")
        rig.numlock(False)
        for label, selector in (("no hook", 0), ("alphabet hook", 1)):
            median, p99 = latency(rig, work, rounds, selector)
            lines.append(f"latency {label:<13} median {median:6.2f} ms  p99 {p99:6.2f} ms")
    report = "\n".join(lines)
    print(report)
    out = os.path.join(HERE, "..", "..", "artifacts")
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "bench-hooklib.txt"), "w") as f:
        f.write(report + "\n")


if __name__ == "__main__":
    main()
