#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Brings the three catalogues in translations/ in line with the texts in src/.

Every text the program shows is written as a key followed by its German text, e.g.
QResStr("ulangstrings.stabrun", "Ausführen"). This script finds those pairs, adds
the missing keys to each catalogue (German: the text itself; English and Chinese:
empty, to be translated), renews the German text of changed entries and keeps every
translation that is there. Entries are sorted by key and written with CR LF.

    tools/po-sync.py          update the catalogues
    tools/po-sync.py --check  list keys whose translation is missing; exit 1 if any
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LANGS = ["de", "en", "zh"]
PAIR = re.compile(
    r'"([a-z][a-z0-9_]*\.[a-z0-9_]+(?:\.[a-z0-9_]+)?)"\s*,\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+)')
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
# A long text kept in a named constant: key, then the constant's name.
NAMED = re.compile(r'"([a-z][a-z0-9_]*\.[a-z0-9_]+)"\s*,\s*([A-Z][A-Za-z0-9_]*)\s*\)')
CONSTANT = r'const char \*const %s\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);'



def c_unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            out.append({"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}.get(n, n))
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def source_texts():
    texts = {}
    for path in sorted((ROOT / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        code = path.read_text(encoding="utf-8")
        for m in PAIR.finditer(code):
            german = "".join(c_unescape(s) for s in LITERAL.findall(m.group(2)))
            if german:
                texts.setdefault(m.group(1), german)
        for m in NAMED.finditer(code):
            const = re.search(CONSTANT % re.escape(m.group(2)), code)
            if const:
                texts.setdefault(m.group(1), "".join(
                    c_unescape(s) for s in LITERAL.findall(const.group(1))))
    return texts


def po_quote(text):
    body = (text.replace("\\", "\\\\").replace('"', '\\"').replace("\t", "\\t")
            .replace("\r", "\\r"))
    parts = body.split("\n")
    if len(parts) == 1:
        return '"%s"' % parts[0]
    lines = [p + "\\n" for p in parts[:-1]] + ([parts[-1]] if parts[-1] else [])
    return '""\r\n' + "\r\n".join('"%s"' % l for l in lines)


def po_unquote(lines):
    return "".join(c_unescape(LITERAL.match(l.strip()).group(1)) for l in lines)


def read_po(path):
    entries = {}
    if not path.exists():
        return entries
    key, field, values = None, None, {}
    def flush():
        if key:
            entries[key] = {f: po_unquote(v) for f, v in values.items()}
    for line in path.read_text(encoding="utf-8").replace("\r\n", "\n").split("\n"):
        if line.startswith("#: "):
            flush()
            key, field, values = line[3:].strip(), None, {}
        elif line.startswith(("msgctxt ", "msgid ", "msgstr ")):
            field, rest = line.split(" ", 1)
            values[field] = [rest]
        elif line.startswith('"') and field:
            values[field].append(line)
    flush()
    return entries


HEADER = ('msgid ""\r\nmsgstr ""\r\n"Content-Type: text/plain; charset=UTF-8\\n"\r\n'
          '"Language: %s\\n"\r\n')


def write_po(path, lang, texts, old):
    out = [HEADER % lang]
    for key in sorted(texts):
        german = texts[key]
        previous = old.get(key, {})
        if lang == "de":
            translated = german
        elif previous.get("msgid") == german:
            translated = previous.get("msgstr", "")
        else:
            translated = previous.get("msgstr", "") if previous else ""
        out.append("#: %s\r\nmsgctxt \"%s\"\r\nmsgid %s\r\nmsgstr %s\r\n" % (
            key, key, po_quote(german), po_quote(translated)))
    path.write_bytes("\r\n".join(out).encode("utf-8"))


def main():
    texts = source_texts()
    missing = []
    for lang in LANGS:
        path = ROOT / "translations" / ("Zandrel.%s.po" % lang)
        old = read_po(path)
        if "--check" not in sys.argv:
            write_po(path, lang, texts, old)
            old = read_po(path)
        for key in sorted(texts):
            if not old.get(key, {}).get("msgstr"):
                missing.append("%s %s" % (lang, key))
    for m in missing:
        print("untranslated:", m)
    print("%d texts, %d untranslated entries" % (len(texts), len(missing)))
    return 1 if missing and "--check" in sys.argv else 0


if __name__ == "__main__":
    sys.exit(main())
