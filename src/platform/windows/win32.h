// Our own declarations of the few Windows calls, types and constants the
// console viewer uses: the console, files, the module's own name, and the
// loading of the print spooler's library. Only what is called is declared;
// the layouts are those of the 64-bit Windows ABI.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace selfdoc::win32 {

using BOOL = int;
using WORD = uint16_t;
using DWORD = uint32_t;
using SHORT = int16_t;
using WCHAR = char16_t;  // UTF-16, as Windows takes text
using HANDLE = void*;
using HMODULE = void*;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using FARPROC = void (*)();

// Stops a build with 32-bit pointers, where the handles and the structures holding pointers would
// have the wrong size.
static_assert(sizeof(DWORD) == 4 && sizeof(void*) == 8, "the 64-bit Windows ABI");

// The handle CreateFileW and FindFirstFileW give on failure.
inline bool invalid(HANDLE handle) { return reinterpret_cast<intptr_t>(handle) == -1; }

// X is the column and Y the row. Calls such as SetConsoleCursorPosition take the structure by
// value, so its size and member order are part of the call.
struct COORD {
    SHORT X, Y;
};
// The edges are inclusive: 80 columns by 25 rows from the origin are 0, 0, 79, 24.
struct SMALL_RECT {
    SHORT Left, Top, Right, Bottom;
};
// The low four bits of Attributes are the text colour and the next four the background, as in a PC
// text cell: 1Fh is bright white on blue.
struct CHAR_INFO {
    WCHAR UnicodeChar;
    WORD Attributes;
};
// dwSize is the whole buffer and srWindow the part of it on view, so the visible width is Right -
// Left + 1, not dwSize.X.
struct CONSOLE_SCREEN_BUFFER_INFO {
    COORD dwSize;
    COORD dwCursorPosition;
    WORD wAttributes;
    SMALL_RECT srWindow;
    COORD dwMaximumWindowSize;
};
struct CONSOLE_CURSOR_INFO {
    DWORD dwSize;  // percent of the cell the cursor fills, 1 to 100
    BOOL bVisible;
};
// UnicodeChar is 0 for a key that types nothing, such as an arrow. wRepeatCount can stand for
// several presses in one record.
struct KEY_EVENT_RECORD {
    BOOL bKeyDown;
    WORD wRepeatCount;
    WORD wVirtualKeyCode;
    WORD wVirtualScanCode;
    WCHAR UnicodeChar;
    DWORD dwControlKeyState;
};
// EventType tells which member of the union holds data, and must be looked at before one is read.
// The union begins at offset 4, after two bytes of padding, because KEY_EVENT_RECORD holds 32-bit
// members.
struct INPUT_RECORD {
    WORD EventType;
    union {
        KEY_EVENT_RECORD KeyEvent;
        COORD WindowSize;
        uint8_t other[16];  // mouse, menu and focus events
    } Event;
};
// ReadConsoleInputW fills an array of these, so a wrong size would misplace the records after the
// first: 2 + 2 of padding + 16 makes 20.
static_assert(sizeof(INPUT_RECORD) == 20, "the console's input record");

// The times are pairs of DWORDs because a 64-bit member would be aligned to offset 8, while the
// system puts the first one at offset 4. The volume serial number and the two index halves
// together identify a file.
struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    DWORD ftCreationTime[2], ftLastAccessTime[2], ftLastWriteTime[2];
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh, nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh, nFileIndexLow;
};

// cFileName is the bare name without its directory, so a caller has to put the directory back in
// front before using it in another call.
struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    DWORD ftCreationTime[2], ftLastAccessTime[2], ftLastWriteTime[2];
    DWORD nFileSizeHigh, nFileSizeLow;
    DWORD dwReserved0, dwReserved1;
    WCHAR cFileName[260];
    WCHAR cAlternateFileName[14];
    // The rest is not used.
    DWORD dwFileType, dwCreatorType;
    WORD wFinderFlags;
};

