"""The benchmark's terminal emulator replays screens as xterm shows them."""

import unittest

from vt import Screen


def screen_after(*chunks, rows=25, columns=80):
    screen = Screen(rows, columns)
    for chunk in chunks:
        screen.feed(chunk)
    return screen


class WrapAndScroll(unittest.TestCase):
    def test_the_last_cell_waits_for_the_next_character_before_wrapping(self):
        screen = screen_after(b"top\x1b[25;1H" + b"x" * 80)
        self.assertEqual(screen.text(0).rstrip(), "top")
        self.assertEqual(screen.text(24), "x" * 80)
        screen.feed(b"y")
        self.assertEqual(screen.text(23), "x" * 80)
        self.assertEqual(screen.text(24).rstrip(), "y")

    def test_a_cursor_move_cancels_the_pending_wrap(self):
        screen = screen_after(b"\x1b[1;1H" + b"a" * 80 + b"\x1b[1;1Hb")
        self.assertEqual(screen.text(0), "b" + "a" * 79)
        self.assertEqual(screen.text(1).strip(), "")

    def test_scrolling_region_moves_only_its_rows(self):
        rows = b"".join(b"\x1b[%d;1Hrow %d" % (r + 1, r) for r in range(25))
        screen = screen_after(rows, b"\x1b[2;24r\x1b[24;1H\n")
        self.assertEqual([screen.text(r).rstrip() for r in (0, 1, 22, 23, 24)],
                         ["row 0", "row 2", "row 23", "", "row 24"])
        screen.feed(b"\x1b[2;1H\x1bM")  # reverse index at the region's top
        self.assertEqual([screen.text(r).rstrip() for r in (0, 1, 2, 23, 24)],
                         ["row 0", "", "row 2", "row 23", "row 24"])

    def test_insert_and_delete_lines_stay_inside_the_region(self):
        rows = b"".join(b"\x1b[%d;1Hrow %d" % (r + 1, r) for r in range(25))
        screen = screen_after(rows, b"\x1b[2;24r\x1b[2;1H\x1b[2M")
        self.assertEqual([screen.text(r).rstrip() for r in (1, 21, 22, 23, 24)],
                         ["row 3", "row 23", "", "", "row 24"])
        screen.feed(b"\x1b[3;1H\x1b[L")
        self.assertEqual([screen.text(r).rstrip() for r in (1, 2, 3, 22, 24)],
                         ["row 3", "", "row 4", "row 23", "row 24"])


class Erasing(unittest.TestCase):
    def test_erases_of_line_display_and_characters(self):
        full = b"".join(b"\x1b[%d;1H" % (r + 1) + b"#" * 80 for r in range(25))
        screen = screen_after(full, b"\x1b[3;11H\x1b[K\x1b[4;11H\x1b[1K\x1b[5;1H\x1b[5X",
                              b"\x1b[7;3H\x1b[2P\x1b[8;3H\x1b[2@")
        self.assertEqual(screen.text(2), "#" * 10 + " " * 70)
        self.assertEqual(screen.text(3), " " * 11 + "#" * 69)
        self.assertEqual(screen.text(4), " " * 5 + "#" * 75)
        self.assertEqual(screen.text(6), "#" * 78 + "  ")
        self.assertEqual(screen.text(7), "##  " + "#" * 76)
        screen.feed(b"\x1b[10;5H\x1b[J")
        self.assertEqual(screen.text(9), "#" * 4 + " " * 76)
        self.assertEqual(screen.text(24).strip(), "")
        self.assertEqual(screen.text(8), "#" * 80)


class TerminalState(unittest.TestCase):
    def test_utf8_split_between_reads_and_renditions_dropped(self):
        glyphs = "\u2591\u2563\u00e9".encode()
        screen = screen_after(b"\x1b[1;31;44m" + glyphs[:2], glyphs[2:] + b"\x1b[0m!")
        self.assertEqual(screen.text(0).rstrip(), "\u2591\u2563\u00e9!")

    def test_alternate_screen_comes_and_goes_with_the_cursor(self):
        screen = screen_after(b"main\x1b[?1049h\x1b[5;5Halt")
        self.assertEqual(screen.text(4).strip(), "alt")
        self.assertEqual(screen.text(0).strip(), "")
        screen.feed(b"\x1b[?1049l!")
        self.assertEqual(screen.text(0).rstrip(), "main!")

    def test_queries_are_answered_and_keys_follow_the_cursor_key_mode(self):
        screen = screen_after(b"\x1b[3;7H\x1b[6n\x1b[c")
        self.assertEqual(bytes(screen.responses), b"\x1b[3;7R\x1b[?62;22c")
        self.assertEqual(screen.key("down"), b"\x1b[B")
        screen.feed(b"\x1b[?1h")
        self.assertEqual(screen.key("down"), b"\x1bOB")
        self.assertEqual(screen.key("page_down"), b"\x1b[6~")

    def test_bytes_count_for_the_row_they_draw_on(self):
        screen = screen_after(b"\x1b[3;1Habc\x1b[K\r\n\xe2\x96\x91")
        self.assertEqual(screen.row_bytes[2], len(b"\x1b[3;1Habc\x1b[K\r"))
        self.assertEqual(screen.row_bytes[3], len(b"\n\xe2\x96\x91"))
        self.assertEqual(sum(screen.row_bytes.values()), 17)

    def test_strings_and_unknown_sequences_leave_the_screen_alone(self):
        screen = screen_after(b"\x1b]0;title\x07\x1bP1$r\x1b\\\x1b[?2004h\x1b[>4;2m\x1b(Bok")
        self.assertEqual(screen.text(0).rstrip(), "ok")
        self.assertEqual(screen.unknown, [])


if __name__ == "__main__":
    unittest.main()
