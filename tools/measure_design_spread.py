#!/usr/bin/python3
"""Runs each table generator that optimises under the changes that differ from
machine to machine, and prints how far each output lies from the committed
table, in the measure of tests/support/TableCompare.h (the largest difference
of a number, as a share of the largest magnitude in its array).

A generator whose design has one answer moves only by rounding here; one whose
optimum is not unique moves by far more, and a committed table would then
depend on the machine that wrote it. The changes:

- the solvers' data scaled by (1 + 2^-52) and (1 - 2^-52): the same problem,
  rounded otherwise;
- the other solvers scipy offers for each step: linprog's "highs-ds" and
  "highs-ipm" for the lowest floor, lsq_linear's bounded-variable least
  squares for the least-energy step;
- the BLAS and LAPACK that numpy and scipy load: reference, ATLAS and
  OpenBLAS (Debian's libblas3/liblapack3, libatlas3-base,
  libopenblas0-pthread; those missing are named and left out);
- one BLAS thread and as many as this process may run on (its affinity
  mask: under `taskset` or a CI runner's limit that can be fewer than the
  machine's cores; OpenBLAS runs no more threads than that, whatever
  OPENBLAS_NUM_THREADS says, so with one core the threaded row is left out
  and says why).

Each run says which BLAS and LAPACK its process mapped (from
/proc/self/maps) and how many threads they ran with (OpenBLAS's own count
and the threads the process held), and the table repeats it, so that a row
shows what it names. Before the runs start, the script prints how long they
will take: the one-core times measured per run (RUN_SECONDS), scheduled
--jobs at a time.

Usage: measure_design_spread.py [--jobs N] [--keep DIR] [--generator NAME ...]
The runs take a few minutes each on one core (the bounded-variable least
squares, some 20); they run --jobs at a time (default: the cores this process
may run on).
"""

import argparse
import ctypes
import json
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TABLES = os.path.join(ROOT, "source", "dsp", "tables")
LIBS = "/usr/lib/x86_64-linux-gnu"

# generator, the table it writes
GENERATORS = [
    ("design_resampler_kernels", "ResamplerKernels.cpp"),
    ("design_cabinet", "CabinetTables.cpp"),
]

# name, what it changes in the process, the BLAS/LAPACK folders it loads
# (None: the machine's own), BLAS threads
VARIANTS = [
    ("as set up", None, None, 1),
    ("data x (1 + 2^-52)", "scale+", None, 1),
    ("data x (1 - 2^-52)", "scale-", None, 1),
    ("linprog highs-ds", "highs-ds", None, 1),
    ("linprog highs-ipm", "highs-ipm", None, 1),
    ("least energy by lsq_linear bvls", "bvls", None, 1),
    ("reference BLAS/LAPACK", None, ("blas", "lapack"), 1),
    ("ATLAS", None, ("atlas", "atlas"), 1),
    ("OpenBLAS, 1 thread", None, ("openblas-pthread", "openblas-pthread"), 1),
    ("OpenBLAS, all threads", None, ("openblas-pthread", "openblas-pthread"), os.cpu_count()),
]

# The Debian package that fills each of those folders.
PACKAGES = {"blas": "libblas3", "lapack": "liblapack3", "atlas": "libatlas3-base",
            "openblas-pthread": "libopenblas0-pthread"}

# What a change applies to: only generators that call that solver.
SOLVER_CHANGES = {"highs-ds", "highs-ipm", "bvls"}

# Seconds one run takes on one core (reference BLAS, Debian 12's numpy and
# scipy, an 8-core x86-64 machine otherwise idle): the generator's own, and
# the changes that take longer. For the estimate printed before the runs.
RUN_SECONDS = {"design_resampler_kernels": 175, "design_cabinet": 37}
CHANGE_FACTOR = {"bvls": 7.0}


