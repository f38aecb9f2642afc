// A made Windows program starts here: it finds the document image behind
// the executable in its own file and shows it in the console. It takes no
// arguments; its printers may be named in the environment.
#include "commands/commands.h"
#include "image/document_image.h"
#include "image/line_index.h"
#include "platform/code_page.h"
#include "platform/program_file.h"
#include "platform/reader_text.h"
#include "platform/windows/console.h"
#include "platform/windows/console_pc.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/win32.h"
#include "platform/windows/windows_files.h"
#include "platform/windows/windows_printers.h"
#include "viewer.h"

namespace selfdoc {

namespace {

using namespace win32;

// The viewer's memory over its copy of the image.
Segment segment;

// Writes `text` (ASCII) to standard error, after the program's name.
void complain(const char16_t* program, const char* text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    char16_t message[wide::PATH_SIZE];
    if (!wide::copy(message, wide::base_name(program))) message[0] = 0;
    wide::append_ascii(message, ": cannot show the document: ");
    wide::append_ascii(message, text);
    wide::append_ascii(message, "\r\n");
    DWORD mode = 0, written = 0;
    const DWORD length = static_cast<DWORD>(wide::length(message));
    if (GetConsoleMode(error, &mode)) {
        WriteConsoleW(error, message, length, &written, nullptr);
    } else {
        // A pipe or a file: UTF-8.
        char bytes[wide::PATH_SIZE * 3];
        DWORD size = 0;
        for (DWORD i = 0; i < length; ++i) {
            const char16_t c = message[i];
            if (c < 0x80) {
                bytes[size++] = static_cast<char>(c);
            } else if (c < 0x800) {
                bytes[size++] = static_cast<char>(0xC0 | c >> 6);
                bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                bytes[size++] = static_cast<char>(0xE0 | c >> 12);
                bytes[size++] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
                bytes[size++] = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        WriteFile(error, bytes, size, &written, nullptr);
    }
    // Started on its own (a double-click), the program's console window
    // would close with the message: it waits for a key first.
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1) {
        DWORD input_mode = 0;
        HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        if (!GetConsoleMode(input, &input_mode)) return;
        WriteConsoleW(error, u"Press a key to close this window.", 33, &written, nullptr);
        for (;;) {
            INPUT_RECORD record{};
            DWORD got = 0;
            if (!ReadConsoleInputW(input, &record, 1, &got)) return;
            if (got == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
        }
    }
}

// Reads `size` bytes at `offset` of `file`.
bool read_at(HANDLE file, int64_t offset, uint8_t* into, uint32_t size) {
    if (!SetFilePointerEx(file, offset, nullptr, FILE_BEGIN)) return false;
    for (uint32_t got = 0; got < size;) {
        DWORD read = 0;
        if (!ReadFile(file, into + got, size - got, &read, nullptr) || read == 0) return false;
        got += read;
    }
    return true;
}

// Loads the image behind the viewer in the program file `path` into the
// viewer's memory, and keeps its bytes as read in `image`; on failure, says
// why.
const char* load_own_image(const char16_t* path, ImageLocation& where, Position& image_end,
                           uint8_t*& image) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (invalid(file)) return "the program file cannot be read";
    int64_t size = 0;
    uint8_t trailer[TRAILER_SIZE];
    const char* failure = nullptr;
    if (!GetFileSizeEx(file, &size) || size < static_cast<int64_t>(TRAILER_SIZE) ||
        !read_at(file, size - static_cast<int64_t>(TRAILER_SIZE), trailer, TRAILER_SIZE) ||
        !read_trailer(trailer, static_cast<uint64_t>(size), where) ||
        where.length > MAX_IMAGE_SIZE) {
        failure = "no document image found in the file";
    } else {
        // load_image checks the image as it copies it to its place.
        image = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), 0, where.length + 1));
        if (image == nullptr || !read_at(file, static_cast<int64_t>(where.offset), image, where.length)) {
            failure = "the program file cannot be read";
        } else if (uint8_t* memory = static_cast<uint8_t*>(
                       HeapAlloc(GetProcessHeap(), 0, where.length + 1))) {
            for (uint32_t i = 0; i < where.length; ++i) memory[i] = image[i];
            const ImageError loaded = load_image(memory, where.length, segment, image_end);
            if (loaded != ImageError::none) failure = image_error_text(loaded);
        } else {
            failure = "the program file cannot be read";
        }
    }
    CloseHandle(file);
    return failure;
}

// The document's text to standard output, as W writes it: UTF-8 with CR LF
// line ends.
int write_document_text(HANDLE out, Position image_end) {
    const LineIndex index = scan_document(segment, doc_start(segment), image_end);
    const uint8_t* text = memory_at(segment, index.doc_start);
    size_t left = index.doc_length;
    ReaderText reader(shown_code_page(), LineEnd::cr_lf);
    // Room behind the piece for what the end of the text adds.
    uint8_t piece[4096 + ReaderText::MAX_BYTES_PER_BYTE];
    for (bool ended = false; !ended;) {
        size_t size = reader.convert(text, left, piece, 4096);
        if (left == 0) {
            size += reader.finish(piece + size);
            ended = true;
        }
        for (const uint8_t* at = piece; size > 0;) {
            DWORD written = 0;
            if (!WriteFile(out, at, static_cast<DWORD>(size), &written, nullptr) || written == 0)
                return 1;
            at += written;
            size -= written;
        }
    }
    return 0;
}

int run() {
    char16_t path[wide::PATH_SIZE];
    const DWORD length = GetModuleFileNameW(nullptr, path, wide::PATH_SIZE);
    if (length == 0 || length >= wide::PATH_SIZE) {
        complain(u"selfdoc", "the program's own file name is too long");
        return 1;
    }
    ImageLocation where{};
    Position image_end = 0;
    uint8_t* image = nullptr;
    if (const char* failure = load_own_image(path, where, image_end, image)) {
        complain(path, failure);
        return 1;
    }

    WindowsFiles files(path, where.offset, image, where.length);
    files.remove_set_aside();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(out, &mode)) return write_document_text(out, image_end);

    WindowsPrinters printers(wide::base_name(path));
    Console console;
    ReaderTextFiles text_files(files, shown_code_page(), LineEnd::cr_lf);
    ConsolePc pc(console, text_files, printers);
    Viewer viewer(pc, segment, image_end);
    if (!console.open()) {
        complain(path, "standard input is not a console; run it in a console to read the "
                       "document, or redirect its output to get the text");
        return 1;
    }
    start_up(viewer);
    // quit left the screen blank in light grey with the cursor at the top
    // left; show that, then give the reader's screen buffer back.
    if (pc.terminated()) console.present(pc.screen());
    console.restore();
    if (console.ending()) return static_cast<int>(STATUS_CONTROL_C_EXIT);
    if (pc.terminated()) return pc.code();
    return pc.ended_small() ? 0 : 1;
}

}  // namespace

}  // namespace selfdoc

extern "C" [[noreturn]] void selfdoc_windows_start() {
    selfdoc::win32::ExitProcess(static_cast<unsigned>(selfdoc::run()));
}