// The print spooler's document description.
struct DOC_INFO_1W {
    LPWSTR pDocName;
    // Null here prints to the printer itself instead of a file.
    LPWSTR pOutputFile;
    LPWSTR pDatatype;
};

// Standard handles.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
// The cast wraps the negative number: -11 becomes FFFFFFF5h, the 32-bit value Windows expects.
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

// Access, sharing and creation.
constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
// These name what others may do while the handle is open; 0 shuts them out. A file can be renamed
// or deleted while open if its handles were opened with FILE_SHARE_DELETE.
constexpr DWORD FILE_SHARE_READ = 1, FILE_SHARE_WRITE = 2, FILE_SHARE_DELETE = 4;
// CREATE_NEW fails when the name exists, so it cannot overwrite a file; OPEN_EXISTING fails when
// it does not.
constexpr DWORD CREATE_NEW = 1, OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_HIDDEN = 0x02,
                FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_NORMAL = 0x80;
// All bits are set, so compare with this value before testing a single attribute; otherwise a
// missing file would look like a read-only directory.
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_BEGIN = 0, FILE_END = 2;
// Without MOVEFILE_REPLACE_EXISTING a move onto an existing name fails.
// MOVEFILE_DELAY_UNTIL_REBOOT needs administrator rights, and with a null target it asks for
// deletion.
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x01, MOVEFILE_DELAY_UNTIL_REBOOT = 0x04,
                MOVEFILE_WRITE_THROUGH = 0x08;

// The console.
constexpr DWORD CONSOLE_TEXTMODE_BUFFER = 1;
// With ENABLE_PROCESSED_INPUT off, Ctrl-C arrives as an ordinary key. Quick edit is turned off by
// passing ENABLE_EXTENDED_FLAGS without ENABLE_QUICK_EDIT_MODE.
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x0001, ENABLE_LINE_INPUT = 0x0002,
                ENABLE_ECHO_INPUT = 0x0004, ENABLE_WINDOW_INPUT = 0x0008,
                ENABLE_MOUSE_INPUT = 0x0010, ENABLE_QUICK_EDIT_MODE = 0x0040,
                ENABLE_EXTENDED_FLAGS = 0x0080, ENABLE_VIRTUAL_TERMINAL_INPUT = 0x0200;
constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x0001, ENABLE_WRAP_AT_EOL_OUTPUT = 0x0002;
constexpr WORD KEY_EVENT = 0x0001, WINDOW_BUFFER_SIZE_EVENT = 0x0004;
// Bits of dwControlKeyState. AltGr is reported as right Alt with left Ctrl, 01h + 08h = 09h, so
// those two together need not mean a command key.
constexpr DWORD RIGHT_ALT_PRESSED = 0x01, LEFT_ALT_PRESSED = 0x02, RIGHT_CTRL_PRESSED = 0x04,
                LEFT_CTRL_PRESSED = 0x08, SHIFT_PRESSED = 0x10, NUMLOCK_ON = 0x20,
                ENHANCED_KEY = 0x100;
constexpr DWORD CTRL_C_EVENT = 0, CTRL_BREAK_EVENT = 1, CTRL_CLOSE_EVENT = 2;

// Waits.
constexpr DWORD INFINITE = 0xFFFFFFFF;
// A wait on several objects returns WAIT_OBJECT_0 plus the index of the one that ended it.
constexpr DWORD WAIT_OBJECT_0 = 0, WAIT_TIMEOUT = 258;

