#!/usr/bin/env python3
"""The Korean guide (docs/ko) against the program as it is: every picture and page it
links is there (and every one the README and the English pages link), every text it quotes in 「」 is one the program shows. Before that, the
check itself on small guides and sources made for each case, so that a guide that
quotes a renamed button, a text kept only in a comment, or a picture that is gone is
seen to fail.

    guide_test.py SOURCE_DIR"""

import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import guide_check  # noqa: E402

SOURCE = Path(sys.argv[1]).resolve()
del sys.argv[1:]

# A small program: the texts the cases below quote, written as the screens write them.
PROGRAM = {
    "src/ui/home_page.cpp": textwrap.dedent("""\
        // "기기 찾기" used to be here; it is 장치 찾기 now.
        auto *search = addAction(QStringLiteral("장치 찾기"));
        /* QStringLiteral("새 기기 공유기 설정") went with the old menu */
        addMenuItem(QStringLiteral("주소로 추가"));
        const QString hint = QStringLiteral("QX7D이 이미 공유기에 연결돼 있으면 \\"기기 찾기\\"를,\\n"
                                            "처음 쓰는 QX7D이면 누르세요.");
        return QStringLiteral("QX7D ") + QString::number(found.size()) +
               QStringLiteral("대를 찾았습니다.");
        return QStringLiteral("전원 ") + powerWord(status->power());
        QString label = QStringLiteral("%1번, %2").arg(index).arg(title);
        QString drop = title + QStringLiteral(" 을(를) 목록에서 지웁니다. 설정은 바뀌지 않습니다.");
        const QString wait = QStringLiteral("확인하는 중\\u2026");
        """),
    "src/core/power_state.cpp": textwrap.dedent("""\
        QString powerWord(PowerState s) {
            return s == PowerState::On ? QStringLiteral("켜짐") : QStringLiteral("꺼짐");
        }
        """),
    "packaging/windows/setup.nsi": textwrap.dedent("""\
        ; LangString Old ${LANG_KOREAN} "시작 메뉴 바로 가기"
        LangString DesktopSection ${LANG_KOREAN} "바탕 화면 바로 가기"
        LangString Running ${LANG_KOREAN} "QX7D가 실행 중입니다.$\\r$\\n$\\r$\\n지금 닫을까요?"
        LangString Done ${LANG_KOREAN} "QX7D ${VERSION}을(를) $INSTDIR에 설치했습니다."
        """),
}

