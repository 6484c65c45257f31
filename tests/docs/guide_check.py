#!/usr/bin/env python3
"""Keeps a user's guide true to the program it describes.

Reads every Markdown page of a guide folder and reports
  - a picture or a link to a file of the guide (or beside it) that is not there, or a
    link to a heading of a page that has no such heading;
  - a text quoted in 「」 that the program does not show: it must be one of the
    program's texts (a string literal of src/, the Windows installer's script or the
    Linux desktop entry), whole;
  - Korean text in double quotes outside code, where a 「」 quote was meant (texts of
    Windows or of other programs are set in bold instead, and are not checked).

What a quote may be:
  - a literal as the program has it, adjacent literals joined, escapes read and runs
    of white space taken as one space: 「기기 찾기」;
  - a text the program puts together from literals and values: a %1 of a literal, or
    a value joined to it with +, stands for the value shown, 「QX7D 2대를 찾았습니다.」
    for QStringLiteral("QX7D ") + QString::number(n) + QStringLiteral("대를 찾았습니다.").
    A value that holds Korean must itself be one of the program's texts, or be made
    of them ("켜짐" in 「전원 켜짐」): a Korean word the program never shows cannot
    hide in a value;
  - a part of a longer text, marked by … where the rest is left out:
    「…을(를) 목록에서 지웁니다.」 (a … that the text itself ends with, as in
    「확인하는 중…」, is the text's own).

Usage: guide_check.py GUIDE_DIR SOURCE_DIR   (prints each fault, exits 1 when any)
"""

import os
import re
import sys
from pathlib import Path

HANGUL = re.compile(r"[\uac00-\ud7a3\u3131-\u318e]")
HANGUL_RUN = re.compile(r"[\uac00-\ud7a3\u3131-\u318e]+")
LETTER = re.compile(r"[A-Za-z\uac00-\ud7a3]")
PLACEHOLDER = re.compile(r"%\d+")
ELLIPSIS = "…"
WILD = None  # a value in a template

WRAPPERS = {"QStringLiteral", "QLatin1String", "QLatin1StringView", "QStringView", "QString"}
ENDS_OPERAND = {";", ",", ")", "]", "}", "?", ":", "+"}


def spaced(text):
    return " ".join(text.split())


# --- the program's texts ---------------------------------------------------------------

def _escape(text, i):
    """Reads the escape at text[i] (just after the backslash): (character, next index)."""
    c = text[i]
    simple = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'",
              "a": "\a", "b": "\b", "f": "\f", "v": "\v", "?": "?"}
    if c == "u":
        return chr(int(text[i + 1:i + 5], 16)), i + 5
    if c == "U":
        return chr(int(text[i + 1:i + 9], 16)), i + 9
    if c == "x":
        j = i + 1
        while j < len(text) and text[j] in "0123456789abcdefABCDEF":
            j += 1
        return chr(int(text[i + 1:j], 16)), j
    if c in "01234567":
        j = i
        while j < len(text) and j < i + 3 and text[j] in "01234567":
            j += 1
        return chr(int(text[i:j], 8)), j
    return simple.get(c, c), i + 1


def cpp_tokens(text):
    """The tokens of C++ source: ("str", text), ("char",), ("word", name) or ("punct", c);
    comments are left out."""
    tokens = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if c.isspace():
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            word = text[i:j]
            if j < n and text[j] == '"' and word in ("R", "uR", "UR", "LR", "u8R"):
                m = re.compile(r'"([^()\\ ]{0,16})\(').match(text, j)
                end = text.find(")" + m.group(1) + '"', m.end())
                tokens.append(("str", text[m.end():end]))
                i = end + len(m.group(1)) + 2
            elif j < n and text[j] in "\"'" and word in ("u", "U", "L", "u8"):
                i = j  # the literal's prefix: read the literal itself next
            else:
                tokens.append(("word", word))
                i = j
        elif c.isdigit():
            j = i
            while j < n and (text[j].isalnum() or text[j] in "._'"):
                j += 1
            tokens.append(("word", text[i:j]))
            i = j
        elif c == '"':
            out, j = [], i + 1
            while j < n and text[j] != '"':
                if text[j] == "\\":
                    ch, j = _escape(text, j + 1)
                    out.append(ch)
                else:
                    out.append(text[j])
                    j += 1
            tokens.append(("str", "".join(out)))
            i = j + 1
        elif c == "'":
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == "\\" else 1
            tokens.append(("char",))
            i = j + 1
        else:
            tokens.append(("punct", c))
            i += 1
    return _joined(tokens)


