#!/usr/bin/env python3
"""Holds the includes under src/ to the folder links CMake declares.

A file may include the headers of its own folder and of the folders its library links, directly or
through the libraries those link. The base folder (the engine) links no other folder. The links
themselves form no cycle, and every source folder belongs to a library.

A library may be divided into rooms, its first-level sub-folders: once it declares one, every
sub-folder with sources must be a declared room, and a room includes of its own library only itself
and the rooms it lists (the library's top-level files are the room named by the library's folder).

Usage: check_layering.py GRAPH SRC [--base FOLDER]
GRAPH has one line per library, "<library> <folder> <linked libraries...>", and one per room,
"room <folder> <rooms it may include...>" (CMake writes it).
"""

import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".inl"}


def read_graph(path):
    folders, links, rooms = {}, {}, {}
    for number, line in enumerate(Path(path).read_text().splitlines(), 1):
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if len(words) < 2:
            raise SystemExit(f"{path}:{number}: expected '<library> <folder> <links...>'")
        if words[0] == "room":
            rooms[words[1].strip("/")] = [w.strip("/") for w in words[2:]]
            continue
        library, folder, linked = words[0], words[1].strip("/"), words[2:]
        folders[library] = folder
        links[library] = linked
    return folders, links, rooms


def find_cycle(links):
    """One cycle of the link graph as a list of libraries, or None."""
    state = {}

    def visit(library, path):
        state[library] = "open"
        path.append(library)
        for other in links.get(library, []):
            if state.get(other) == "open":
                return path[path.index(other):] + [other]
            if other not in state:
                cycle = visit(other, path)
                if cycle:
                    return cycle
        path.pop()
        state[library] = "done"
        return None

    for library in links:
        if library not in state:
            cycle = visit(library, [])
            if cycle:
                return cycle
    return None


def reachable(links, library):
    seen, todo = set(), [library]
    while todo:
        for other in links.get(todo.pop(), []):
            if other not in seen:
                seen.add(other)
                todo.append(other)
    return seen


def owner(folders, relative):
    """The library whose folder holds the path (relative to src/): the longest folder that fits."""
    best = None
    for library, folder in folders.items():
        if relative == folder or relative.startswith(folder + "/"):
            if best is None or len(folder) > len(folders[best]):
                best = library
    return best


def room_of(folders, rooms, library, relative):
    """The room of a file (relative to src/) in a library divided into rooms, else None."""
    folder = folders[library]
    if not any(r == folder or r.startswith(folder + "/") for r in rooms):
        return None
    rest = relative[len(folder) + 1:].split("/")
    return folder if len(rest) == 1 else folder + "/" + rest[0]


def check_rooms(folders, rooms, src, files):
    errors = []
    for room, listed in rooms.items():
        library = owner(folders, room)
        if library is None:
            errors.append(f"room {room} lies in no folder library")
            continue
        for other in listed:
            if other not in rooms and other != folders[library]:
                errors.append(f"room {room} lists {other}, which is no room of {library}")
    seen = set()
    for path in files:
        relative = path.relative_to(src).as_posix()
        library = owner(folders, relative)
        if library is None:
            continue
        room = room_of(folders, rooms, library, relative)
        if room is None or room in seen:
            continue
        seen.add(room)
        if room != folders[library] and room not in rooms:
            errors.append(f"src/{room} has sources but is no room of {library}")
    return errors


def check(folders, links, src, base, rooms=None):
    rooms = rooms or {}
    errors = []
    for library, linked in links.items():
        for other in linked:
            if other not in folders:
                errors.append(f"{library} links {other}, which is not a folder library")
    cycle = find_cycle(links)
    if cycle:
        errors.append("the folder links form a cycle: " + " -> ".join(cycle))
    for library, folder in folders.items():
        if folder == base and links.get(library):
            linked = " ".join(links[library])
            errors.append(f"{library} links {linked}: src/{base} depends on no other folder")

    files = sorted(p for p in src.rglob("*") if p.is_file() and p.suffix in SOURCE_SUFFIXES)
    for top in sorted(p for p in src.iterdir() if p.is_dir()):
        if any(f.is_relative_to(top) for f in files) and owner(folders, top.name) is None:
            errors.append(f"src/{top.name} has sources but no chipfall_library")

    errors += check_rooms(folders, rooms, src, files)

    allowed = {library: reachable(links, library) | {library} for library in folders}
    for path in files:
        relative = path.relative_to(src).as_posix()
        mine = owner(folders, relative)
        if mine is None:
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, name = match.groups()
            where = f"src/{relative}:{number}"
            if ".." in Path(name).parts:
                errors.append(f'{where}: includes "{name}"; name headers from src/ instead')
                continue
            target = None
            if quote == '"' and (path.parent / name).is_file():
                target = (path.parent / name).relative_to(src).as_posix()
            elif (src / name).is_file():
                target = name
            if target is None:
                continue  # a system or library header
            theirs = owner(folders, target)
            if theirs == mine:
                here = room_of(folders, rooms, mine, relative)
                there = room_of(folders, rooms, mine, target)
                if here != there and there not in rooms.get(here, []):
                    errors.append(f'{where}: includes "{name}" of room {there}, which room {here} '
                                  "does not list")
                continue
            if theirs is None or theirs in allowed[mine]:
                continue
            if mine in allowed[theirs]:
                errors.append(f'{where}: includes "{name}" of {theirs}, a folder above {mine} '
                              f"(it links {mine})")
            else:
                errors.append(f'{where}: includes "{name}" but {mine} does not link {theirs} '
                              f"(directly or through its links)")
    return errors, len(files)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("graph")
    parser.add_argument("src", type=Path)
    parser.add_argument("--base", default="engine", help="the folder that links no other (engine)")
    args = parser.parse_args()
    folders, links, rooms = read_graph(args.graph)
    errors, count = check(folders, links, args.src.resolve(), args.base, rooms)
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"layering: {len(errors)} problem(s); fix the include or the links in src/CMakeLists.txt",
              file=sys.stderr)
        return 1
    print(f"layering: {count} files of {len(folders)} folders include only what their folders link"
          + (f", {len(rooms)} rooms only what they list" if rooms else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
