#include "platform/windows/console.h"

#include "platform/code_page.h"
#include "platform/windows/console_keys.h"

namespace selfdoc {

using namespace win32;

namespace {

constexpr int ROWS = VideoBuffer::ROWS;
constexpr int COLUMNS = VideoBuffer::COLUMNS;
constexpr char16_t TOO_SMALL[] = u"The document needs a console window of at least 80 x 24;";
constexpr int SMALLEST_ROWS = ROWS - 1;  // without the credit row
// The normal cursor, lines 6 and 7 of a cell of 8, as a share of the cell.
constexpr DWORD UNDERLINE_PERCENT = 25;

// The console's cursor for the PC's cursor from `start` to `end` line of a
// cell of 8: the share of the cell it fills (the console draws it from the
// bottom up).
DWORD cursor_percent(uint8_t start, uint8_t end) {
    const int lines = (end & 0x07) - (start & 0x07) + 1;
    return lines <= 0 ? UNDERLINE_PERCENT : static_cast<DWORD>(lines * 100 / 8);
}

// The console's control events come on a thread of their own: the handler
// only records the event and wakes the key wait (it calls no console
// function: the console may be busy delivering the event); the viewer's
// thread ends the session and gives the console back.
volatile DWORD ending_event = 0;  // the event plus one, 0 for none
HANDLE wake_event = nullptr;

BOOL on_control_event(DWORD event) {
    __atomic_store_n(&ending_event, event + 1, __ATOMIC_SEQ_CST);
    HANDLE wake = __atomic_load_n(&wake_event, __ATOMIC_SEQ_CST);
    if (wake != nullptr) SetEvent(wake);
    // A closing window ends the process once this returns: wait for the
    // viewer to end it first.
    if (event >= CTRL_CLOSE_EVENT) Sleep(5000);
    return 1;
}

// What a crash gives back before the system ends the program.
struct Taken {
    HANDLE input, original;
    DWORD input_mode;
};
Taken taken{};

long on_crash(void*) {
    SetConsoleActiveScreenBuffer(taken.original);
    SetConsoleMode(taken.input, taken.input_mode);
    return EXCEPTION_CONTINUE_SEARCH;
}

// Appends `number` in decimal.
char16_t* put_number(char16_t* at, int number) {
    char16_t digits[8];
    int count = 0;
    do {
        digits[count++] = static_cast<char16_t>(u'0' + number % 10);
        number /= 10;
    } while (number > 0 && count < 8);
    while (count > 0) *at++ = digits[--count];
    return at;
}

char16_t* put_text(char16_t* at, const char16_t* text) {
    while (*text != 0) *at++ = *text++;
    return at;
}

bool same(const CHAR_INFO& a, const CHAR_INFO& b) {
    return a.UnicodeChar == b.UnicodeChar && a.Attributes == b.Attributes;
}

}  // namespace

bool Console::open() {
    input_ = GetStdHandle(STD_INPUT_HANDLE);
    original_ = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD output_mode = 0;
    if (!GetConsoleMode(input_, &input_mode_) || !GetConsoleMode(original_, &output_mode))
        return false;
    buffer_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (buffer_ == nullptr || invalid(buffer_)) return false;
    // Keys as key events, Ctrl-C among them; window size events; no mouse
    // selection over the document.
    if (!SetConsoleMode(input_, ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS) ||
        !SetConsoleActiveScreenBuffer(buffer_)) {
        SetConsoleMode(input_, input_mode_);
        CloseHandle(buffer_);
        return false;
    }
    open_ = true;
    __atomic_store_n(&wake_event, CreateEventW(nullptr, 1, 0, nullptr), __ATOMIC_SEQ_CST);
    SetConsoleCtrlHandler(on_control_event, 1);
    taken = {input_, original_, input_mode_};
    SetUnhandledExceptionFilter(on_crash);
    fit_window();
    measure();
    return true;
}

void Console::restore() {
    if (!open_) return;
    open_ = false;
    SetConsoleActiveScreenBuffer(original_);
    SetConsoleMode(input_, input_mode_);
    CloseHandle(buffer_);
    buffer_ = nullptr;
}

bool Console::ending() const { return __atomic_load_n(&ending_event, __ATOMIC_SEQ_CST) != 0; }

// Makes the buffer and its window 80 x 25 where the console lets us: the
// window shrinks into the buffer first, then the buffer takes its size.
void Console::fit_window() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) return;
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    if (width == COLUMNS && height == ROWS && info.dwSize.X == COLUMNS && info.dwSize.Y == ROWS)
        return;
    // A window that cannot grow to 80 x 25 (a small screen, a large font,
    // a terminal's size) keeps its size and shows why there is no document.
    const COORD largest = GetLargestConsoleWindowSize(buffer_);
    if (largest.X < COLUMNS || largest.Y < ROWS) return;
    const SMALL_RECT inside{0, 0, static_cast<SHORT>((width < COLUMNS ? width : COLUMNS) - 1),
                            static_cast<SHORT>((height < ROWS ? height : ROWS) - 1)};
    SetConsoleWindowInfo(buffer_, 1, &inside);
    SetConsoleScreenBufferSize(buffer_, COORD{COLUMNS, ROWS});
    const SMALL_RECT whole{0, 0, COLUMNS - 1, ROWS - 1};
    SetConsoleWindowInfo(buffer_, 1, &whole);
}

