#!/usr/bin/env python3
"""Prints deb-src entries (deb822) for the machine's own binary Debian entries: the same URIs,
suites, components and keys, for the suites of this release (its code name, alone or with a
suffix such as -updates or -security). Reads /etc/apt/sources.list, sources.list.d/*.list and
sources.list.d/*.sources; one-line entries may carry [options]."""
import argparse
import re
from pathlib import Path


def release_code_name(os_release):
    for line in os_release.read_text().splitlines():
        if line.startswith("VERSION_CODENAME="):
            return line.split("=", 1)[1].strip().strip('"')
    return None


def one_line_entries(text):
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        options = {}
        match = re.match(r"^(\S+)\s+\[([^\]]*)\]\s+(.*)$", line)
        if match:
            kind, option_text, rest = match.groups()
            for option in option_text.split():
                if "=" in option:
                    key, value = option.split("=", 1)
                    options[key] = value
        else:
            kind, _, rest = line.partition(" ")
        words = rest.split()
        if kind != "deb" or len(words) < 2:
            continue
        yield {"uris": [words[0]], "suites": [words[1]], "components": words[2:],
               "signed_by": options.get("signed-by")}


def stanza_entries(text):
    for stanza in re.split(r"\n\s*\n", text):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#") or not line.strip():
                continue
            if line[0] in " \t" and key:
                fields[key] += "\n" + line.strip()
                continue
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes").lower() == "no":
            continue
        yield {"uris": fields.get("uris", "").split(), "suites": fields.get("suites", "").split(),
               "components": fields.get("components", "").split(), "signed_by": fields.get("signed-by")}


def entries(apt, skip):
    files = [apt / "sources.list"] + sorted((apt / "sources.list.d").glob("*.list"))
    for path in files:
        if path.is_file() and path != skip:
            yield from one_line_entries(path.read_text())
    for path in sorted((apt / "sources.list.d").glob("*.sources")):
        if path != skip:
            yield from stanza_entries(path.read_text())


def source_entries(apt, code_name, skip=None):
    stanzas, seen = [], set()
    for entry in entries(apt, skip):
        suites = [s for s in entry["suites"] if s == code_name or s.startswith(code_name + "-")]
        key = (tuple(entry["uris"]), tuple(suites), tuple(entry["components"]))
        if not suites or not entry["uris"] or not entry["components"] or key in seen:
            continue
        seen.add(key)
        lines = ["Types: deb-src", "URIs: " + " ".join(entry["uris"]), "Suites: " + " ".join(suites),
                 "Components: " + " ".join(entry["components"])]
        if entry["signed_by"]:
            lines.append("Signed-By: " + entry["signed_by"].replace("\n", "\n "))
        stanzas.append("\n".join(lines))
    return "\n\n".join(stanzas)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--apt", default="/etc/apt", type=Path)
    parser.add_argument("--os-release", default="/etc/os-release", type=Path)
    parser.add_argument("--skip", type=Path, help="a list of our own, not read")
    arguments = parser.parse_args()
    code_name = release_code_name(arguments.os_release)
    if code_name:
        print(source_entries(arguments.apt, code_name, arguments.skip))


if __name__ == "__main__":
    main()