def _joined(tokens):
    """Adjacent literals as one, and QStringLiteral("...") as the literal it wraps."""
    out = []
    for token in tokens:
        if token[0] == "str" and out and out[-1][0] == "str":
            out[-1] = ("str", out[-1][1] + token[1])
        else:
            out.append(token)
    wrapped = []
    i = 0
    while i < len(out):
        t = out[i]
        if (t[0] == "word" and t[1] in WRAPPERS and i + 3 < len(out) and out[i + 1] == ("punct", "(")
                and out[i + 2][0] == "str" and out[i + 3] == ("punct", ")")):
            wrapped.append(out[i + 2])
            i += 4
        else:
            wrapped.append(t)
            i += 1
    return wrapped


def _skip_calls(tokens, i):
    """Past any .name(...) that follows the token before i."""
    while i + 2 < len(tokens) and tokens[i] == ("punct", ".") and tokens[i + 1][0] == "word" \
            and tokens[i + 2] == ("punct", "("):
        i = _past_group(tokens, i + 2)
    return i


def _past_group(tokens, i):
    """tokens[i] opens a bracket: the index after the one that closes it."""
    depth = 0
    while i < len(tokens):
        t = tokens[i]
        if t[0] == "punct" and t[1] in "([{":
            depth += 1
        elif t[0] == "punct" and t[1] in ")]}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def _operand(tokens, i):
    """The operand of + that starts at i: (its text or WILD, index after it)."""
    if i < len(tokens) and tokens[i][0] == "str":
        j = _skip_calls(tokens, i + 1)
        return tokens[i][1], j
    j = i
    while j < len(tokens):
        t = tokens[j]
        if t[0] == "punct" and t[1] in "([{":
            j = _past_group(tokens, j)
            continue
        if t == ("punct", ":") and j + 1 < len(tokens) and tokens[j + 1] == ("punct", ":"):
            j += 2  # a name's scope, QString::number
            continue
        if t[0] == "punct" and t[1] in ENDS_OPERAND:
            break
        j += 1
    return WILD, j


def cpp_templates(text):
    """Each literal of the source, as the template of the text it is part of: a list of
    fixed strings and WILD for the values joined to it with +."""
    tokens = cpp_tokens(text)
    templates = []
    for i, token in enumerate(tokens):
        if token[0] != "str":
            continue
        parts = [token[1]]
        templates.append([token[1]])
        before = tokens[i - 1] if i > 0 else None
        if before == ("punct", "+") or (before == ("punct", "=") and i > 1 and tokens[i - 2] == ("punct", "+")):
            parts.insert(0, WILD)
        j = _skip_calls(tokens, i + 1)
        while j < len(tokens) and tokens[j] == ("punct", "+") and not (
                j + 1 < len(tokens) and tokens[j + 1] == ("punct", "=")):
            value, j = _operand(tokens, j + 1)
            parts.append(value)
        if len(parts) > 1:
            templates.append(parts)
    return templates


NSIS_VARIABLE = re.compile(r"\$\{[^}]*\}|\$\([^)]*\)|\$[A-Za-z_][A-Za-z0-9_]*")


def nsis_templates(text):
    """The quoted strings of an NSIS script, its variables ($INSTDIR, ${VERSION},
    $(Text)) as values."""
    templates = []
    for line in text.splitlines():
        if line.lstrip().startswith((";", "#")):
            continue
        for literal in re.findall(r'"((?:[^"$]|\$\\.|\$[^\\])*)"', line):
            literal = re.sub(r"\$\\[rnt]", " ", literal).replace('$\\"', '"').replace("$$", "\0")
            parts = []
            for k, piece in enumerate(NSIS_VARIABLE.split(literal)):
                if k:
                    parts.append(WILD)
                parts.append(piece.replace("\0", "$"))
            templates.append(parts)
    return templates


def desktop_texts(text):
    return [line.split("=", 1)[1] for line in text.splitlines() if "=" in line and not line.startswith("#")]