// Errors of GetLastError.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2, ERROR_PATH_NOT_FOUND = 3,
                ERROR_TOO_MANY_OPEN_FILES = 4, ERROR_ACCESS_DENIED = 5,
                ERROR_INVALID_DRIVE = 15, ERROR_WRITE_PROTECT = 19, ERROR_NOT_READY = 21,
                ERROR_SHARING_VIOLATION = 32, ERROR_LOCK_VIOLATION = 33,
                ERROR_HANDLE_DISK_FULL = 39, ERROR_NOT_SUPPORTED = 50, ERROR_FILE_EXISTS = 80,
                ERROR_INVALID_PARAMETER = 87, ERROR_DISK_FULL = 112, ERROR_INVALID_NAME = 123,
                ERROR_BAD_PATHNAME = 161, ERROR_ALREADY_EXISTS = 183,
                ERROR_FILENAME_EXCED_RANGE = 206, ERROR_DIRECTORY = 267,
                ERROR_INVALID_PRINTER_NAME = 1801, ERROR_DISK_QUOTA_EXCEEDED = 1295,
                ERROR_OUT_OF_PAPER = 28, ERROR_SEM_TIMEOUT = 121, ERROR_SERVICE_NOT_ACTIVE = 1062,
                RPC_S_SERVER_UNAVAILABLE = 1722, ERROR_PRINTER_DELETED = 1905;

// Exit status of a program ended by Ctrl-C or Ctrl-Break.
constexpr DWORD STATUS_CONTROL_C_EXIT = 0xC000013A;

using CtrlHandler = BOOL (*)(DWORD event);
// An unhandled exception's filter: 0 passes it on to the system's handling.
using ExceptionFilter = long (*)(void* exception_pointers);
constexpr long EXCEPTION_CONTINUE_SEARCH = 0;

extern "C" {
#ifdef _WIN32
#define SELFDOC_WINAPI __attribute__((dllimport))
#else  // the types alone, for tests on the build machine
#define SELFDOC_WINAPI
#endif
SELFDOC_WINAPI HANDLE GetStdHandle(DWORD which);
SELFDOC_WINAPI BOOL GetConsoleMode(HANDLE console, DWORD* mode);
SELFDOC_WINAPI BOOL SetConsoleMode(HANDLE console, DWORD mode);
// Fails with -1 and not null, so test the result with `invalid`.
SELFDOC_WINAPI HANDLE CreateConsoleScreenBuffer(DWORD access, DWORD share, const void* security,
                                                DWORD flags, void* reserved);
SELFDOC_WINAPI BOOL SetConsoleActiveScreenBuffer(HANDLE buffer);
SELFDOC_WINAPI BOOL GetConsoleScreenBufferInfo(HANDLE buffer, CONSOLE_SCREEN_BUFFER_INFO* info);
SELFDOC_WINAPI BOOL SetConsoleScreenBufferSize(HANDLE buffer, COORD size);
SELFDOC_WINAPI BOOL SetConsoleWindowInfo(HANDLE buffer, BOOL absolute, const SMALL_RECT* window);
SELFDOC_WINAPI COORD GetLargestConsoleWindowSize(HANDLE buffer);
// `size` and `from` describe the source array, `region` the place in the buffer. The call writes
// the area it really used back into `region`, so set it anew before each call.
SELFDOC_WINAPI BOOL WriteConsoleOutputW(HANDLE buffer, const CHAR_INFO* cells, COORD size,
                                        COORD from, SMALL_RECT* region);
SELFDOC_WINAPI BOOL WriteConsoleW(HANDLE buffer, const WCHAR* text, DWORD count, DWORD* written,
                                  void* reserved);
SELFDOC_WINAPI BOOL SetConsoleCursorInfo(HANDLE buffer, const CONSOLE_CURSOR_INFO* info);
SELFDOC_WINAPI BOOL SetConsoleCursorPosition(HANDLE buffer, COORD position);
SELFDOC_WINAPI BOOL SetConsoleTextAttribute(HANDLE buffer, WORD attribute);
// Blocks until there is at least one record.
SELFDOC_WINAPI BOOL ReadConsoleInputW(HANDLE input, INPUT_RECORD* records, DWORD count,
                                      DWORD* read);
SELFDOC_WINAPI BOOL WriteConsoleInputW(HANDLE input, const INPUT_RECORD* records, DWORD count,
                                       DWORD* written);
// The handler runs on a thread of its own, so whatever it touches is shared with the main thread.
SELFDOC_WINAPI BOOL SetConsoleCtrlHandler(CtrlHandler handler, BOOL add);
SELFDOC_WINAPI ExceptionFilter SetUnhandledExceptionFilter(ExceptionFilter filter);
// A result of 1 means that no other process shares the console, which will close with this one.
SELFDOC_WINAPI DWORD GetConsoleProcessList(DWORD* processes, DWORD count);
SELFDOC_WINAPI BOOL Beep(DWORD frequency, DWORD milliseconds);

SELFDOC_WINAPI DWORD GetModuleFileNameW(HMODULE module, LPWSTR name, DWORD size);
SELFDOC_WINAPI HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD share, const void* security,
                                  DWORD creation, DWORD flags, HANDLE template_file);
