"""Reads assets/manifest.txt, the one place that holds the stored assets'
sizes, keys and counts, for the drawing programs and the module generator."""
import os

MANIFEST_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "manifest.txt")


def load(path=MANIFEST_FILE):
    """Returns {name: {"kind": KIND, key: value, ...}}; numbers become ints."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].split()
            if not line:
                continue
            kind, name, *fields = line
            entry = {"kind": kind}
            for field in fields:
                key, value = field.split("=", 1)
                entry[key] = int(value) if value.isdigit() else value
            entries[name] = entry
    return entries


def size(name):
    """(width, height, key) of a picture or sheet."""
    e = load()[name]
    return e["width"], e["height"], e["key"]