class ProgramTexts:
    """The texts a program shows, from its sources: literals and the templates of the
    texts made of them."""

    def __init__(self, source_dir):
        source = Path(source_dir)
        templates = []
        for path in sorted((source / "src").rglob("*")):
            if path.suffix in (".cpp", ".h") and path.is_file():
                templates += cpp_templates(path.read_text(encoding="utf-8"))
        for path in sorted((source / "packaging").rglob("*.nsi")):
            templates += nsis_templates(path.read_text(encoding="utf-8"))
        for path in sorted((source / "packaging").rglob("*.desktop")):
            templates += [[t] for t in desktop_texts(path.read_text(encoding="utf-8"))]
        self.literals = set()
        by_text = {}
        for parts in templates:
            pieces = _pieces(parts)
            fixed = "".join(p for p in pieces if p is not WILD)
            if not fixed.strip():
                continue
            if WILD in pieces and not LETTER.search(fixed):
                continue  # values joined by punctuation: nothing of it a person would quote
            if pieces == [fixed]:
                self.literals.add(fixed.strip())
            by_text[tuple("\0" if p is WILD else p for p in pieces)] = (pieces, fixed)
        self.templates = list(by_text.values())
        self._shown = {}

    def shows(self, quote):
        """Whether the program shows this quoted text."""
        text = spaced(quote)
        if self._matches(text, 0):
            return True
        head = text.startswith(ELLIPSIS)
        tail = text.endswith(ELLIPSIS)
        if not (head or tail):
            return False
        inner = text[1 if head else 0:len(text) - 1 if tail else len(text)].strip()
        return bool(inner) and self._matches(inner, 0, free_head=head, free_tail=tail)

    def _matches(self, text, depth, free_head=False, free_tail=False):
        elided = free_head or free_tail
        grams = {text[i:i + 4] for i in range(max(1, len(text) - 3))}
        for pieces, fixed in self.templates:
            if elided:
                if not any(g in fixed for g in grams):
                    continue
            elif any(p.strip() and p.strip() not in text for p in pieces if p is not WILD):
                continue
            if _fits(pieces, text, lambda value: self._value_shown(value, depth), free_head, free_tail):
                return True
        return False

    def _value_shown(self, value, depth):
        key = (value, depth)
        if key not in self._shown:
            self._shown[key] = self._value_shown_now(value, depth)
        return self._shown[key]

    def _value_shown_now(self, value, depth):
        value = value.strip()
        if not HANGUL.search(value) or value in self.literals:
            return True
        if all(run in self.literals for run in HANGUL_RUN.findall(value)):
            return True
        return depth < 1 and self._matches(value, depth + 1)


def _pieces(parts):
    """Fixed strings (runs of white space made one space) and WILD, a %1 of a literal
    taken as a value too, with no two WILDs or two fixed strings side by side."""
    pieces = []
    for part in parts:
        for piece in [WILD] if part is WILD else _split_placeholders(part):
            if piece is WILD:
                if not pieces or pieces[-1] is not WILD:
                    pieces.append(WILD)
            elif piece:
                if pieces and pieces[-1] is not WILD:
                    pieces[-1] += piece
                else:
                    pieces.append(piece)
    return [p if p is WILD else re.sub(r"\s+", " ", p) for p in pieces]


def _split_placeholders(text):
    out = []
    for k, piece in enumerate(PLACEHOLDER.split(text)):
        if k:
            out.append(WILD)
        out.append(piece)
    return out


def _fits(pieces, text, value_ok, free_head, free_tail):
    """Whether text is what the template shows with some values in its WILDs; with
    free_head or free_tail, a part of it with the rest left out before or after."""
    pieces = list(pieces)
    # White space at the edges of a template is where the values around it stand.
    if pieces[0] is not WILD:
        pieces[0] = pieces[0].lstrip()
    if pieces[-1] is not WILD:
        pieces[-1] = pieces[-1].rstrip()
    pieces = [p for p in pieces if p is WILD or p]
    end = len(text)

    # seen: some of a fixed string matched, so that a quote cut short (free_tail) is
    # never all value.
    def walk(k, off, at, seen):
        if at == end:
            return k == len(pieces) or (free_tail and seen)
        if k == len(pieces):
            return False
        piece = pieces[k]
        if piece is not WILD:
            rest = piece[off:]
            if text.startswith(rest, at):
                return walk(k + 1, 0, at + len(rest), True)
            return free_tail and rest.startswith(text[at:])
        for stop in stops(k, at + 1):
            if value_ok(text[at:stop]) and walk(k + 1, 0, stop, seen):
                return True
        return False

    # Where the value in pieces[k] may end, from first on: where the fixed string after it
    # begins (or, the quote cut short, where the quote ends inside it), or at the end.
    def stops(k, first):
        if k + 1 == len(pieces):
            return [end] if first <= end else []
        following = pieces[k + 1]
        found = [m.start() for m in re.finditer(re.escape(following), text) if m.start() >= first]
        if free_tail:
            found += [i for i in range(max(first, end - len(following) + 1), end)
                      if following.startswith(text[i:])]
            found.append(end)
        return sorted(set(found))

    if walk(0, 0, 0, False):
        return True
    if not free_head:
        return False
    # The quote begins further on: inside a fixed string, at a value, or inside a value
    # (whose part shown is a value too, and is followed by more of the template).
    for k, piece in enumerate(pieces):
        if piece is not WILD:
            if any(walk(k, off, 0, False) for off in range(0 if k else 1, len(piece))):
                return True
            continue
        if k and walk(k, 0, 0, False):
            return True
        if any(value_ok(text[:stop]) and walk(k + 1, 0, stop, False) for stop in stops(k, 1) if stop < end):
            return True
    return False


