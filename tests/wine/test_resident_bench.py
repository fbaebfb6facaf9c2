"""Benchmark (reported, never asserted): CPU time and memory of the idle resident program
against a baseline program that only reads "input" every 10 ms, as the follower must.

The registry lives in the wineserver, so its CPU time is reported too; "nothing" is the same
interval with neither program running. The report is printed and kept in
artifacts/wine-resident/bench.txt."""

import os
import time
import unittest

from test_resident import Resident, ResidentTestCase, artifact

SETTLE = 2.0
INTERVAL = 15.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime + stime


def memory_kib(pid):
    values = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, rest = line.partition(":")
            if key in ("VmRSS", "RssAnon"):
                values[key] = int(rest.split()[0])
    return values


class ResidentBenchmark(ResidentTestCase):

    def measure(self, proc):
        """(process CPU %, wineserver CPU %, RSS KiB, anonymous RSS KiB) over INTERVAL."""
        server = self.rig._server.proc.pid
        time.sleep(SETTLE)
        start = time.monotonic()
        own = cpu_seconds(proc.pid) if proc else 0.0
        serv = cpu_seconds(server)
        time.sleep(INTERVAL)
        elapsed = time.monotonic() - start
        own = (cpu_seconds(proc.pid) - own) if proc else 0.0
        serv = cpu_seconds(server) - serv
        mem = memory_kib(proc.pid) if proc else {}
        return (100 * own / elapsed, 100 * serv / elapsed, mem.get("VmRSS", 0),
                mem.get("RssAnon", 0))

    def test_idle_cost_against_the_mandated_reads(self):
        rows = [("nothing", self.measure(None))]

        baseline = self.rig.start(self.rig.prog("resident_baseline"))
        rows.append(("baseline: reads every 10 ms", self.measure(baseline)))
        self.rig.stop(baseline)

        resident = Resident(self.rig)
        resident.install()
        resident.start()
        rows.append(("Numora.exe, idle", self.measure(resident.proc)))
        resident.stop()

        lines = [f"Idle cost over {INTERVAL:.0f} s (Wine, {os.cpu_count()} cores)",
                 f"{'':30} {'process CPU':>12} {'wineserver':>11} {'RSS KiB':>9} "
                 f"{'anon KiB':>9}"]
        for name, (own, serv, rss, anon) in rows:
            lines.append(f"{name:30} {own:11.2f}% {serv:10.2f}% {rss:9d} {anon:9d}")
        report = "\n".join(lines)
        print("\n" + report)
        with open(artifact("bench.txt"), "w") as f:
            f.write(report + "\n")


if __name__ == "__main__":
    unittest.main()