# Each case: a page of a guide, and the start of each fault it must have (none: it is true).
CASES = [
    ("a button as the program names it", "「장치 찾기」를 누릅니다.", []),
    ("a renamed button", "「기기 찾기」를 누릅니다.", ["「기기 찾기」"]),
    ("a text kept only in a line comment", "「새 기기 공유기 설정」", ["「새 기기 공유기 설정」"]),
    ("a text kept only in a block comment", "「새 기기 공유기 설정」", ["「새 기기 공유기 설정」"]),
    ("two literals joined, a line break in one", "「QX7D이 이미 공유기에 연결돼 있으면 \"기기 찾기\"를,\n"
     "처음 쓰는 QX7D이면 누르세요.」", []),
    ("part of a text, the rest left out", "「…처음 쓰는 QX7D이면 누르세요.」와 「QX7D이 이미 공유기에…」", []),
    ("a part the text does not hold", "「…처음 쓰는 QX7D이면 두 번 누르세요.」", ["「…처음 쓰는"]),
    ("a number joined to literals", "「QX7D 3대를 찾았습니다.」", []),
    ("a Korean word in a value that the program never shows", "「QX7D 세대를 찾았습니다.」", ["「QX7D 세대"]),
    ("a word of the program in a value", "「전원 켜짐」, 「전원 꺼짐」", []),
    ("a word the program does not have in a value", "「전원 켜짐」, 「전원 나감」", ["「전원 나감」"]),
    ("a quote cut short after a number", "「QX7D 3대를…」", []),
    ("a quote cut short after a Korean value the program does not show", "「QX7D 세대를…」", ["「QX7D 세대를…」"]),
    ("a %1 of a literal filled with a name", "「2번, qx7d-amp」", []),
    ("a %1 filled with Korean the program does not show", "「2번, 앰프 랙」", ["「2번, 앰프 랙」"]),
    ("a value before a literal", "「qx7d-2f 을(를) 목록에서 지웁니다. 설정은 바뀌지 않습니다.」", []),
    ("a text's own ellipsis", "「확인하는 중…」", []),
    ("the installer's texts", "「바탕 화면 바로 가기」, 「QX7D가 실행 중입니다. 지금 닫을까요?」", []),
    ("an installer text with the values of its variables", "「QX7D 0.4.0을(를) C:\\QX7D에 설치했습니다.」", []),
    ("an installer text with Korean the installer does not show in a variable",
     "「QX7D 새 버전을(를) C:\\QX7D에 설치했습니다.」", ["「QX7D 새 버전"]),
    ("an installer text in a comment of its script", "「시작 메뉴 바로 가기」", ["「시작 메뉴 바로 가기」"]),
    ("Korean in double quotes", "메뉴의 \"주소로 추가\"를 고릅니다.", ['"주소로 추가"']),
    ("Korean in curly double quotes", "메뉴의 “주소로 추가”를 고릅니다.", ['"주소로 추가"']),
    ("Windows's texts in bold, code and pictures' words left alone",
     "**추가 정보**를 누르고 `\"실행\"`을 누릅니다.\n\n```\n\"예시\" 「없는 글」\n```\n"
     "<img src=\"pic.png\" alt=\"첫 화면\">\n", []),
    ("the quotes themselves, empty", "「 」 안의 글은 화면의 글입니다. 「」", []),
    ("a note for whoever renews the pictures", "<!-- 「없는 글」, \"한글\" -->\n「장치 찾기」", []),
    ("a command in a list item", "1. 실행합니다.\n\n   ```\n   qx7dctl status \"1층 음향실\"\n   ```\n", []),
    ("a picture that is there", "![첫 화면](pic.png)", []),
    ("a picture that is gone", "![첫 화면](gone.png)", ["gone.png is not there"]),
    ("a picture in HTML that is gone", "<img src=\"../gone.png\" width=\"300\">", ["../gone.png is not there"]),
    ("a link to a heading of another page", "[설치](other.md#windows에-설치하기)", []),
    ("a link to a heading that is not there", "[설치](other.md#리눅스)", ["other.md has no heading #리눅스"]),
    ("a link to a page that is not there", "[설치](install.md)", ["install.md is not there"]),
    ("a web address", "[Qt](https://www.qt.io/)", []),
]


def write(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


class CheckOnCases(unittest.TestCase):
    def test_cases(self):
        with tempfile.TemporaryDirectory() as work:
            root = Path(work)
            write(root, PROGRAM)
            for name, page, expected in CASES:
                with self.subTest(name):
                    guide = root / "guide" / name.replace(" ", "-").replace("'", "")
                    write(guide, {"README.md": page + "\n",
                                  "other.md": "# 안내\n\n## Windows에 설치하기\n",
                                  "pic.png": ""})
                    faults = guide_check.check_guide(guide, root)
                    found = [f.split(": ", 1)[1] for f in faults]
                    self.assertEqual(len(found), len(expected), faults)
                    for fault, start in zip(found, expected):
                        self.assertIn(start, fault)

    def test_line_of_a_fault(self):
        with tempfile.TemporaryDirectory() as work:
            root = Path(work)
            write(root, PROGRAM)
            write(root / "guide", {"README.md": "# 안내\n\n「장치 찾기」\n\n```\n「코드」\n```\n\n「없는 글」\n"})
            self.assertEqual(guide_check.check_guide(root / "guide", root),
                             ["README.md:9: 「없는 글」 is not a text the program shows"])


class KoreanGuide(unittest.TestCase):
    def test_guide_is_true_to_the_program(self):
        guide = SOURCE / "docs" / "ko"
        self.assertTrue((guide / "README.md").is_file())
        faults = guide_check.check_guide(guide, SOURCE)
        self.assertEqual(faults, [], "\n" + "\n".join(faults))

    def test_pages_link_what_is_there(self):
        """The README and the pages it leads to, which were one page once: a section
        moved to another page leaves no link behind that points at the old place."""
        pages = [SOURCE / "README.md", SOURCE / "CHANGELOG.md"] + sorted((SOURCE / "docs").glob("*.md"))
        faults = guide_check.check_links(pages, SOURCE)
        self.assertEqual(faults, [], "\n" + "\n".join(faults))

    def test_readme_links_the_guide(self):
        readme = (SOURCE / "README.md").read_text(encoding="utf-8")
        self.assertIn("](docs/ko/README.md)", "\n".join(readme.splitlines()[:12]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
