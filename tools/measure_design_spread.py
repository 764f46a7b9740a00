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
- one BLAS thread and as many as the machine has.

Usage: measure_design_spread.py [--jobs N] [--keep DIR] [--generator NAME ...]
The runs take a few minutes each on one core (the bounded-variable least
squares, some 20); they run --jobs at a time (default: the number of cores).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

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

# What a change applies to: only generators that call that solver.
SOLVER_CHANGES = {"highs-ds", "highs-ipm", "bvls"}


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


def run_one(generator, change, out):
    sys.path.insert(0, HERE)
    module = __import__(generator)
    apply_change(module, change)
    sys.argv = [generator + ".py", out]
    module.main()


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


def difference(committed, produced):
    a, b = arrays(committed), arrays(produced)
    if [len(x) for x in a] != [len(x) for x in b]:
        return float("inf")
    worst = 0.0
    for x, y in zip(a, b):
        largest = max(abs(v) for v in x) or 1.0
        worst = max(worst, max(abs(u - v) for u, v in zip(x, y)) / largest)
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
    parser.add_argument("--jobs", type=int, default=os.cpu_count())
    parser.add_argument("--keep", help="folder for the produced tables")
    parser.add_argument("--generator", action="append", help="only this generator (repeatable)")
    parser.add_argument("--run", nargs=3, metavar=("GENERATOR", "CHANGE", "OUT"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.run:
        generator, change, out = args.run
        run_one(generator, None if change == "-" else change, out)
        return

    folder = args.keep or tempfile.mkdtemp(prefix="design-spread-")
    os.makedirs(folder, exist_ok=True)
    runs, pending, running = [], [], []
    for generator, table in GENERATORS:
        if args.generator and generator not in args.generator:
            continue
        for i, (name, change, folders, threads) in enumerate(VARIANTS):
            if not applies(generator, change):
                continue
            env = blas_environment(folders, threads)
            if env is None:
                print(f"{name}: not installed, left out")
                continue
            out = os.path.join(folder, f"{generator}.{i}.cpp")
            runs.append((generator, table, name, out))
            pending.append(([sys.executable, os.path.abspath(__file__), "--run", generator, change or "-", out], env))
    while pending or running:
        while pending and len(running) < args.jobs:
            command, env = pending.pop(0)
            running.append(subprocess.Popen(command, env=env, cwd=folder))
        running[0].wait()
        if running[0].returncode != 0:
            print("failed:", " ".join(running[0].args))
        running.pop(0)
    print(f"{'generator':26} {'change':34} worst difference")
    for generator, table, name, out in runs:
        committed = open(os.path.join(TABLES, table)).read()
        produced = open(out).read() if os.path.exists(out) else ""
        print(f"{generator:26} {name:34} {difference(committed, produced):.3g}")


if __name__ == "__main__":
    main()
