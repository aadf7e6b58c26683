#!/usr/bin/env python3
"""The source folders stand in layers: each one's library (ts_module in its CMakeLists.txt)
names the folders it builds on, and its files may include only from itself and those folders
(and what they build on in turn). Fails, naming the file and the line, on an include that
reaches elsewhere (upward), and on folders whose declared dependencies form a cycle."""
import re
import sys
from pathlib import Path

def check(src):
    """The faults of the tree under `src`, one line each."""

    # Library name -> folder (relative to src), and folder -> the libraries it declares.
    libs, deps = {}, {}
    for cm in sorted(src.rglob("CMakeLists.txt")):
        m = re.search(r"ts_module\(\s*(\w+)(.*?)\)", cm.read_text(), re.S)
        if not m:
            continue
        folder = cm.parent.relative_to(src).as_posix()
        libs[m.group(1)] = folder
        d = re.search(r"\bDEPS\b(.*)", m.group(2), re.S)
        deps[folder] = re.findall(r"\bts_\w+", d.group(1)) if d else []

    graph = {f: sorted({libs[l] for l in ls if l in libs}) for f, ls in deps.items()}
    faults = []

    # A cycle among the declared dependencies.
    state = {}
    def visit(f, path):
        state[f] = "open"
        for g in graph[f]:
            if state.get(g) == "open":
                faults.append("cycle: " + " -> ".join(path[path.index(g):] + [g]))
            elif g not in state:
                visit(g, path + [g])
        state[f] = "done"
    for f in graph:
        if f not in state:
            visit(f, [f])

    def below(f, seen=None):
        seen = set() if seen is None else seen
        for g in graph[f]:
            if g not in seen:
                seen.add(g)
                below(g, seen)
        return seen

    folders = sorted(graph, key=len, reverse=True)  # the longest match first (platform/ui, …)
    def folderOf(path):
        for f in folders:
            if path == f or path.startswith(f + "/"):
                return f
        return None

    inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
    for f in graph:
        allowed = below(f) | {f}
        for file in sorted((src / f).glob("*")):
            if file.suffix not in (".h", ".cpp"):
                continue
            for n, line in enumerate(file.read_text().splitlines(), 1):
                m = inc.match(line)
                if not m:
                    continue
                target = folderOf(m.group(1).rsplit("/", 1)[0]) if "/" in m.group(1) else None
                if target is not None and target not in allowed:
                    faults.append(f"{file.relative_to(src.parent)}:{n}: includes {m.group(1)}, "
                                  f"but {f} does not build on {target}")
    if len(graph) < 2:
        faults.append(f"no folder libraries found under {src}")
    return faults, len(graph)


def selfTest():
    """The check on two small trees: one cycle, one upward include."""
    import tempfile
    trees = {
        "cycle": {"low/CMakeLists.txt": "ts_module(ts_low DEPS ts_high)",
                  "high/CMakeLists.txt": "ts_module(ts_high DEPS ts_low)"},
        "upward": {"low/CMakeLists.txt": "ts_module(ts_low)",
                   "high/CMakeLists.txt": "ts_module(ts_high DEPS ts_low)",
                   "low/a.h": '#include "high/b.h"', "high/b.h": '#include "low/a.h"'},
    }
    expected = {"cycle": "cycle: ", "upward": "low/a.h:1: includes high/b.h, but low does not build on high"}
    ok = True
    with tempfile.TemporaryDirectory() as tmp:
        for name, files in trees.items():
            root = Path(tmp) / name / "src"
            for rel, text in files.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text + "\n")
            faults, _ = check(root)
            found = any(expected[name] in f for f in faults)
            print(f"{name}: {'caught' if found else 'MISSED'} ({faults})")
            ok = ok and found
    return ok


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(0 if selfTest() else 1)
    faults, count = check(Path(sys.argv[1]))
    for fault in faults:
        print(fault)
    print(f"{count} folders, {len(faults) or 'no'} faults")
    sys.exit(1 if faults else 0)