// Where the window lies over the buffer and whether it holds the screen.
void Console::measure() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    shown_valid_ = false;
    message_shown_ = false;
    cursor_known_ = false;
    if (!GetConsoleScreenBufferInfo(buffer_, &info)) {
        too_small_ = false;
        left_ = top_ = 0;
        first_row_ = 0;
        return;
    }
    left_ = info.srWindow.Left;
    top_ = info.srWindow.Top;
    width_ = static_cast<int16_t>(info.srWindow.Right - info.srWindow.Left + 1);
    height_ = static_cast<int16_t>(info.srWindow.Bottom - info.srWindow.Top + 1);
    first_row_ = height_ < ROWS ? ROWS - SMALLEST_ROWS : 0;
    too_small_ = width_ < COLUMNS || height_ < SMALLEST_ROWS || info.dwSize.X - left_ < COLUMNS ||
                 info.dwSize.Y - top_ < ROWS - first_row_;
}

// The message on a blank window, from its top left corner, each line cut
// to the window's width; the cursor hidden.
void Console::show_message() {
    if (message_shown_) return;
    message_shown_ = true;
    blinking_ = 0;
    char16_t lines[3][80];
    char16_t* ends[3];
    ends[0] = put_text(lines[0], TOO_SMALL);
    char16_t* at = put_text(lines[1], u"this one is ");
    at = put_number(at, width_);
    at = put_text(at, u" x ");
    at = put_number(at, height_);
    ends[1] = put_text(at, u".");
    ends[2] = put_text(lines[2], u"Esc ends.");
    const CONSOLE_CURSOR_INFO hidden{UNDERLINE_PERCENT, 0};
    SetConsoleCursorInfo(buffer_, &hidden);
    CHAR_INFO row[256];
    const int16_t count = width_ < 256 ? width_ : 256;
    for (int16_t line = 0; line < height_; ++line) {
        const int16_t length = line < 3 ? static_cast<int16_t>(ends[line] - lines[line]) : 0;
        for (int16_t i = 0; i < count; ++i) row[i] = {i < length ? lines[line][i] : u' ', 0x07};
        SMALL_RECT region{left_, static_cast<SHORT>(top_ + line),
                          static_cast<SHORT>(left_ + count - 1), static_cast<SHORT>(top_ + line)};
        WriteConsoleOutputW(buffer_, row, COORD{count, 1}, COORD{0, 0}, &region);
    }
}

// A cell as the console shows it: bit 7 blinks, by the foreground taking
// the background's colour in the off half.
CHAR_INFO Console::cell_of(uint8_t character, uint8_t attribute) const {
    WORD shown = attribute & 0x7F;
    if ((attribute & 0x80) != 0 && blink_off_) shown = (shown & 0x70) | (shown >> 4);
    return {static_cast<WCHAR>(glyph_of(shown_code_page(), character)), shown};
}

