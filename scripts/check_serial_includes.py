#!/usr/bin/env python3
"""Checks the include graph of the serial layer as the compiler sees it.

Every source and header file under src/serial is run through the preprocessor with -H, which
prints the headers each file includes; the first level of that list is what the file itself
includes. Files are grouped into units (a header with its source file), and the check fails when
units of different folders form a cycle, or when a file of serial/posix or serial/net includes a unit of the other
back-end folder or a serial/ header other than the shared types every back-end may use, or
when a file of src/ outside serial/ includes serial/posix or serial/net.

Usage: check_serial_includes.py COMPILER SOURCE_ROOT SHARED [extra compiler flags...]
SHARED names the serial/ headers the back-ends may include, without ".h", separated by "|"
(src/serial/CMakeLists.txt's VEXAL_SERIAL_SHARED, which the configure-time check uses too).
"""
import concurrent.futures
import os
import subprocess
import sys

BACKEND_FOLDERS = ("serial/posix/", "serial/net/")


def direct_includes(compiler, src, path, flags):
    command = [compiler, "-std=c++20", "-E", "-H", "-I", src, *flags, "-o", os.devnull]
    if path.endswith(".h"):
        command += ["-x", "c++"]
    command.append(path)
    run = subprocess.run(command, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{path}: the preprocessor failed:\n{run.stderr}")
    found = []
    for line in run.stderr.splitlines():
        # "  . path" is a file's own include; deeper levels have more dots.
        if line.startswith(". "):
            found.append(os.path.relpath(os.path.realpath(line[2:].strip()), src))
    return found


def unit_of(relative):
    return os.path.splitext(relative)[0]


def strong_components(edges):
    """The strongly connected components of the graph (Tarjan), each a set of units."""
    index, low, on_stack, stack, components = {}, {}, set(), [], []

    def connect(unit):
        index[unit] = low[unit] = len(index)
        stack.append(unit)
        on_stack.add(unit)
        for nxt in sorted(edges.get(unit, ())):
            if nxt not in index:
                connect(nxt)
                low[unit] = min(low[unit], low[nxt])
            elif nxt in on_stack:
                low[unit] = min(low[unit], index[nxt])
        if low[unit] == index[unit]:
            component = set()
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.add(member)
                if member == unit:
                    break
            components.append(component)

    for unit in sorted(set(edges) | {u for e in edges.values() for u in e}):
        if unit not in index:
            connect(unit)
    return components


def path_within(edges, component, start, goal):
    """A shortest include path from start to goal through the units of component."""
    came_from = {start: None}
    queue = [start]
    for unit in queue:
        if unit == goal:
            break
        for nxt in sorted(edges.get(unit, ())):
            if nxt in component and nxt not in came_from:
                came_from[nxt] = unit
                queue.append(nxt)
    path = [goal]
    while came_from[path[-1]] is not None:
        path.append(came_from[path[-1]])
    return path[::-1]


def main():
    compiler, src, flags = sys.argv[1], os.path.realpath(sys.argv[2]), sys.argv[4:]
    # The serial/ headers posix/ and net/ may include.
    shared = {f"serial/{name}.h" for name in sys.argv[3].split("|") if name}
    files = []
    for folder, _, names in os.walk(os.path.join(src, "serial")):
        files += [os.path.join(folder, n) for n in names if n.endswith((".h", ".cpp"))]
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = dict(zip(files, pool.map(lambda f: direct_includes(compiler, src, f, flags), files)))

    faults = []
    edges = {}
    for path, includes in sorted(results.items()):
        relative = os.path.relpath(path, src)
        own = unit_of(relative)
        for included in includes:
            if not included.startswith("serial/"):
                continue
            if unit_of(included) != own:
                edges.setdefault(own, set()).add(unit_of(included))
            for folder in BACKEND_FOLDERS:
                if not relative.startswith(folder):
                    continue
                other = [f for f in BACKEND_FOLDERS if f != folder][0]
                if included.startswith(other):
                    faults.append(f"{relative} includes {included} of the other back-end")
                elif not included.startswith(folder) and included not in shared:
                    faults.append(f"{relative} includes {included}, not a shared serial header")

    # Above the serial layer only its public headers are used.
    for folder, _, names in os.walk(src):
        if os.path.relpath(folder, src).split(os.sep)[0] == "serial":
            continue
        for name in names:
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for line in text:
                    if line.startswith(('#include "serial/posix/', '#include "serial/net/')):
                        faults.append(f"{os.path.relpath(path, src)}: {line.strip()}")

    # Units that reach each other through includes form a component; one that holds units of
    # more than one folder holds a cycle through a back-end folder. (A unit and the layer's
    # globals header may use each other within serial/.)
    for component in strong_components(edges):
        folders = {os.path.dirname(u) for u in component}
        if len(folders) > 1:
            first = min(component)
            other = min(u for u in component if os.path.dirname(u) != os.path.dirname(first))
            cycle = path_within(edges, component, first, other)
            cycle += path_within(edges, component, other, first)[1:]
            faults.append("include cycle: " + " -> ".join(cycle))

    for fault in faults:
        print(fault)
    units = len({unit_of(os.path.relpath(f, src)) for f in files})
    print(f"{len(files)} files, {units} units, {sum(len(e) for e in edges.values())} unit edges")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