def cores():
    """The cores this process may run on (its affinity mask)."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def blas_in_use():
    """The BLAS and LAPACK libraries this process has mapped, and the threads
    they run with: OpenBLAS's own count where it is loaded, and the threads
    the process holds."""
    libraries = set()
    with open("/proc/self/maps") as maps:
        for line in maps:
            path = line.split()[-1] if len(line.split()) >= 6 else ""
            name = os.path.basename(path)
            if re.search(r"blas|lapack|atlas", name) and ".cpython-" not in name:
                libraries.add(path)
    openblas = None
    for path in sorted(libraries):
        try:
            library = ctypes.CDLL(path)
            count = library.openblas_get_num_threads
        except (OSError, AttributeError):
            continue
        count.restype = ctypes.c_int
        openblas = count()
        break
    return {"libraries": sorted(libraries), "openblas_threads": openblas,
            "process_threads": len(os.listdir("/proc/self/task"))}


def describe(use):
    names = ", ".join(use["libraries"]) or "none found"
    threads = (f"OpenBLAS threads {use['openblas_threads']}, " if use["openblas_threads"] is not None
               else "")
    return f"{names} ({threads}{use['process_threads']} threads in the process)"


def apply_change(module, change):
    """Wraps the solvers that `module` calls so that they run with `change`."""
    import numpy as np

    if change in ("scale+", "scale-"):
        factor = 1.0 + (1.0 if change == "scale+" else -1.0) * 2.0 ** -52
        if hasattr(module, "linprog"):
            solve = module.linprog

            def scaled_linprog(c, A_ub=None, b_ub=None, A_eq=None, b_eq=None, **kw):
                return solve(c, A_ub=A_ub * factor, b_ub=np.asarray(b_ub) * factor, A_eq=A_eq * factor,
                             b_eq=np.asarray(b_eq) * factor, **kw)
            module.linprog = scaled_linprog
        if hasattr(module, "least_norm"):
            least = module.least_norm

            def scaled_least_norm(g, h, e, f, weight):
                return least(g * factor, np.asarray(h) * factor, e * factor, np.asarray(f) * factor, weight)
            module.least_norm = scaled_least_norm
        if hasattr(module, "solve_equality"):
            equality = module.solve_equality

            def scaled_equality(rows, eq_rows, eq_values):
                solve = equality(rows * factor, eq_rows * factor, eq_values * factor)
                return lambda rhs: solve(rhs * factor)
            module.solve_equality = scaled_equality
    elif change in ("highs-ds", "highs-ipm"):
        solve = module.linprog

        def other_linprog(*args, **kw):
            kw["method"] = change
            return solve(*args, **kw)
        module.linprog = other_linprog
    elif change == "bvls":
        from scipy.optimize import lsq_linear

        def bvls(a, b, maxiter=None):
            res = lsq_linear(a, b, bounds=(0.0, np.inf), method="bvls", tol=1e-15, max_iter=maxiter)
            return res.x, np.linalg.norm(a @ res.x - b)
        module.nnls = bvls


def run_one(generator, change, out, name):
    sys.path.insert(0, HERE)
    module = __import__(generator)
    apply_change(module, change)
    sys.argv = [generator + ".py", out]
    start = time.monotonic()
    module.main()
    # After the design, while the pools the libraries started are still up.
    use = blas_in_use()
    use["seconds"] = time.monotonic() - start
    with open(out + ".blas.json", "w") as f:
        json.dump(use, f)
    print(f"{generator}, {name}: {use['seconds']:.0f} s; BLAS/LAPACK mapped: {describe(use)}", flush=True)


def applies(generator, change):
    if change is None or change in ("scale+", "scale-"):
        return True
    source = open(os.path.join(HERE, generator + ".py")).read()
    return change in SOLVER_CHANGES and ("linprog" in source if change.startswith("highs") else "nnls" in source)


def arrays(text):
    """The runs of numbers in a table's text (numbers separated by a comma and
    blanks), the script's hash line left out."""
    text = "\n".join(line for line in text.split("\n") if not line.startswith("// SHA-256"))
    number = r"-?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?f?"
    out = []
    for run in re.finditer(r"(?<![\w.])" + number + r"(?:,\s*" + number + r")*", text):
        out.append([float(v.rstrip("f")) for v in re.split(r",\s*", run.group(0))])
    return out


def parts(table):
    """The lengths of the kernels and spectra that a table's long array holds,
    one behind the other (as tests/dsp/tables/GeneratorRerunTest.cpp splits
    it): each is held to its own largest magnitude."""
    sys.path.insert(0, HERE)
    if table == "ResamplerKernels.cpp":
        import design_resampler_kernels as d
        return [n for t in d.TYPES for n in (t[3], 2 * t[3], t[3], 2 * t[3])]
    if table == "CabinetTables.cpp":
        import design_cabinet as d
        return [n for _ in d.FAMILIES for n in (d.TAPS, d.SPECTRUM, d.TAPS, d.SPECTRUM)]
    return []