void Console::present(const VideoBuffer& screen) {
    if (!open_) return;
    if (too_small_) {
        show_message();
        return;
    }
    // The rectangle of the cells that changed.
    int first_row = ROWS, last_row = -1, first_column = COLUMNS, last_column = -1;
    blinking_ = 0;
    for (int row = first_row_; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS; ++column) {
            const uint8_t attribute = screen.attribute(row, column);
            const CHAR_INFO cell = cell_of(screen.character(row, column), attribute);
            const int at = row * COLUMNS + column;
            CHAR_INFO& shown = shown_[at];
            attributes_[at] = attribute;
            blinking_ += attribute >> 7;
            if (shown_valid_ && same(cell, shown)) continue;
            shown = cell;
            if (row < first_row) first_row = row;
            last_row = row;
            if (column < first_column) first_column = column;
            if (column > last_column) last_column = column;
        }
    shown_valid_ = true;
    if (blinking_ == 0) {
        blink_off_ = false;
        next_blink_ = 0;
    }
    if (last_row >= 0) {
        SMALL_RECT region{static_cast<SHORT>(left_ + first_column),
                          static_cast<SHORT>(top_ + first_row - first_row_),
                          static_cast<SHORT>(left_ + last_column),
                          static_cast<SHORT>(top_ + last_row - first_row_)};
        WriteConsoleOutputW(buffer_, shown_, COORD{COLUMNS, ROWS},
                            COORD{static_cast<SHORT>(first_column), static_cast<SHORT>(first_row)},
                            &region);
    }

    const bool visible = screen.cursor_visible() && screen.cursor_row() >= first_row_ &&
                         screen.cursor_row() < ROWS && screen.cursor_column() < COLUMNS;
    if (visible && (!cursor_known_ || screen.cursor_row() != cursor_row_ ||
                    screen.cursor_column() != cursor_column_ || !cursor_visible_)) {
        cursor_row_ = screen.cursor_row();
        cursor_column_ = screen.cursor_column();
        SetConsoleCursorPosition(buffer_,
                                 COORD{static_cast<SHORT>(left_ + cursor_column_),
                                       static_cast<SHORT>(top_ + cursor_row_ - first_row_)});
    }
    const DWORD percent = cursor_percent(screen.cursor_start(), screen.cursor_end());
    if (!cursor_known_ || visible != cursor_visible_ || (visible && percent != cursor_percent_)) {
        const CONSOLE_CURSOR_INFO cursor{percent, visible ? 1 : 0};
        SetConsoleCursorInfo(buffer_, &cursor);
        cursor_visible_ = visible;
        cursor_percent_ = percent;
    }
    cursor_known_ = true;
}

DWORD Console::wait_ms() {
    if (blinking_ == 0 || too_small_) return INFINITE;
    const uint64_t now = GetTickCount64();
    if (next_blink_ == 0) next_blink_ = now + BLINK_HALF_PERIOD_MS;
    return next_blink_ > now ? static_cast<DWORD>(next_blink_ - now) : 0;
}

// Each run of blinking cells in a row is drawn again; nothing else is.
void Console::blink() {
    next_blink_ += BLINK_HALF_PERIOD_MS;
    const uint64_t now = GetTickCount64();
    if (next_blink_ <= now) next_blink_ = now + BLINK_HALF_PERIOD_MS;
    blink_off_ = !blink_off_;
    for (int row = first_row_; row < ROWS; ++row)
        for (int column = 0; column < COLUMNS;) {
            const int at = row * COLUMNS + column;
            if ((attributes_[at] & 0x80) == 0) {
                ++column;
                continue;
            }
            int end = column;
            for (; end < COLUMNS && (attributes_[row * COLUMNS + end] & 0x80) != 0; ++end) {
                CHAR_INFO& shown = shown_[row * COLUMNS + end];
                shown.Attributes = cell_of(0, attributes_[row * COLUMNS + end]).Attributes;
            }
            SMALL_RECT region{static_cast<SHORT>(left_ + column),
                              static_cast<SHORT>(top_ + row - first_row_),
                              static_cast<SHORT>(left_ + end - 1),
                              static_cast<SHORT>(top_ + row - first_row_)};
            WriteConsoleOutputW(buffer_, shown_, COORD{COLUMNS, ROWS},
                                COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)},
                                &region);
            column = end;
        }
}

void Console::bell() {
    DWORD written = 0;
    WriteConsoleW(buffer_, u"\a", 1, &written, nullptr);
}

Console::Input Console::read(ConsoleKey& key) {
    for (;;) {
        if (ending()) return Input::ended;
        if (repeats_left_ > 0) {
            --repeats_left_;
            key = repeated_;
            return Input::key;
        }
        // A key, the wake of a control event, or the next change of the
        // blink.
        HANDLE wake = __atomic_load_n(&wake_event, __ATOMIC_SEQ_CST);
        const HANDLE waits[2] = {input_, wake};
        const DWORD woken = WaitForMultipleObjects(wake != nullptr ? 2 : 1, waits, 0, wait_ms());
        if (woken == WAIT_TIMEOUT) {
            blink();
            continue;
        }
        if (woken == WAIT_OBJECT_0 + 1) continue;
        INPUT_RECORD record{};
        DWORD got = 0;
        if (!ReadConsoleInputW(input_, &record, 1, &got)) return Input::ended;
        if (got == 0) continue;
        if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
            measure();
            return Input::resized;
        }
        if (record.EventType != KEY_EVENT) continue;
        if (!pc_key_of(record.Event.KeyEvent, key)) continue;
        const WORD repeat = record.Event.KeyEvent.wRepeatCount;
        if (repeat > 1) {
            repeated_ = key;
            repeats_left_ = static_cast<uint16_t>(repeat - 1);
        }
        return Input::key;
    }
}

}  // namespace selfdoc
