#!/usr/bin/env python3
"""Writes the seed corpora in fuzz/corpus/<target>/ from the unit tests' fixtures.

Every single string literal in the test tables is taken as written (C escapes decoded), and a few
derived forms are added (whole bodies, Base64 bodies, VMess payloads). Run again after the tests'
tables change; the files are named by their content's hash, so nothing is duplicated.
"""
import base64
import hashlib
import json
import pathlib
import re

root = pathlib.Path(__file__).resolve().parent.parent
out = root / "fuzz" / "corpus"

LITERAL = re.compile(r'(?:QByteArray|QStringLiteral)\(\s*(R"\((.*?)\)"|"((?:[^"\\]|\\.)*)")\s*\)', re.S)


def unescape(text):
    data = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            data += c.encode()
            i += 1
            continue
        n = text[i + 1]
        if n in "uU":
            width = 4 if n == "u" else 8
            data += chr(int(text[i + 2:i + 2 + width], 16)).encode()
            i += 2 + width
            continue
        if n == "x":
            m = re.match(r"[0-9A-Fa-f]{1,2}", text[i + 2:])
            data.append(int(m.group(0), 16))
            i += 2 + len(m.group(0))
            continue
        data += {"n": b"\n", "r": b"\r", "t": b"\t", "v": b"\v", "f": b"\f", "0": b"\0",
                 "\\": b"\\", '"': b'"', "'": b"'"}[n]
        i += 2
    return bytes(data)


def literals(path):
    text = (root / path).read_text(encoding="utf-8")
    found = []
    for m in LITERAL.finditer(text):
        found.append(m.group(2).encode() if m.group(2) is not None else unescape(m.group(3)))
    return found


def save(target, items):
    folder = out / target
    folder.mkdir(parents=True, exist_ok=True)
    for item in items:
        (folder / hashlib.sha1(item).hexdigest()).write_bytes(item)


parser = literals("tests/core/test_sub_parser.cpp")
codec = literals("tests/core/test_text_codec.cpp")
status = literals("tests/core/test_status_service.cpp")
update = literals("tests/core/test_update_service.cpp")

schemes = (b"vless://", b"trojan://", b"vmess://", b"ss://", b"hysteria2://", b"hy2://")
links = [s for s in parser if s.lower().startswith(schemes)]
# the JSON texts the VMess rows wrap into links
payloads = [m.group(1).encode() for m in re.finditer(r'(?:vmessLink\(|=\s*)R"\((\{.*?\})\)"',
                                                     (root / "tests/core/test_sub_parser.cpp").read_text())]
vmess_links = [b"vmess://" + base64.b64encode(p) for p in payloads]
body = b"\r\n".join(links + vmess_links)

save("fuzz_parse_body", [body, base64.b64encode(body), base64.urlsafe_b64encode(body).rstrip(b"=")]
     + links[:20] + [base64.b64encode(b"\n".join(links[i:i + 4])) for i in range(0, len(links), 4)])
save("fuzz_vmess", payloads + [b'{"add":"a","port":1,"id":"u","net":"ws","tls":"tls","sni":"s","host":"h","aid":"2"}'])
save("fuzz_base64", [s for s in codec if re.fullmatch(rb"[A-Za-z0-9+/=_\s-]*", s)]
     + [base64.b64encode(l) for l in links[:10]])
save("fuzz_percent", [s for s in codec if b"%" in s or b"+" in s or b"=" in s] + [b"a=%C3%A9&b=1+2&&=x&c"])
save("fuzz_uri", [l.split(b"://", 1)[1] for l in links] + [s for s in codec if b"://" in s])
save("fuzz_status_answer", [s for s in status if s[:1] in (b"{", b"[", b'"', b"n")]
     + [json.dumps({"state": "active", "days_left": 3, "used": 1, "quota": 2, "max_ips": 3,
                    "devices_online": 1, "announce": " \u0633\u0644\u0627\u0645 "}, ensure_ascii=False).encode()])
save("fuzz_update_answer", [s for s in update if s[:1] in (b"{", b"[")]
     + [b'{"app":"velto","code":7,"version":"1.1","notes":"x"}'])
