"""Benchmark (reported, never asserted): on a 64-bit system, the idle cost of the 64-bit companion
against that of the resident program that starts it, measured over the same interval. The
report is printed and kept in artifacts/wine-resident/bench-companion.txt."""

import os
import time
import unittest

from test_companion import COMPANION, windows_processes
from test_resident import Resident, ResidentTestCase, artifact
from test_resident_bench import INTERVAL, SETTLE, cpu_seconds, memory_kib


class CompanionBenchmark(ResidentTestCase):

    kind = "wine64"

    def test_idle_cost_of_the_companion_against_the_resident_program(self):
        resident = Resident(self.rig)
        resident.install()
        resident.start()
        companion = self.rig.wait_for(lambda: windows_processes(self.rig, COMPANION), 20,
                                      "no companion started")[0]
        processes = [("Numora.exe, idle", resident.proc.pid), (f"{COMPANION}, idle", companion),
                     ("wineserver", self.rig._server.proc.pid)]
        time.sleep(SETTLE)
        start = time.monotonic()
        before = [cpu_seconds(pid) for _, pid in processes]
        time.sleep(INTERVAL)
        elapsed = time.monotonic() - start
        lines = [f"Idle cost on a 64-bit system over {INTERVAL:.0f} s "
                 f"(Wine, {os.cpu_count()} cores)",
                 f"{'':22} {'CPU':>7} {'RSS KiB':>9} {'anon KiB':>9}"]
        for (name, pid), spent in zip(processes, before):
            cpu = 100 * (cpu_seconds(pid) - spent) / elapsed
            memory = memory_kib(pid)
            lines.append(f"{name:22} {cpu:6.2f}% {memory.get('VmRSS', 0):9d} "
                         f"{memory.get('RssAnon', 0):9d}")
        resident.stop()
        report = "\n".join(lines)
        print("\n" + report)
        with open(artifact("bench-companion.txt"), "w") as f:
            f.write(report + "\n")


if __name__ == "__main__":
    unittest.main()