# --- the guide ---------------------------------------------------------------------------

COMMENT = re.compile(r"<!--.*?-->", re.DOTALL)
FENCE = re.compile(r"^(```|~~~).*?^\1[ \t]*$", re.MULTILINE | re.DOTALL)
CODE_SPAN = re.compile(r"(`+)(.+?)\1", re.DOTALL)
QUOTE = re.compile(r"「([^「」]*)」")
DOUBLE = re.compile(r'"([^"\n]*)"|“([^”\n]*)”')
TAG = re.compile(r"<[^>]*>")
MD_LINK = re.compile(r"!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HTML_LINK = re.compile(r"""(?:src|href)\s*=\s*["']([^"']+)["']""")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$", re.MULTILINE)


def prose(text):
    """The page without its comments, code blocks and code spans (their lines kept)."""
    text = COMMENT.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    text = FENCE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
    return CODE_SPAN.sub(lambda m: " " + "\n" * m.group(0).count("\n"), text)


def anchors(text):
    """The anchors GitHub gives a page's headings."""
    seen = {}
    found = set()
    for heading in HEADING.findall(prose(text)):
        heading = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading)
        slug = re.sub(r"[^\w\- ]", "", TAG.sub("", heading).strip().lower()).replace(" ", "-")
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        found.add(slug if count == 0 else f"{slug}-{count}")
    return found


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def link_faults(page, name, body):
    """Every link of a page's prose to a file or heading that is not there."""
    faults = []
    for m in list(MD_LINK.finditer(body)) + list(HTML_LINK.finditer(body)):
        target = m.group(1)
        if re.match(r"^[a-z][a-z0-9+.-]*:", target) or target.startswith("//"):
            continue
        path, _, anchor = target.partition("#")
        where = (page.parent / path).resolve() if path else page.resolve()
        if not where.exists():
            faults.append(f"{name}:{line_of(body, m.start())}: {target} is not there")
        elif anchor and where.suffix == ".md" and anchor not in anchors(where.read_text(encoding="utf-8")):
            faults.append(f"{name}:{line_of(body, m.start())}: {path or name} has no heading #{anchor}")
    return faults


def check_links(pages, root):
    """Every broken link of the given pages, named relative to root."""
    faults = []
    for page in pages:
        faults += link_faults(page, page.relative_to(root), prose(page.read_text(encoding="utf-8")))
    return faults


def check_guide(guide_dir, source_dir):
    """Every fault of the guide, as "page:line: what"."""
    guide = Path(guide_dir)
    program = ProgramTexts(source_dir)
    faults = []
    pages = sorted(guide.rglob("*.md"))
    if not pages:
        return [f"{guide}: no pages"]
    for page in pages:
        name = page.relative_to(guide)
        text = page.read_text(encoding="utf-8")
        body = prose(text)
        faults += link_faults(page, name, body)
        for m in QUOTE.finditer(body):
            if m.group(1).strip() and not program.shows(m.group(1)):
                faults.append(f"{name}:{line_of(body, m.start())}: 「{spaced(m.group(1))}」 is not a text the program shows")
        outside = TAG.sub(lambda t: " " * len(t.group(0)), QUOTE.sub(lambda q: " " * len(q.group(0)), body))
        for m in DOUBLE.finditer(outside):
            quoted = m.group(1) if m.group(1) is not None else m.group(2)
            if HANGUL.search(quoted):
                faults.append(f"{name}:{line_of(body, m.start())}: \"{quoted}\" in double quotes: "
                              "the program's texts go in 「」, other programs' in bold")
    return faults


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    faults = check_guide(argv[1], argv[2])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
