#!/usr/bin/env python3
"""Fails on an include that runs up or sideways between the layer folders, on a layer
table that says otherwise than the targets' links, and on files of one folder that
include each other.

Usage: check-layers.py [ROOT]   (ROOT defaults to the repository)
Prints every include that crosses folders, then each fault; exits 1 on a fault.
"""
import pathlib
import re
import sys

# Each layer and the layers below it that it may include. It must be what the layer's
# targets link, no more and no less (each folder's CMakeLists.txt).
LAYERS = {
    "base": set(),
    "commands": {"base"},
    "description": {"base"},
    "editor": {"base", "commands"},
    "decoders": {"base"},
    "app": {"base", "commands", "description", "decoders"},
    "controls": {"base", "commands", "description", "decoders", "app"},
    "ui": {"base", "commands", "description", "editor", "decoders", "app", "controls"},
    "cli": {"base", "commands", "editor"},
}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".inl"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
CMAKE_COMMAND = re.compile(r"\b(add_library|add_executable|target_link_libraries|jichuan_folder_includes)\s*\(([^)]*)\)",
                           re.IGNORECASE)
CMAKE_SCOPES = {"PUBLIC", "PRIVATE", "INTERFACE"}


def source_files(root, layer):
    for path in sorted((root / layer).rglob("*")):
        if path.suffix in SOURCE_SUFFIXES and path.is_file():
            yield path


def includes_of(path):
    """Yields (line number, included name) for each quoted include of the file."""
    text = path.read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def crossing_includes(root):
    """Yields (file, line number, including layer, included folder) for includes that
    name a folder of the repository other than the including file's own."""
    for layer in LAYERS:
        for path in source_files(root, layer):
            for number, included in includes_of(path):
                if "/" not in included:
                    continue
                folder = included.split("/", 1)[0]
                if folder != layer:
                    yield path.relative_to(root), number, layer, folder, included


# --- the link graph ----------------------------------------------------------------


def cmake_commands(text):
    text = "\n".join(line.split("#", 1)[0] for line in text.splitlines())
    for match in CMAKE_COMMAND.finditer(text):
        words = match.group(2).split()
        if words:
            yield match.group(1).lower(), words[0], words[1:]


def linked_layers(root):
    """Each layer's folders as its targets reach them by linking, read from the layers'
    CMakeLists.txt: a target belongs to the folder whose file adds it, and reaches the
    folders of every target it links, directly or through others. Returns
    ({layer: folders}, faults)."""
    home, links, exposed = {}, {}, {}
    faults = []
    for layer in LAYERS:
        listfile = root / layer / "CMakeLists.txt"
        if not listfile.is_file():
            faults.append(f"{layer}/CMakeLists.txt: missing, so the layer's links are unknown")
            continue
        for command, target, rest in cmake_commands(listfile.read_text(encoding="utf-8")):
            if command in ("add_library", "add_executable"):
                home[target] = layer
            elif command == "target_link_libraries":
                links.setdefault(target, set()).update(word for word in rest if word not in CMAKE_SCOPES)
            elif command == "jichuan_folder_includes" and rest and rest[0] != "PRIVATE":
                exposed.setdefault(target, set()).update(rest[1:])

    def reach(target, seen):
        for linked in links.get(target, ()):
            if linked in home and linked not in seen:
                seen.add(linked)
                reach(linked, seen)
        return seen

    result = {layer: set() for layer in LAYERS}
    for target, layer in home.items():
        for linked in reach(target, set()):
            result[layer].add(home[linked])
            result[layer].update(exposed.get(linked, ()))
    for layer in result:
        result[layer] = {folder for folder in result[layer] if folder in LAYERS and folder != layer}
    return result, faults


def table_faults(root):
    linked, faults = linked_layers(root)
    for layer, allowed in LAYERS.items():
        if not (root / layer / "CMakeLists.txt").is_file():
            continue
        for folder in sorted(allowed - linked[layer]):
            faults.append(f"{layer}/CMakeLists.txt: the layer table lets {layer}/ include {folder}/, "
                          f"which no target of {layer}/ links")
        for folder in sorted(linked[layer] - allowed):
            faults.append(f"{layer}/CMakeLists.txt: {layer}/ links {folder}/, which the layer table does not allow")
    return faults


# --- cycles between the files of a folder ---------------------------------------------


def file_graph(root, layer):
    """The folder's files by stem (x.h and x.cpp are one file), each with the stems of
    its folder that it includes."""
    folder = root / layer
    graph = {}
    for path in source_files(root, layer):
        stem = path.relative_to(folder).with_suffix("").as_posix()
        edges = graph.setdefault(stem, set())
        for _, included in includes_of(path):
            for candidate in (root / included, path.parent / included):
                if candidate.is_file() and candidate.suffix in SOURCE_SUFFIXES:
                    try:
                        target = candidate.resolve().relative_to(folder.resolve())
                    except ValueError:
                        continue
                    target = target.with_suffix("").as_posix()
                    if target != stem:
                        edges.add(target)
                    break
    return graph


def cycles(graph):
    """The strongly connected groups of more than one file (Tarjan), each as a list
    that starts and ends at the same file along included edges."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(graph.get(node, ())):
            if other not in index:
                visit(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for node in sorted(graph):
        if node not in index:
            visit(node)
    return [cycle_through(graph, group) for group in groups]


def cycle_through(graph, group):
    """One path from the group's first file back to itself inside the group."""
    start, members = group[0], set(group)
    paths = {start: [start]}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for other in sorted(graph[node] & members):
            if other == start:
                return paths[node] + [start]
            if other not in paths:
                paths[other] = paths[node] + [other]
                queue.append(other)
    return group


def cycle_faults(root):
    faults = []
    for layer in LAYERS:
        for cycle in cycles(file_graph(root, layer)):
            faults.append(f"{layer}/: files include each other: " + " -> ".join(cycle))
    return faults


def main(argv):
    root = pathlib.Path(argv[1] if len(argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    faults = []
    for path, number, layer, folder, included in crossing_includes(root):
        allowed = folder in LAYERS[layer]
        print(f"{path}:{number}: {layer} -> {folder} ({included}){'' if allowed else '  FAULT'}")
        if not allowed:
            direction = "up or sideways" if folder in LAYERS else "outside the layers"
            faults.append(f"{path}:{number}: {layer}/ includes {included}, {direction}")
    faults += table_faults(root)
    faults += cycle_faults(root)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
