# Re-reads JSON texts from stdin with Python's own parser and writes each back compact, with
# every object's members in their order (duplicates kept) and non-ASCII characters unescaped.
# Texts are separated by NUL bytes, in and out; each must be strict UTF-8. A text that does
# not parse comes back as "<error>".
import json
import sys


class Obj(list):
    pass


def dump(v):
    if isinstance(v, Obj):
        return "{" + ",".join(json.dumps(k, ensure_ascii=False) + ":" + dump(x) for k, x in v) + "}"
    if isinstance(v, list):
        return "[" + ",".join(dump(x) for x in v) + "]"
    return json.dumps(v, ensure_ascii=False)


def reread(raw):
    try:
        return dump(json.loads(raw.decode("utf-8"), object_pairs_hook=Obj))
    except ValueError:
        return "<error>"


texts = sys.stdin.buffer.read().split(b"\0")
sys.stdout.buffer.write(b"\0".join(reread(t).encode("utf-8") for t in texts))