def difference(committed, produced, table):
    """The largest difference of a number, as a share of the largest magnitude
    of its kernel or spectrum (of its array, for one that holds none)."""
    a, b = arrays(committed), arrays(produced)
    if [len(x) for x in a] != [len(x) for x in b]:
        return float("inf")
    lengths = parts(table)
    worst = 0.0
    for x, y in zip(a, b):
        begin = 0
        for n in (lengths if sum(lengths) == len(x) else [len(x)]):
            largest = max(abs(v) for v in x[begin:begin + n]) or 1.0
            worst = max(worst, max(abs(u - v) for u, v in zip(x[begin:begin + n], y[begin:begin + n])) / largest)
            begin += n
    return worst


def blas_environment(folders, threads):
    env = dict(os.environ)
    for key in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS"):
        env[key] = str(threads)
    if folders:
        paths = [os.path.join(LIBS, f) for f in folders]
        if not all(os.path.exists(os.path.join(p, lib)) for p, lib in zip(paths, ("libblas.so.3", "liblapack.so.3"))):
            return None
        env["LD_LIBRARY_PATH"] = ":".join(paths)
    return env


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--jobs", type=int, default=cores())
    parser.add_argument("--keep", help="folder for the produced tables")
    parser.add_argument("--generator", action="append", help="only this generator (repeatable)")
    parser.add_argument("--run", nargs=4, metavar=("GENERATOR", "CHANGE", "OUT", "NAME"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.run:
        generator, change, out, name = args.run
        run_one(generator, None if change == "-" else change, out, name)
        return

    folder = args.keep or tempfile.mkdtemp(prefix="design-spread-")
    os.makedirs(folder, exist_ok=True)
    runs, pending, running = [], [], []
    available = cores()
    for generator, table in GENERATORS:
        if args.generator and generator not in args.generator:
            continue
        for i, (name, change, folders, threads) in enumerate(VARIANTS):
            if not applies(generator, change):
                continue
            if threads > 1:
                # The threaded row: as many threads as this process may run on.
                if available < 2:
                    print(f"{generator}, {name}: left out: this process may run on 1 core (its affinity mask), where "
                          "OpenBLAS runs 1 thread whatever it is told; run without taskset, or on more cores")
                    continue
                threads = available
                name = f"OpenBLAS, {threads} threads"
            env = blas_environment(folders, threads)
            if env is None:
                print(f"{generator}, {name}: not installed, left out (Debian's packages for it: "
                      f"{' '.join(sorted(set(PACKAGES[f] for f in folders)))})")
                continue
            out = os.path.join(folder, f"{generator}.{i}.cpp")
            runs.append((generator, table, name, out, threads))
            seconds = RUN_SECONDS.get(generator, 60) * CHANGE_FACTOR.get(change, 1.0)
            pending.append(([sys.executable, os.path.abspath(__file__), "--run", generator, change or "-", out, name],
                            env, seconds))
    # The estimate: the longest runs first, each to the job that is free first.
    pending.sort(key=lambda p: -p[2])
    jobs = [0.0] * max(1, min(args.jobs, len(pending)))
    for _, _, seconds in pending:
        jobs[jobs.index(min(jobs))] += seconds
    total = max(jobs + [0])
    took = f"{total / 60:.0f} minutes" if total >= 120 else f"{total:.0f} s"
    print(f"{len(pending)} runs, {args.jobs} at a time on {available} core{'s' if available > 1 else ''}: about {took} "
          f"(one-core times measured per run, RUN_SECONDS; longer where runs share a core)", flush=True)
    while pending or running:
        while pending and len(running) < args.jobs:
            command, env, _ = pending.pop(0)
            running.append(subprocess.Popen(command, env=env, cwd=folder))
        running[0].wait()
        if running[0].returncode != 0:
            print("failed:", " ".join(running[0].args))
        running.pop(0)
    print(f"{'generator':26} {'change':34} {'worst difference':17} BLAS/LAPACK mapped (threads)")
    for generator, table, name, out, threads in runs:
        committed = open(os.path.join(TABLES, table)).read()
        produced = open(out).read() if os.path.exists(out) else ""
        use = json.load(open(out + ".blas.json")) if os.path.exists(out + ".blas.json") else None
        ran = describe(use) if use else "(the run failed)"
        if use and threads > 1 and (use["openblas_threads"] or 1) < threads:
            ran += f": NOT the {threads} threads asked for"
        print(f"{generator:26} {name:34} {difference(committed, produced, table):<17.3g} {ran}")


if __name__ == "__main__":
    main()
