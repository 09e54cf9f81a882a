#!/usr/bin/env python3
"""Every header under src/ compiles on its own.

Each header is compiled alone (a source holding only its #include, syntax
only, no precompiled header), with the include paths and definitions of the
library it belongs to, read from the build's compile_commands.json. A header
that uses a name it does not include fails here even when the precompiled
header of the build happens to supply it.

    headers-alone.py --build <build dir> --src <source dir>/src [-j N] [header ...]

Exit code 0 when every header compiles, 1 otherwise (each failure printed
with the compiler's first lines).

A header that compiled is remembered, as the compiler cache remembers a
compile: by a digest of its command, its own text and the text of every
project header it reaches through #include "...". Only a header whose digest
is new is compiled again, so a run after a change takes seconds.
The memory is a folder of empty files named by digest, in
$NV_HEADERS_ALONE_CACHE, else $XDG_CACHE_HOME/nv-headers-alone, else
~/.cache/nv-headers-alone.
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import re
import shlex
import subprocess
import sys
import time

# Options of a library's compile command that a lone header does not take:
# the precompiled header and what belongs to it, the output and the source.
DROP_ALONE = {"-Winvalid-pch", "-fpch-preprocess", "-c", "-g", "-g1", "-g2", "-g3"}
DROP_WITH_VALUE = {"-o", "-include", "-MF", "-MT", "-MQ"}


def library_commands(build, src):
    """The compile command of each folder under src that has sources: folder -> argument list."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    src = os.path.realpath(src)
    by_folder = {}
    for e in entries:
        file = os.path.realpath(os.path.join(e["directory"], e["file"]))
        if not file.startswith(src + os.sep) or not file.endswith(".cpp"):
            continue
        folder = os.path.dirname(file)
        if folder in by_folder:
            continue
        args = e["arguments"] if "arguments" in e else shlex.split(e["command"])
        by_folder[folder] = (e["directory"], clean(args))
    return by_folder


def clean(args):
    out = [args[0]]
    i = 1
    while i < len(args):
        a = args[i]
        if a in DROP_WITH_VALUE:
            i += 2
            continue
        if a == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include-pch", "-include"):
            i += 4
            continue
        if a in DROP_ALONE or a.startswith("-O") or a.startswith("-M") or a.endswith(".cpp"):
            i += 1
            continue
        out.append(a)
        i += 1
    return out


def command_for(header, by_folder, src):
    """The command of the header's own folder, else of the nearest folder above it."""
    folder = os.path.dirname(header)
    while folder.startswith(src):
        if folder in by_folder:
            return by_folder[folder]
        folder = os.path.dirname(folder)
    # A folder of headers only: the widest command (the most include paths).
    return max(by_folder.values(), key=lambda c: len(c[1]))


def check(header, directory, args):
    source = '#include "%s"\n' % header
    cmd = args + ["-fsyntax-only", "-x", "c++", "-"]
    p = subprocess.run(cmd, input=source, cwd=directory, capture_output=True, text=True)
    return header, p.returncode, p.stderr


INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def reached(header, src, seen):
    """The project headers `header` reaches through #include "..." (itself included)."""
    if header in seen:
        return
    seen.add(header)
    try:
        with open(header, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError:
        return
    for name in INCLUDE.findall(text):
        for base in (os.path.dirname(header), src):
            path = os.path.realpath(os.path.join(base, name))
            if path.startswith(src + os.sep) and os.path.isfile(path):
                reached(path, src, seen)
                break


def digest(header, args, src, build):
    # The tree's and the build's own folders are left out, so a clone
    # elsewhere meets what another clone remembered.
    root = os.path.dirname(src)
    norm = [x.replace(build, "<build>").replace(root, "<tree>") for x in args]
    h = hashlib.sha256()
    h.update("\0".join(norm).encode())
    seen = set()
    reached(header, src, seen)
    for path in sorted(seen):
        h.update(os.path.relpath(path, src).encode() + b"\0")
        with open(path, "rb") as f:
            h.update(hashlib.sha256(f.read()).digest())
    return h.hexdigest()


def cache_folder():
    folder = os.environ.get("NV_HEADERS_ALONE_CACHE")
    if not folder:
        base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
        folder = os.path.join(base, "nv-headers-alone")
    try:
        os.makedirs(folder, exist_ok=True)
    except OSError:
        return None
    return folder


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--src", required=True)
    ap.add_argument("-j", type=int, default=os.cpu_count() or 2)
    ap.add_argument("headers", nargs="*")
    a = ap.parse_args()
    src = os.path.realpath(a.src)
    by_folder = library_commands(a.build, src)
    if not by_folder:
        print("no compile commands for %s in %s" % (src, a.build))
        return 1
    headers = [os.path.realpath(h) for h in a.headers]
    if not headers:
        for root, dirs, files in os.walk(src):
            dirs.sort()
            headers += [os.path.join(root, f) for f in sorted(files) if f.endswith(".h")]
    start = time.monotonic()
    failed = []
    cache = cache_folder()
    todo = []
    for h in headers:
        directory, args = command_for(h, by_folder, src)
        key = digest(h, args, src, os.path.realpath(a.build))
        if cache and os.path.exists(os.path.join(cache, key)):
            continue
        todo.append((h, directory, args, key))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, a.j)) as pool:
        jobs = {pool.submit(check, h, d, args): key for h, d, args, key in todo}
        for job in concurrent.futures.as_completed(jobs):
            header, rc, err = job.result()
            if rc != 0:
                failed.append(header)
                print("FAILED %s\n%s" % (os.path.relpath(header, src), "\n".join(err.splitlines()[:12])), flush=True)
            elif cache:
                open(os.path.join(cache, jobs[job]), "w").close()
    print("%d headers, %d compiled, %d failed, %.1f s"
          % (len(headers), len(todo), len(failed), time.monotonic() - start))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
