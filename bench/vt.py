"""A small terminal emulator: enough of xterm to replay what a full-screen
program writes and read the screen it leaves.

Only the text of the cells is kept (colours and other renditions are parsed
and dropped). The cursor moves, erases, insertions and deletions, the
scrolling region, autowrap with its pending state at the right margin, the
alternate screen and the cursor-key mode are followed; queries of the cursor
position, the device attributes and the window size are answered.
"""

import codecs
from collections import Counter

ESC = "\x1b"


class Screen:
    def __init__(self, rows=25, columns=80):
        self.rows = rows
        self.columns = columns
        self._decoder = codecs.getincrementaldecoder("utf-8")(errors="replace")
        self.responses = bytearray()  # what the terminal answers, for the program
        self.unknown = []             # sequences this emulator does not know
        # Bytes fed, by the row they went to: a character counts for the
        # row it is written on, a control or escape sequence for the row the
        # cursor is on once it has acted.
        self.row_bytes = Counter()
        self._sequence_bytes = 0
        self.reset()

    # The screen as the user sees it.

    def text(self, row):
        return "".join(self.grid[row])

    def lines(self):
        return [self.text(row) for row in range(self.rows)]

    # State.

    def reset(self):
        self.main = self._blank_grid()
        self.alternate = self._blank_grid()
        self.grid = self.main
        self.row = 0
        self.column = 0
        self.pending_wrap = False
        self.top = 0
        self.bottom = self.rows - 1
        self.autowrap = True
        self.application_cursor_keys = False
        self.cursor_visible = True
        self.saved = (0, 0)
        self.last_printed = " "
        self._state = self._ground
        self._params = ""
        self._string = ""

    def _blank_grid(self):
        return [[" "] * self.columns for _ in range(self.rows)]

    def _blank_row(self):
        return [" "] * self.columns

    # Input.

    def feed(self, data):
        for char in self._decoder.decode(data):
            self._sequence_bytes += len(char.encode("utf-8", "replace"))
            self._state(char)
            if self._state == self._ground:
                self.row_bytes[self.row] += self._sequence_bytes
                self._sequence_bytes = 0

    # Parser states.

    def _ground(self, char):
        code = ord(char)
        if code >= 0x20 and code != 0x7F:
            self._print(char)
        elif char == ESC:
            self._state = self._escape
        else:
            self._control(char)

    def _control(self, char):
        if char == "\r":
            self._move_to(self.row, 0)
        elif char in "\n\x0b\x0c":
            self.pending_wrap = False
            self._line_feed()
        elif char == "\b":
            self._move_to(self.row, self.column - 1)
        elif char == "\t":
            self._move_to(self.row, min(self.columns - 1, (self.column // 8 + 1) * 8))
        # BEL, SO, SI and the rest change nothing on the screen.

    def _escape(self, char):
        self._state = self._ground
        if char == "[":
            self._params = ""
            self._state = self._csi
        elif char == "]":
            self._string = ""
            self._state = self._osc
        elif char in "P_^X":
            self._string = ""
            self._state = self._control_string
        elif char in "()*+-./":
            self._state = self._charset
        elif char == "#":
            self._state = self._charset
        elif char == " ":
            self._state = self._charset
        elif char == "7":
            self.saved = (self.row, self.column)
        elif char == "8":
            self._move_to(*self.saved)
        elif char == "D":
            self._line_feed()
        elif char == "E":
            self._line_feed()
            self._move_to(self.row, 0)
        elif char == "M":
            self._reverse_index()
        elif char == "c":
            self.reset()
        elif char in "=>\\":
            pass  # keypad modes; the end of a string
        elif char == ESC:
            self._state = self._escape
        else:
            self.unknown.append("ESC " + char)

    def _charset(self, char):
        self._state = self._ground

    def _osc(self, char):
        if char == "\x07":
            self._state = self._ground
        elif char == ESC:
            self._state = self._string_escape
        else:
            self._string += char

    def _control_string(self, char):
        if char == ESC:
            self._state = self._string_escape
        elif char == "\x07":
            self._state = self._ground

    def _string_escape(self, char):
        self._state = self._ground
        if char != "\\":
            self._escape(char)

    def _csi(self, char):
        code = ord(char)
        if 0x40 <= code <= 0x7E:
            self._state = self._ground
            self._csi_dispatch(self._params, char)
        elif char == ESC:
            self._state = self._escape
        elif code < 0x20:
            self._control(char)
        else:
            self._params += char

    # Actions.

    def _print(self, char):
        if self.pending_wrap and self.autowrap:
            self.pending_wrap = False
            self.column = 0
            self._line_feed()
        self.grid[self.row][self.column] = char
        self.last_printed = char
        if self.column == self.columns - 1:
            self.pending_wrap = self.autowrap
        else:
            self.column += 1

    def _move_to(self, row, column):
        self.row = max(0, min(self.rows - 1, row))
        self.column = max(0, min(self.columns - 1, column))
        self.pending_wrap = False

    def _line_feed(self):
        if self.row == self.bottom:
            self._scroll_up(self.top, self.bottom, 1)
        elif self.row < self.rows - 1:
            self.row += 1

    def _reverse_index(self):
        self.pending_wrap = False
        if self.row == self.top:
            self._scroll_down(self.top, self.bottom, 1)
        elif self.row > 0:
            self.row -= 1

    def _scroll_up(self, top, bottom, count):
        for _ in range(min(count, bottom - top + 1)):
            del self.grid[top]
            self.grid.insert(bottom, self._blank_row())

    def _scroll_down(self, top, bottom, count):
        for _ in range(min(count, bottom - top + 1)):
            del self.grid[bottom]
            self.grid.insert(top, self._blank_row())

    def _erase(self, row, first, last):
        for column in range(max(0, first), min(self.columns, last)):
            self.grid[row][column] = " "

    def _csi_dispatch(self, params, final):
        private = ""
        if params and params[0] in "?>=<":
            private, params = params[0], params[1:]
        intermediate = ""
        while params and params[-1] in " !\"#$%&'*+,-./":
            intermediate = params[-1] + intermediate
            params = params[:-1]
        numbers = []
        for part in params.split(";") if params else []:
            part = part.split(":")[0]
            numbers.append(int(part) if part.isdigit() else 0)

        def arg(index, default):
            value = numbers[index] if index < len(numbers) else 0
            return value if value > 0 else default

        if intermediate:
            return  # DECSCUSR and other settings with an intermediate byte
        if private:
            if final in "hl" and private == "?":
                for mode in numbers:
                    self._private_mode(mode, final == "h")
            elif final == "c" and private == ">":
                self.responses += b"\x1b[>0;276;0c"
            elif final in "mnpquc":
                pass  # modifier keys, reports and other queries answered by nothing
            else:
                self.unknown.append("CSI " + private + params + final)
            return

        row, column = self.row, self.column
        if final == "A":
            self._move_to(max(row - arg(0, 1), self.top if row >= self.top else 0), column)
        elif final in "Be":
            self._move_to(min(row + arg(0, 1), self.bottom if row <= self.bottom else self.rows - 1),
                          column)
        elif final in "Ca":
            self._move_to(row, column + arg(0, 1))
        elif final == "D":
            self._move_to(row, column - arg(0, 1))
        elif final == "E":
            self._move_to(row + arg(0, 1), 0)
        elif final == "F":
            self._move_to(row - arg(0, 1), 0)
        elif final in "G`":
            self._move_to(row, arg(0, 1) - 1)
        elif final in "Hf":
            self._move_to(arg(0, 1) - 1, arg(1, 1) - 1)
        elif final == "d":
            self._move_to(arg(0, 1) - 1, column)
        elif final == "J":
            self._erase_display(numbers[0] if numbers else 0)
        elif final == "K":
            how = numbers[0] if numbers else 0
            if how == 0:
                self._erase(row, column, self.columns)
            elif how == 1:
                self._erase(row, 0, column + 1)
            else:
                self._erase(row, 0, self.columns)
        elif final == "X":
            self._erase(row, column, column + arg(0, 1))
        elif final == "L":
            if self.top <= row <= self.bottom:
                self._scroll_down(row, self.bottom, arg(0, 1))
                self._move_to(row, 0)
        elif final == "M":
            if self.top <= row <= self.bottom:
                self._scroll_up(row, self.bottom, arg(0, 1))
                self._move_to(row, 0)
        elif final == "@":
            line = self.grid[row]
            count = min(arg(0, 1), self.columns - column)
            line[column:column] = [" "] * count
            del line[self.columns:]
            self.pending_wrap = False
        elif final == "P":
            line = self.grid[row]
            count = min(arg(0, 1), self.columns - column)
            del line[column:column + count]
            line.extend([" "] * count)
            self.pending_wrap = False
        elif final == "S":
            self._scroll_up(self.top, self.bottom, arg(0, 1))
        elif final == "T" and len(numbers) <= 1:
            self._scroll_down(self.top, self.bottom, arg(0, 1))
        elif final == "r":
            top, bottom = arg(0, 1) - 1, arg(1, self.rows) - 1
            if top < bottom < self.rows:
                self.top, self.bottom = top, bottom
                self._move_to(0, 0)
        elif final == "b":
            for _ in range(arg(0, 1)):
                self._print(self.last_printed)
        elif final == "s":
            self.saved = (row, column)
        elif final == "u":
            self._move_to(*self.saved)
        elif final == "n":
            if arg(0, 0) == 6:
                self.responses += f"\x1b[{row + 1};{column + 1}R".encode()
            elif arg(0, 0) == 5:
                self.responses += b"\x1b[0n"
        elif final == "c":
            self.responses += b"\x1b[?62;22c"
        elif final == "t":
            if arg(0, 0) == 18:
                self.responses += f"\x1b[8;{self.rows};{self.columns}t".encode()
        elif final in "mhlgqZ":
            pass  # renditions, ANSI modes, tab stops
        else:
            self.unknown.append("CSI " + params + final)

    def _erase_display(self, how):
        if how == 0:
            self._erase(self.row, self.column, self.columns)
            for row in range(self.row + 1, self.rows):
                self._erase(row, 0, self.columns)
        elif how == 1:
            for row in range(self.row):
                self._erase(row, 0, self.columns)
            self._erase(self.row, 0, self.column + 1)
        elif how in (2, 3):
            for row in range(self.rows):
                self._erase(row, 0, self.columns)

    def _private_mode(self, mode, on):
        if mode == 1:
            self.application_cursor_keys = on
        elif mode == 7:
            self.autowrap = on
            if not on:
                self.pending_wrap = False
        elif mode == 25:
            self.cursor_visible = on
        elif mode in (47, 1047, 1049):
            if on and self.grid is self.main:
                if mode == 1049:
                    self.saved = (self.row, self.column)
                self.alternate = self._blank_grid()
                self.grid = self.alternate
            elif not on and self.grid is self.alternate:
                self.grid = self.main
                if mode == 1049:
                    self._move_to(*self.saved)
        # Other modes (mouse, bracketed paste, focus) change nothing here.

    # Keys as this terminal sends them.

    def key(self, name):
        cursor = "\x1bO" if self.application_cursor_keys else "\x1b["
        table = {
            "up": cursor + "A",
            "down": cursor + "B",
            "right": cursor + "C",
            "left": cursor + "D",
            "home": cursor + "H",
            "end": cursor + "F",
            "page_up": "\x1b[5~",
            "page_down": "\x1b[6~",
            "insert": "\x1b[2~",
            "escape": "\x1b",
            "enter": "\r",
        }
        return table.get(name, name).encode()