// Success with zero bytes read means the end of the file.
SELFDOC_WINAPI BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
SELFDOC_WINAPI BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written,
                              void* overlapped);
SELFDOC_WINAPI BOOL SetFilePointerEx(HANDLE file, int64_t distance, int64_t* position,
                                     DWORD method);
SELFDOC_WINAPI BOOL GetFileSizeEx(HANDLE file, int64_t* size);
SELFDOC_WINAPI BOOL FlushFileBuffers(HANDLE file);
SELFDOC_WINAPI BOOL CloseHandle(HANDLE handle);
SELFDOC_WINAPI BOOL GetFileInformationByHandle(HANDLE file, BY_HANDLE_FILE_INFORMATION* info);
SELFDOC_WINAPI DWORD GetFileAttributesW(LPCWSTR name);
SELFDOC_WINAPI BOOL SetFileAttributesW(LPCWSTR name, DWORD attributes);
SELFDOC_WINAPI DWORD GetFullPathNameW(LPCWSTR name, DWORD size, LPWSTR full, LPWSTR* file_part);
SELFDOC_WINAPI BOOL MoveFileExW(LPCWSTR from, LPCWSTR to, DWORD flags);
SELFDOC_WINAPI BOOL DeleteFileW(LPCWSTR name);
SELFDOC_WINAPI HANDLE FindFirstFileW(LPCWSTR pattern, WIN32_FIND_DATAW* found);
SELFDOC_WINAPI BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found);
SELFDOC_WINAPI BOOL FindClose(HANDLE search);
// Read it straight after the failed call, since a later call may overwrite the value.
SELFDOC_WINAPI DWORD GetLastError();
SELFDOC_WINAPI DWORD GetCurrentProcessId();
SELFDOC_WINAPI DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR value, DWORD size);

SELFDOC_WINAPI HANDLE GetProcessHeap();
SELFDOC_WINAPI void* HeapAlloc(HANDLE heap, DWORD flags, size_t size);
SELFDOC_WINAPI BOOL HeapFree(HANDLE heap, DWORD flags, void* memory);

SELFDOC_WINAPI HMODULE LoadLibraryW(LPCWSTR name);
// The result has to be cast to the function's true signature before it is called.
SELFDOC_WINAPI FARPROC GetProcAddress(HMODULE module, const char* name);

SELFDOC_WINAPI DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
SELFDOC_WINAPI DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL all,
                                            DWORD milliseconds);
SELFDOC_WINAPI HANDLE CreateEventW(const void* security, BOOL manual_reset, BOOL initial_state,
                                   LPCWSTR name);
SELFDOC_WINAPI BOOL SetEvent(HANDLE event);
SELFDOC_WINAPI void Sleep(DWORD milliseconds);
SELFDOC_WINAPI uint64_t GetTickCount64();
[[noreturn]] SELFDOC_WINAPI void ExitProcess(unsigned code);
#undef SELFDOC_WINAPI
}

}  // namespace selfdoc::win32
