#!/usr/bin/env python3
"""Every relative link of the Markdown files leads somewhere: the file or
folder exists, and a #anchor names a heading of the target as GitHub makes
its anchors. Links inside code are not links.

Usage: markdown_links_test.py SOURCE-DIR
       markdown_links_test.py --tree DIR...
The second form checks every Markdown file under each DIR as a package
installs it: a link may not leave its DIR, since a package is all a reader
may have.
"""
import os
import re
import subprocess
import sys

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(([^)\s]+)(?:\s+\"[^\"]*\")?\)")


def anchors(path, cache={}):
    """The anchors GitHub gives the headings of a Markdown file."""
    if path not in cache:
        seen, found, fenced = {}, set(), False
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("```"):
                    fenced = not fenced
                    continue
                m = re.match(r"#{1,6} +(.*?) *#* *$", line)
                if fenced or not m:
                    continue
                text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", r"\1", m.group(1)).lower()
                slug = re.sub(r"[^\w\- ]", "", text).replace(" ", "-")
                n = seen.get(slug, 0)
                seen[slug] = n + 1
                found.add(slug if n == 0 else f"{slug}-{n}")
        cache[path] = found
    return cache[path]


def links(path):
    """(line number, target) of every link outside code."""
    fenced = False
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith("```"):
                fenced = not fenced
                continue
            if fenced:
                continue
            for m in LINK.finditer(re.sub(r"`[^`]*`", "", line)):
                yield number, m.group(1)


def check(top, files):
    """The broken links of the files (paths relative to top)."""
    broken = []
    for name in files:
        path = os.path.join(top, name)
        for number, target in links(path):
            if re.match(r"[a-z]+:", target):
                continue  # a web address or mail: not ours to check here
            file_part, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            if os.path.commonpath([top, resolved]) != top:
                broken.append(f"{name}:{number}: {target}: outside {top}")
            elif not os.path.exists(resolved):
                broken.append(f"{name}:{number}: {target}: no such file")
            elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                broken.append(f"{name}:{number}: {target}: no heading with that anchor")
    return broken


def markdown_under(top):
    return [os.path.relpath(os.path.join(d, n), top) for d, _, names in os.walk(top)
            for n in names if n.endswith(".md")]


def main():
    if sys.argv[1] == "--tree":
        tops = [os.path.realpath(t) for t in sys.argv[2:]]
        files, broken = 0, []
        for top in tops:
            found = markdown_under(top)
            files += len(found)
            broken += [f"{top}/{b}" for b in check(top, found)]
    else:
        source = os.path.realpath(sys.argv[1])
        found = subprocess.run(["git", "-C", source, "ls-files", "--cached", "--others", "--exclude-standard",
                                "*.md"], capture_output=True, text=True, check=True).stdout.split()
        if not found:
            found = [f for f in markdown_under(source) if "build" not in f.split(os.sep)[0]]
        files, broken = len(found), check(source, found)
    for b in broken:
        print(b)
    print(f"{files} Markdown files, {len(broken)} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
