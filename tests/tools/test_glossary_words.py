"""The glossary check (scripts/glossary-words.py): how it reads names, the glossary and a tree."""

import contextlib
import importlib.util
import io
import pathlib
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "glossary-words.py"
found = importlib.util.spec_from_file_location("glossary_words", SCRIPT)
gw = importlib.util.module_from_spec(found)
found.loader.exec_module(gw)

GLOSSARY = """# Glossary

## Name prefixes and suffixes

| Prefix / suffix | Meaning | Example |
|---|---|---|
| `T` | a class | `TDM` |
| `Rec` (suffix) | a record | `TDataListRec` |

## Words

| Word | Japanese | Meaning |
|---|---|---|
| Kamoku (Kmk) | 科目 | account |
| Sisanhyo (unit names: Sisanhyou) | 試算表 | trial balance |
| Gengo (Gengou; the column `NENGO` 年号) | 元号 | era name |
"""


class PiecesTest(unittest.TestCase):
    def test_split_on_case_digits_and_underscores(self):
        for name, pieces in [
            ("KikanSagaku2_A", ["Kikan", "Sagaku", "A"]),
            ("TACCINF", ["TACCINF"]),
            ("IBDatabaseZEN", ["IB", "Database", "ZEN"]),
            ("fnLCMapString", ["fn", "LC", "Map", "String"]),
            ("ss190401", ["ss"]),
            ("MDT_OTGENKA_C01", ["MDT", "OTGENKA", "C"]),
        ]:
            with self.subTest(name=name):
                self.assertEqual(list(gw.pieces_of(name)), pieces)


class IdentifiersTest(unittest.TestCase):
    CPP = (
        '#include "platform/HiddenInclude.h"\n'
        "int KikanSagaku = 0x1F + 1E20; // CommentWord here\n"
        "/* BlockWord\n spanning */ auto s = QStringLiteral(\"SELECT FUSAISIHON FROM T\");\n"
        "char c = 'x'; auto r = R\"(RawWord)\";\n"
    )
    SQL = (
        "-- CommentWord\n"
        "--#define RULE(X) (${X}.MacroWord = 0)\n"
        "SELECT \"QuotedName\", 'StringWord' FROM KAMOKUMST; /* BlockWord */\n"
    )

    def test_code_is_read_and_comments_strings_numbers_are_not(self):
        cpp = set(gw.identifiers_of(self.CPP, gw.CPP_TOKEN))
        self.assertIn("KikanSagaku", cpp)
        for left_out in ("HiddenInclude", "CommentWord", "BlockWord", "FUSAISIHON", "RawWord", "x", "x1F", "E20"):
            self.assertNotIn(left_out, cpp)
        sql = set(gw.identifiers_of(self.SQL, gw.SQL_TOKEN))
        self.assertTrue({"MacroWord", "QuotedName", "KAMOKUMST"} <= sql)
        self.assertFalse({"CommentWord", "StringWord", "BlockWord"} & sql)

    def test_strings_count_when_asked(self):
        cpp = set(gw.identifiers_of(self.CPP, gw.CPP_TOKEN, strings=True))
        self.assertTrue({"SELECT", "FUSAISIHON", "RawWord"} <= cpp)
        self.assertNotIn("CommentWord", cpp)


class GlossaryTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = pathlib.Path(self.dir.name) / "GLOSSARY.md"
        self.path.write_text(GLOSSARY, encoding="utf-8")

    def tearDown(self):
        self.dir.cleanup()

    def test_first_column_names_variants_and_prefixes(self):
        words, prefixes = gw.glossary_words(self.path)
        self.assertTrue({"kamoku", "kmk", "sisanhyo", "sisanhyou", "gengo", "gengou", "nengo", "rec"} <= words)
        self.assertFalse({"unit", "names", "the", "column", "word"} & words)
        self.assertIn("t", prefixes)
        self.assertNotIn("t", words)  # a one-letter prefix is no word of its own

    def test_classes(self):
        words, prefixes = gw.glossary_words(self.path)
        for piece, cls in [
            ("kamoku", "explained"),
            ("kamokumst", "explained"),  # Kamoku + MST (English)
            ("tkmkrec", "explained"),  # prefix T + Kmk + Rec
            ("kamokuzan", "missing"),  # Zan is not in this glossary
            ("sagaku", "missing"),
            ("database", "English"),
            ("linecolor", "English"),  # line + color
            ("a", "letter"),
        ]:
            with self.subTest(piece=piece):
                self.assertEqual(gw.classify(piece, words, prefixes), cls)


class TreeTest(unittest.TestCase):
    """The whole check over a small tree: a word in three names is reported until it is decoded."""

    def run_check(self, root, *argv):
        out = io.StringIO()
        old = (gw.ROOT, gw.GLOSSARY, sys.argv)
        gw.ROOT, gw.GLOSSARY, sys.argv = root, root / "docs" / "GLOSSARY.md", ["glossary-words.py", *argv]
        try:
            with contextlib.redirect_stdout(out):
                code = gw.main()
        finally:
            gw.ROOT, gw.GLOSSARY, sys.argv = old
        return code, out.getvalue()

    def test_missing_word_until_decoded(self):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            (root / "src").mkdir()
            (root / "sql").mkdir()
            (root / "docs").mkdir()
            (root / "src" / "a.cpp").write_text(
                "int KikanSagaku; int SagakuKamoku; int KamokuName; // TwoSagaku\nint x = f(\"SagakuText\");\n", encoding="utf-8"
            )
            (root / "sql" / "t.sql").write_text("CREATE TABLE T (SAGAKU_A INTEGER, KAMOKU_CODE INTEGER, KISHU INTEGER);\n", encoding="utf-8")
            glossary = root / "docs" / "GLOSSARY.md"
            glossary.write_text(GLOSSARY + "| Kikan | 期間 | period |\n", encoding="utf-8")

            code, out = self.run_check(root)
            self.assertEqual(code, 1)
            self.assertRegex(out, r"missing\s+sagaku\s+3\s+KikanSagaku, SAGAKU_A, SagakuKamoku")
            self.assertRegex(out, r"explained\s+kamoku\s+3\s")
            self.assertNotRegex(out, r"kishu|integer")  # in fewer than three names; English
            self.assertIn("2 romanised words, 1 of them not explained", out)

            # Below three names a word is not listed; the string literal makes the fourth only with --strings.
            code, out = self.run_check(root, "--min", "4")
            self.assertEqual(code, 0)
            code, out = self.run_check(root, "--min", "4", "--strings")
            self.assertEqual(code, 1)

            glossary.write_text(GLOSSARY + "| Kikan | 期間 | period |\n| Sagaku | 差額 | difference |\n", encoding="utf-8")
            code, out = self.run_check(root, "--strings", "--missing")
            self.assertEqual(code, 0)
            self.assertNotRegex(out, r"(?m)^missing ")
            self.assertIn("0 of them not explained", out)


if __name__ == "__main__":
    unittest.main()
