// selfdoc: makes a program file that shows a text document, opens one in
// the viewer, and writes out the document it holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "maker/code_page_choice.h"
#include "maker/convert.h"
#include "maker/input_text.h"
#include "maker/program_maker.h"
#include "maker/targets.h"
#include "platform/code_page.h"
#include "platform/linux/linux_viewer.h"
#include "platform/linux/web_page_files.h"
#include "platform/linux/program_loader.h"
#include "platform/linux/file_replacement.h"
#include "platform/linux/held_path.h"

namespace {

using namespace selfdoc;

// Kept apart from EXIT_FAILURE, so that a script can tell a wrong command line from work that
// failed.
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "Usage: selfdoc make INPUT -o OUTPUT [OPTION]...\n"
    "       selfdoc view FILE\n"
    "       selfdoc text [--raw] FILE\n"
    "       selfdoc --targets\n"
    "\n"
    "make  turns the text file INPUT (- for standard input) into the program\n"
    "      file OUTPUT, which shows the text when it is run.\n"
    "view  shows a program file, a web page or a bare document image in the\n"
    "      viewer; S stores the colour in FILE.\n"
    "text  writes the document that FILE holds to standard output, as UTF-8\n"
    "      with LF line ends (make gives the same document from it); --raw\n"
    "      writes its bytes as W does: its code page, CR LF.\n"
    "view and text open the program files of every target on any machine.\n"
    "\n"
    "Keys of a program file: PgDn or Space, PgUp or b, the arrows, Home, End;\n"
    "G goes to a line; / or F finds a text, N or F3 finds it again; C colour,\n"
    "S stores it; W writes the text out; P prints, Insert picks the printer;\n"
    "Esc or q ends. Esc in a line entry takes back what was typed.\n"
    "\n"
    "OUTPUT is replaced as a compiler replaces its output: the new file is\n"
    "written beside it and renamed into place, keeping its owner and group\n"
    "where it may. A symbolic link is followed and the file it names written\n"
    "(made, if the link dangles); a link in a sticky shared folder such as\n"
    "/tmp that neither you nor the folder's owner owns is refused, as the\n"
    "kernel refuses it. Only a regular file is replaced: a directory, a device\n"
    "or INPUT itself is refused. -o - writes the program to standard output.\n"
    "\n"
    "Options of make:\n"
    "  -o, --output OUTPUT       the program file to write\n"
    "  --input-encoding NAME     utf-8 (the default), latin-1, cp437 (the bytes\n"
    "                            as they are) or any encoding iconv knows\n"
    "                            (windows-1251, koi8-r, iso-8859-2, utf-16...);\n"
    "                            'help' lists them. A UTF-16 or UTF-32 byte\n"
    "                            order mark is recognised, gzip data is read\n"
    "                            as the text inside\n"
    "  --strict                  write nothing in another form: refuse what is\n"
    "                            otherwise written in its nearest form (r for\n"
    "                            r with caron, o for o with stroke, curly\n"
    "                            quotes, dashes, (c), beta as sharp s) and the\n"
    "                            form feeds, overstrikes and terminal escape\n"
    "                            sequences otherwise taken out\n"
    "  --code-page N             the PC code page of the document: 437, 850,\n"
    "                            852, 855, 860, 863, 865, 866 or 869; by\n"
    "                            default the first of 437, 850, 852, 866, 869,\n"
    "                            865, 860, 863, 855 that holds the text\n"
    "  --replace                 put ? for a character the code page lacks;\n"
    "                            the note and the inverse circle, whose bytes\n"
    "                            would end a line, become the double note and\n"
    "                            the inverse bullet (the arrow right, whose\n"
    "                            byte would end the document, is written ->,\n"
    "                            or under --strict the pointer right)\n"
    "  --tab-size N              tab stops every N columns (8); 0 keeps tabs\n"
    "                            as their glyph\n"
    "  --no-wrap                 refuse lines longer than 80 characters instead\n"
    "                            of wrapping them\n"
    "  --color HH                the document colour, a PC attribute byte in\n"
    "                            hexadecimal (30: black on cyan)\n"
    "  --title TEXT              the title row's text, centred (at most 80\n"
    "                            characters; a credit to selfdoc by default)\n"
    "  --no-credit               a blank title row\n"
    "  --target NAME             the machine the program is for: by OUTPUT's\n"
    "                            ending (.exe windows, .html or .htm html,\n"
    "                            .com dos), else this one's\n"
    "  --targets                 list the targets and exit\n"
    "  --dos                     the same as --target dos\n"
    "  --name NAME               the file name the document gives itself (at\n"
    "                            most 12 characters; OUTPUT's name by default;\n"
    "                            a DOS program opens it for S)\n"
    "  -v, --verbose             say how many lines and bytes were made\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n";

void show_help() {
    // The list of targets comes from the target table at run time; the usage text ends in an empty
    // line to set it off.
    std::fputs(USAGE, stdout);
    std::fputs(targets_text().c_str(), stdout);
}

// Only prints: it neither exits nor sets a status, so callers return their own exit code. Notes of
// a successful run, such as the chosen code page, go through it too.
void fail(const std::string& message) { std::fprintf(stderr, "selfdoc: %s\n", message.c_str()); }

// A failure to write OUTPUT, said for the command line.
std::string output_error_text(PcError error) {
    // These cases are worded for a path about to be written. A missing OUTPUT is no error in
    // itself, so not_found is said of its directory; the rest keep the general text.
    switch (error) {
        case PcError::is_directory: return "it is a directory";
        case PcError::not_regular: return "it is not a regular file (a device, a pipe or the like)";
        case PcError::unsafe_link:
            return "it is a link in a shared sticky folder that neither you nor the folder's "
                   "owner owns; refused, as the kernel refuses to follow it";
        case PcError::not_found: return "no such directory";
        default: return pc_error_text(error);
    }
}

// Returns the exit code so that a caller can report and leave in one statement. make_title uses it
// for the message alone and leaves the code to make_command.
int usage_error(const std::string& message) {
    fail(message);
    std::fputs("Try 'selfdoc --help' for more information.\n", stderr);
    return EXIT_USAGE;
}

// Reads at most `most` bytes of `path` into `bytes`, one more when there
// are more; `identity` receives the file's status, to tell it from OUTPUT.
bool read_input(const std::string& path, size_t most, std::vector<uint8_t>& bytes,
                struct stat& identity, std::string& error) {
    // Standard input is read like a file but not closed here, hence the tests against stdin before
    // each fclose.
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // On Linux fopen opens a directory for reading and only the read fails, so it is caught here
    // with a plain message. If fstat itself fails, reading goes on and the status is not to be
    // relied on.
    if (fstat(fileno(in), &identity) == 0 && S_ISDIR(identity.st_mode)) {
        if (in != stdin) std::fclose(in);
        error = "it is a directory";
        return false;
    }
    // The extra byte is how the caller learns that there was more: with `most` at 1000, a file of
    // 5000 bytes comes back as 1001 bytes, and the rest is never read.
    bytes.resize(most + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, in);
        // Nothing read means the end of the input or an error; ferror below tells which.
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    const bool failed = std::ferror(in) != 0;
    // Saved before fclose, which may set errno itself and so hide the reason of the failed read.
    const int saved = errno;
    if (in != stdin) std::fclose(in);
    if (failed) error = std::strerror(saved);
    return !failed;
}

std::string base_name(const std::string& path) {
    // A path that ends in a slash gives an empty name, which valid_name then refuses.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes one or two hexadecimal digits in either case: 1F gives 1 * 16 + 15 = 31. `color` is left
// as it was when the text is refused.
bool parse_color(const std::string& text, uint8_t& color) {
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    for (const char c : text) {
        const char* digits = "0123456789abcdef";
        const char* found = std::strchr(digits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        // strchr finds the terminator when asked for a NUL, which would count as a digit of value
        // 16, so NUL is ruled out on its own.
        if (c == 0 || found == nullptr) return false;
        value = value * 16 + static_cast<unsigned>(found - digits);
    }
    color = static_cast<uint8_t>(value);
    return true;
}

// Two digits at most keep the sum below 100, so it can't overflow before the check against the
// row's width. `size` changes only on success, and 0 is a valid answer.
bool parse_tab_size(const std::string& text, unsigned& size) {
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > ROW_WIDTH) return false;
    size = value;
    return true;
}

// The length is counted in bytes, so a letter that UTF-8 writes in two bytes takes two of the
// places.
bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > OWN_FILE_NAME_SIZE) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

// What the command line asked for. The `_given` flags stand beside their values because a value
// alone can't tell: an empty --title is still a title, and utf-8 named outright differs from utf-8
// by default.
struct MakeRequest {
    std::string input;
    std::string output;
    ConvertOptions convert;
    ImageOptions image;
    std::string name;
    bool name_given = false;
    const MachineTarget* machine = nullptr;
    bool verbose = false;
    // An encoding read through iconv, and whether one was given at all.
    std::string iconv_encoding;
    // When set, a byte order mark no longer picks the encoding in prepare_text, even if the
    // encoding given was plain utf-8.
    bool encoding_given = false;
    std::string title;
    bool title_given = false;
    bool help_asked = false;  // --input-encoding help
    bool code_page_given = false;
};

// The target an output file's ending names: .exe, .html, .htm and .com in
// any case.
const MachineTarget* target_of_name(const std::string& output) {
    // A dot before the last slash belongs to a folder: out.d/prog has no ending, and null leaves
    // the choice to --target or the default.
    const size_t dot = output.rfind('.');
    const size_t slash = output.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    std::string ending;
    for (const char c : output.substr(dot + 1))
        ending += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (ending == "exe") return find_machine_target("windows");
    if (ending == "html" || ending == "htm") return find_machine_target("html");
    if (ending == "com") return find_machine_target("dos");
    return nullptr;
}

// The list of code pages for messages: "437, 850, ...".
std::string code_page_numbers() {
    std::string text;
    for (const CodePage* page : CODE_PAGES)
        text += (text.empty() ? "" : ", ") + std::to_string(page->number);
    return text;
}

// Reads the arguments after "make"; returns a usage error's exit code, or 0.
int parse_make(int argc, char** argv, MakeRequest& request) {
    // Options and INPUT may come in any order, so what depends on several of them is checked after
    // the loop. Apart from a request for the encoding list, a return of 0 means that input,
    // output, machine and name are all set.
    bool have_input = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        const size_t equals = arg.find('=');
        // Only words with two dashes are split, at the first equals sign: --tab-size=4 becomes
        // --tab-size and 4, while an INPUT called a=b.txt stays whole.
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            has_value = true;
        }
        // Takes the part after the equals sign, else the next argument, moving `i` past it. The
        // next argument is taken whatever it looks like, which lets -o - work. An empty value, as
        // in --title=, counts as given.
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        // A switch with a value attached, such as --strict=yes, matches none of the flags and ends
        // as an unknown option.
        auto flag = [&](const char* name) { return arg == name && !has_value; };

        if (arg == "-o" || arg == "--output") {
            if (!take_value()) return usage_error(arg + " needs a file name");
            request.output = value;
        } else if (arg == "--input-encoding") {
            if (!take_value())
                return usage_error("--input-encoding needs a NAME (--input-encoding help lists them)");
            request.encoding_given = true;
            // Cleared so that the last of several --input-encoding options decides: koi8-r
            // followed by cp437 must not leave koi8-r to be recoded.
            request.iconv_encoding.clear();
            if (value == "help") {
                request.help_asked = true;
                // Leaves before the checks for INPUT and OUTPUT, which the list doesn't need. The
                // caller must look at help_asked first, since the machine may still be null here.
                return 0;
            }
            // The converter's own names are tried before iconv's, so these never pass through
            // iconv. A name only iconv knows leaves the converter at utf8, because prepare_text
            // has recoded the text to that by the time it is converted.
            if (value == "utf-8" || value == "utf8" || value == "UTF-8")
                request.convert.encoding = InputEncoding::utf8;
            else if (value == "cp437" || value == "CP437")
                request.convert.encoding = InputEncoding::cp437;
            else if (value == "latin-1" || value == "latin1" || value == "iso-8859-1" ||
                     value == "ISO-8859-1")
                request.convert.encoding = InputEncoding::latin1;
            else if (known_encoding(value))
                request.convert.encoding = InputEncoding::utf8, request.iconv_encoding = value;
            else
                return usage_error("unknown input encoding '" + value +
                                   "' (--input-encoding help lists them)");
        } else if (arg == "--title") {
            if (!take_value()) return usage_error("--title needs a TEXT");
            request.title = value;
            request.title_given = true;
        } else if (arg == "--code-page") {
            if (!take_value()) return usage_error("--code-page needs a number (" + code_page_numbers() + ")");
            const CodePage* page = nullptr;
            // Exactly three digits are required before std::stoi, which would throw on a word or
            // on a number too large for int.
            if (value.size() == 3 && value.find_first_not_of("0123456789") == std::string::npos)
                page = find_code_page(static_cast<unsigned>(std::stoi(value)));
            if (page == nullptr)
                return usage_error("unknown code page '" + value + "' (" + code_page_numbers() + ")");
            request.convert.code_page = page->number;
            request.code_page_given = true;
        } else if (flag("--replace")) {
            request.convert.replace = true;
        } else if (flag("--strict")) {
            request.convert.strict = true;
        } else if (flag("-v") || flag("--verbose")) {
            request.verbose = true;
        } else if (arg == "--tab-size") {
            if (!take_value() || !parse_tab_size(value, request.convert.tab_size))
                return usage_error("--tab-size takes a number from 0 to 80");
        } else if (flag("--no-wrap")) {
            request.convert.wrap = false;
        } else if (arg == "--color") {
            if (!take_value() || !parse_color(value, request.image.doc_color))
                return usage_error("--color takes a colour byte in hexadecimal, such as 1F");
        } else if (flag("--no-credit")) {
            request.image.no_credit = true;
        } else if (flag("--dos") || arg == "--target") {
            // --dos is a --target with its value built in; for --target itself this first choice
            // is replaced below.
            const MachineTarget* chosen = find_machine_target("dos");
            if (arg == "--target") {
                if (!take_value()) return usage_error("--target needs a NAME (selfdoc --targets)");
                chosen = find_machine_target(value);
                if (chosen == nullptr)
                    return usage_error("unknown target '" + value + "' (selfdoc --targets lists them)");
            }
            // Naming the same target twice, as in --dos --target dos, is accepted; only two
            // different ones are refused.
            if (request.machine != nullptr && request.machine != chosen)
                return usage_error("make takes one target, not " + std::string(request.machine->name) +
                                   " and " + chosen->name);
            request.machine = chosen;
        } else if (arg == "--name") {
            if (!take_value() || !valid_name(value))
                return usage_error("--name takes a name of 1 to 12 characters");
            request.name = value;
            request.name_given = true;
        } else if (arg == "-" || arg.empty() || arg[0] != '-') {
            // An empty argument also lands here and counts as the INPUT, so have_input, not an
            // empty string, records that one was given.
            if (have_input) return usage_error("make takes one INPUT, not '" + arg + "' as well");
            request.input = arg;
            have_input = true;
        } else {
            // Shows argv[i] rather than `arg`, which may have lost its equals sign and value.
            return usage_error("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (!have_input) return usage_error("make needs an INPUT file");
    if (request.output.empty()) return usage_error("make needs -o OUTPUT");
    // Both settle what the title row holds, so neither could be honoured without dropping the
    // other.
    if (request.title_given && request.image.no_credit)
        return usage_error("make takes --title or --no-credit, not both");
    // An ending that names a target must agree with --target: prog.exe alone picks windows,
    // prog.exe with --target dos is refused. A name with any other ending goes with every target.
    if (const MachineTarget* named = target_of_name(request.output)) {
        if (request.machine == nullptr)
            request.machine = named;
        else if (request.machine != named)
            return usage_error("the name " + base_name(request.output) + " is that of a " +
                               named->name + " program, not one for --target " +
                               request.machine->name + " (give OUTPUT another name, or " +
                               "--target " + named->name + ")");
    }
    if (request.machine == nullptr) request.machine = &default_machine_target();
    if (!request.name_given) {
        const std::string base = base_name(request.output);
        // Tested before the base name, since a single dash would pass valid_name and become the
        // document's name.
        if (request.output == "-") {
            request.name = "1.COM";  // standard output has no name of its own
        } else if (valid_name(base)) {
            // OUTPUT's folder is left out: build/notes.com gives notes.com, 9 bytes, which fits.
            request.name = base;
        } else if (request.machine == find_machine_target("dos")) {
            // A DOS program opens its own name for S: a name not its own
            // would store the colour elsewhere.
            return usage_error("the DOS program's own name '" + base + "' has more than " +
                               std::to_string(OWN_FILE_NAME_SIZE) +
                               " characters; give it with --name NAME");
        } else {
            request.name = "1.COM";  // not read by a program for this system
        }
    }
    // Done last, when the name is final: changing or moving `name` afterwards could invalidate the
    // pointer that c_str gives.
    request.image.own_file_name = request.name.c_str();
    return 0;
}

std::string place(const std::string& file, const ConvertResult& result) {
    // Gives the form compilers use, such as notes.txt:12:5, and leaves out a line or column that
    // the result doesn't have.
    std::string text = file;
    if (has_line(result)) text += ":" + std::to_string(result.line);
    if (has_column(result)) text += ":" + std::to_string(result.column);
    return text;
}

// Writes all of `bytes` to standard output.
bool write_out(const void* bytes, size_t size) {
    // An empty document counts as written without calling fwrite, whose result of 0 would say
    // nothing.
    const bool written = size == 0 || std::fwrite(bytes, 1, size, stdout) == size;
    // Standard output is buffered, so a full disk or a closed pipe may show only at the flush;
    // without it such a loss would pass as success.
    return written && std::fflush(stdout) == 0;
}

// The title row's bytes of --title: the text in the document's code page,
// cut to the row; its characters written in another form are counted with
// the document's.
bool make_title(const MakeRequest& request, std::vector<uint8_t>& title, ConvertResult& counted) {
    const std::string& text = request.title;
    // The title comes from the command line as UTF-8 whatever the document's encoding is, while
    // --strict, --replace and the code page apply to it as to the text. That code page must
    // already be the final one.
    ConvertOptions options = request.convert;
    options.encoding = InputEncoding::utf8;
    options.tab_size = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t start = at;
        char32_t code_point = 0;
        // decode_utf8 moves `at` past the character, so the bytes from `start` to `at` are that
        // one character.
        if (decode_utf8(reinterpret_cast<const uint8_t*>(text.data()), text.size(), at,
                        code_point) != Utf8::complete) {
            usage_error("--title: the TEXT is not UTF-8");
            return false;
        }
        // A tab or a line feed is refused here too, as the title is a single row.
        if (code_point < 0x20 || code_point == 0x7F) {
            usage_error("--title takes one line of printable text");
            return false;
        }
        std::vector<uint8_t> bytes;
        // The bound has room for a row and the two bytes of the line end that the converter adds.
        const ConvertResult one = convert_text(reinterpret_cast<const uint8_t*>(text.data()) + start,
                                               at - start, options, bytes, ROW_WIDTH + 2);
        if (one.error != ConvertError::none) {
            usage_error("--title: " + describe(one));
            return false;
        }
        // One character may give several bytes, such as -> for the arrow right, so a range is
        // added and not a single byte.
        title.insert(title.end(), bytes.begin(), bytes.end() - 2);  // without its CR LF
        counted.mapped += one.mapped;
        counted.replaced += one.replaced;
        for (const ChangedCharacter& change : one.changes) {
            bool known = false;
            // Kinds are merged by code point, so a character found in both text and title is named
            // once with the sum: 3 in the text and 1 in the title are reported as 4.
            for (ChangedCharacter& seen : counted.changes)
                if (seen.code_point == change.code_point) seen.count += change.count, known = true;
            if (!known) counted.changes.push_back(change);
        }
    }
    // Cut only after the loop, so a character beyond the row's end is still checked and can still
    // refuse the title. A title of 90 bytes keeps its first ROW_WIDTH.
    if (title.size() > ROW_WIDTH) title.resize(ROW_WIDTH);
    return true;
}

// Says what make changed: the characters written in another form (the
// first kinds by name), those replaced, and the control characters of
// printouts and terminals taken out.
void report_changes(const std::string& input_name, const ConvertResult& converted) {
    // Keeps the message short: of 7 kinds, five are named and the rest become "and 2 others".
    constexpr size_t KINDS_NAMED = 5;
    auto count = [](size_t n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    if (converted.mapped > 0) {
        std::string named;
        for (size_t i = 0; i < converted.changes.size() && i < KINDS_NAMED; ++i) {
            const ChangedCharacter& change = converted.changes[i];
            named += (i == 0 ? "" : ", ") + describe_change(change);
            // The count is shown only for a repeated character; a single one is just named.
            if (change.count > 1) named += " (" + std::to_string(change.count) + ")";
        }
        if (converted.changes.size() > KINDS_NAMED)
            named += ", and " + count(converted.changes.size() - KINDS_NAMED, "other", "others");
        fail(input_name + ": " + count(converted.mapped, "character", "characters") +
             " without a glyph of " + (converted.mapped == 1 ? "its" : "their") +
             " own in code page " + std::to_string(converted.code_page) +
             " written in another form (--strict refuses them): " + named);
    }
    if (converted.replaced > 0)
        fail(input_name + ": " + count(converted.replaced, "character", "characters") +
             " replaced (--replace)");
    std::string controls;
    // Kinds that did not occur add nothing, so `controls` stays empty for a plain text and no
    // message is printed.
    auto add = [&](size_t n, const char* one, const char* many) {
        if (n == 0) return;
        controls += (controls.empty() ? "" : ", ") + count(n, one, many);
    };
    add(converted.form_feeds, "form feed ended its line", "form feeds ended their lines");
    add(converted.overstrikes, "overstrike became the plain character",
        "overstrikes became the plain characters");
    add(converted.escape_sequences, "terminal escape sequence removed",
        "terminal escape sequences removed");
    if (!controls.empty()) fail(input_name + ": " + controls + " (--strict refuses them)");
}

// Checks, reads, recodes, converts, builds and only then writes, so that a failure in any of the
// earlier steps leaves an existing OUTPUT as it was. Messages go to standard error, because
// standard output may be carrying the program.
int make_command(int argc, char** argv) {
    MakeRequest request;
    if (const int code = parse_make(argc, argv, request); code != 0) return code;
    if (request.help_asked) {
        std::fputs(("Encodings of --input-encoding NAME:\n" + encoding_names()).c_str(), stdout);
        return EXIT_SUCCESS;
    }
    // parse_make has set the machine on every path that gets here; the one return of 0 without
    // that is the help request handled above.
    const MachineTarget& machine = *request.machine;
    if (!available(machine)) {
        fail(std::string("this selfdoc was built without the viewer for ") + machine.name +
             " (its compiler was missing when selfdoc was built)");
        return EXIT_FAILURE;
    }
    const bool to_stdout = request.output == "-";
    // The program is binary data, which would garble a terminal; a pipe or a redirected file
    // passes.
    if (to_stdout && isatty(STDOUT_FILENO)) {
        fail("-o - would write the program to the terminal; redirect standard output");
        return EXIT_FAILURE;
    }

    // Before anything is read or written: OUTPUT must be a file that may be
    // replaced.
    HeldPath target;
    if (!to_stdout) {
        const PcError refused = hold_path(request.output.c_str(), target);
        if (refused != PcError::none) {
            fail("cannot write " + request.output + ": " + output_error_text(refused));
            return EXIT_FAILURE;
        }
    }

    std::vector<uint8_t> text;
    std::string error;
    // Zeroed so that a failed fstat in read_input leaves defined values for the comparison with
    // OUTPUT.
    struct stat input {};
    const size_t limit = machine.max_document_length();
    // The bound follows from what the target can hold, so an endless or huge input is given up
    // early instead of filling memory.
    if (!read_input(request.input, input_bound(limit), text, input, error)) {
        fail("cannot read " + request.input + ": " + error);
        return EXIT_FAILURE;
    }
    const std::string input_name = request.input == "-" ? "(standard input)" : request.input;
    // Compares file status and not the two names, so the input is recognised when OUTPUT reaches
    // it by another spelling or a link. It has to wait for read_input, which fills in `input`.
    if (target.exists() && same_file(input, target.info())) {
        fail("cannot write " + request.output + ": it is the input file " + input_name);
        return EXIT_FAILURE;
    }
    // More than the bound means that the extra byte of read_input arrived. Gzip data is let
    // through because its own size says little about the text inside, which prepare_text bounds
    // itself.
    if (text.size() > input_bound(limit) && !is_gzip(text)) {
        // A large executable is named as such, since its size is not what is wrong with it. The
        // literal is in two parts because a hex escape takes in every hexadecimal digit that
        // follows, and the E would become part of it.
        if (text.size() >= 4 && (std::memcmp(text.data(), "\x7F" "ELF", 4) == 0 ||
                                 std::memcmp(text.data(), "MZ", 2) == 0)) {
            fail(input_name + ": a binary file, not text");
            return EXIT_FAILURE;
        }
        fail(input_name + ": the text is more than " + std::to_string(input_bound(limit)) +
             " bytes, more than any document of the " + std::to_string(limit) +
             " bytes that fit");
        return EXIT_FAILURE;
    }

    // What the bytes are: gzip data is the text inside; a byte order mark
    // names its encoding; another encoding is read through iconv.
    if (!prepare_text(text, request.iconv_encoding, request.encoding_given, input_bound(limit),
                      error)) {
        // An error that starts with a digit begins with its place and joins the name directly, as
        // in notes.txt:3:7:; any other gets a space. Oversized gzip data is known by the wording
        // of its message, so the phrase searched for must match what prepare_text reports.
        fail(input_name + ":" + (error[0] >= '0' && error[0] <= '9' ? "" : " ") + error +
             (error.find("gzip data is more") != std::string::npos
                  ? ", more than any document of the " + std::to_string(limit) + " bytes that fit"
                  : ""));
        return EXIT_FAILURE;
    }

    // The code page: the one given, that of bytes taken as they are (437
    // unless given), or the first that holds the text.
    std::vector<uint8_t> document;
    // Bytes taken as cp437 are already in their final form, so there is nothing to choose by; they
    // keep the page in the options. A page given by the user is not second-guessed either.
    const bool choose = !request.code_page_given && request.convert.encoding != InputEncoding::cp437;
    CodePageChoice choice;
    if (choose)
        choice = choose_code_page(text.data(), text.size(), request.convert, document, limit);
    else
        choice.result = convert_text(text.data(), text.size(), request.convert, document, limit);
    // A reference, so the counts that make_title adds later are in the same result that
    // report_changes reads.
    ConvertResult& converted = choice.result;
    // The text can be too large in two ways: the converter ran past `limit`, or it finished and
    // the machine still can't hold that many bytes or lines. Only the first has its size in
    // converted.size; in the second the document itself gives it.
    if (converted.error == ConvertError::too_large ||
        (converted.error == ConvertError::none && !holds(machine, document.size(), converted.lines))) {
        fail(input_name + ": " +
             too_large_text(machine, converted.error == ConvertError::none ? document.size()
                                                                            : converted.size,
                            converted.lines));
        return EXIT_FAILURE;
    }
    if (converted.error != ConvertError::none) {
        // These errors have one place, held in the result itself. The others come as a list and
        // get one message for each entry.
        if (converted.problems.empty() || converted.error == ConvertError::invalid_utf8) {
            fail(place(input_name, converted) + ": " + describe(converted));
        } else {
            for (const Problem& problem : converted.problems) {
                // An otherwise blank result that carries just the position, so that place() can
                // format it.
                ConvertResult at;
                at.line = problem.line;
                at.column = problem.column;
                fail(place(input_name, at) + ": " + describe(problem, converted.code_page));
            }
            // The list may hold fewer entries than were counted: with 10 kept of 25, this adds
            // "and 15 more (25 in all)".
            if (converted.problem_count > converted.problems.size())
                fail(input_name + ": and " +
                     std::to_string(converted.problem_count - converted.problems.size()) +
                     " more (" + std::to_string(converted.problem_count) + " in all)");
        }
        // Only an automatic choice gets this advice; with a page given, the messages above already
        // name what it lacks.
        if (choose && choice.missing > 0)
            fail(input_name + ": no code page holds every character of the text; the closest, " +
                 std::to_string(converted.code_page) + ", lacks " +
                 std::to_string(choice.missing) +
                 (choice.missing == 1 ? " character" : " characters") +
                 " (--code-page N --replace puts ? for each)");
        return EXIT_FAILURE;
    }
    // The image must name the page its bytes are in, since the viewer's glyphs and the later
    // conversion back to UTF-8 are picked by it.
    request.image.code_page = converted.code_page;
    // A note, not an error: the user didn't ask for this page, so it is named along with its
    // languages.
    if (choose && converted.code_page != DEFAULT_CODE_PAGE)
        fail(input_name + ": written in code page " + std::to_string(converted.code_page) + " (" +
             code_page_or_437(converted.code_page).languages + ")");
    std::vector<uint8_t> title;
    // The title has to use the document's page, which may have been chosen only just now; this
    // must come before make_title.
    request.convert.code_page = converted.code_page;
    if (request.title_given && !make_title(request, title, converted)) return EXIT_USAGE;
    if (request.title_given) {
        // The image options point into `title`, which therefore must stay unchanged until
        // machine.make has run. The length fits in 16 bits because make_title cuts it to one row.
        request.image.title = title.data();
        request.image.title_length = static_cast<uint16_t>(title.size());
    }
    // Comes after make_title so that the title's changes are included, and only once the
    // conversion has succeeded.
    report_changes(input_name, converted);

    std::vector<uint8_t> program;
    // The program is built completely in memory first, so an image that can't be made never
    // touches OUTPUT.
    if (!machine.make(document, request.image, program, error)) {
        fail(input_name + ": " + error);
        return EXIT_FAILURE;
    }
    if (to_stdout) {
        if (!write_out(program.data(), program.size())) {
            fail(std::string("cannot write the program: ") + std::strerror(errno));
            return EXIT_FAILURE;
        }
    } else {
        // Replaces the path held since the start of the command. Only targets that are run
        // directly get the execute bits; a page that is merely opened does without them.
        const PcError written = replace_file(target, program.data(), program.size(),
                                             machine.executable ? 0777 : 0666);
        if (written != PcError::none) {
            fail("cannot write " + request.output + ": " + output_error_text(written));
            return EXIT_FAILURE;
        }
    }
    // A target with max_lines set is measured in lines, the others in bytes; the test also keeps
    // zero out of the division. Percentages are rounded up: 1 line of 3000 gives (100 + 2999) /
    // 3000 = 1%, not 0%.
    if (request.verbose && machine.max_lines != 0)
        std::fprintf(stderr, "selfdoc: %s: %zu %s of the %u that fit (%zu%%), %zu bytes\n",
                     to_stdout ? "(standard output)" : request.output.c_str(), converted.lines,
                     converted.lines == 1 ? "line" : "lines", machine.max_lines,
                     (converted.lines * 100 + machine.max_lines - 1) / machine.max_lines,
                     document.size());
    else if (request.verbose)
        std::fprintf(stderr, "selfdoc: %s: %zu %s, %zu bytes of the %zu that fit (%zu%%)\n",
                     to_stdout ? "(standard output)" : request.output.c_str(), converted.lines,
                     converted.lines == 1 ? "line" : "lines", document.size(), limit,
                     (document.size() * 100 + limit - 1) / limit);
    return EXIT_SUCCESS;
}

// Reads FILE's image into `memory`, the viewer's, and `segment` over it; on
// failure says why and returns false. `web_page` tells a web page, whose
// `as_loaded` is its bytes from the image's digits on.
bool load_document(const std::string& path, std::vector<uint8_t>& memory, Segment& segment,
                   Position& image_end, uint64_t& image_offset, std::vector<uint8_t>& as_loaded,
                   bool& web_page) {
    DocumentFile file;
    std::string error;
    if (!read_document_file(path, true, file, error)) {
        // Errors about the contents are whole statements and only need the path before them;
        // others are failures to read. They are told apart by their first words, so rewording them
        // in the loader changes this prefix.
        fail((error.rfind("not a selfdoc", 0) == 0 || error.rfind("the document", 0) == 0
                  ? path + ": "
                  : "cannot read " + path + ": ") +
             error);
        return false;
    }
    // An executable without a trailer was read as a bare image. This is tested before loading, to
    // say what is missing instead of calling a program file some other file.
    if (!file.program && looks_like_executable(file.image)) {
        fail(path + ": the document image is missing or cut off");
        return false;
    }
    // A bare image begins with the viewer's jump; anything else is some
    // other file.
    const bool image_start = file.image.size() >= 3 && file.image[0] == 0xE9 &&
                             file.image[1] == 0xDA && file.image[2] == 0x01;
    // Copied, not moved: load_image gets writable bytes, while file.image must stay as it was on
    // disk for as_loaded. The caller owns the copy and has to keep it as long as it uses the
    // segment.
    memory = file.image;
    const ImageError loaded =
        load_image(memory.data(), static_cast<uint32_t>(memory.size()), segment, image_end);
    // A bare file needs the opening jump as well as a clean load, since nothing else marks it as
    // an image. Without the jump it is called some other file, even if loading failed too; only a
    // recognised image is called damaged.
    if (loaded != ImageError::none || (!file.program && !image_start)) {
        if (!file.program && !image_start)
            fail(path + ": not a selfdoc document (neither a program file that selfdoc made nor "
                        "a document image)");
        else
            fail(path + ": the document image is damaged: " + image_error_text(loaded));
        return false;
    }
    // A web page: S writes the colour's digits into the page.
    web_page = file.web_page;
    // In a page the image is stored as digits, so offset and bytes are those of the page from its
    // header on, not of the decoded image.
    if (web_page) {
        image_offset = file.page.header.offset;
        as_loaded = std::move(file.page_from_header);
        return true;
    }
    image_offset = file.image_offset;
    // Moved only now that `memory` has its own copy and the checks are over. With the trailer
    // behind it, as_loaded holds the bytes expected in the file from image_offset on.
    as_loaded = std::move(file.image);
    as_loaded.insert(as_loaded.end(), file.trailer.begin(), file.trailer.end());
    return true;
}

// Serves both view and text, which load FILE the same way and part only once the segment is ready.
int file_command(int argc, char** argv, bool view) {
    const char* command = argv[1];
    bool raw = false;
    std::string path;
    // Counted instead of testing the path, so that two files are refused just as none is.
    int files_given = 0;
    for (int i = 2; i < argc; ++i) {
        // Only text knows --raw; under view the word counts as a FILE, and together with a real
        // one it gives the message about one FILE.
        if (!view && std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else {
            path = argv[i];
            ++files_given;
        }
    }
    if (files_given != 1) return usage_error(std::string(command) + " takes one FILE");
    auto segment = std::make_unique<Segment>();
    // Declared here because the segment lies over it: it has to live until the viewer returns or
    // the document is copied out.
    std::vector<uint8_t> memory;
    Position image_end = 0;
    uint64_t image_offset = 0;
    std::vector<uint8_t> as_loaded;
    bool web_page = false;
    if (!load_document(path, memory, *segment, image_end, image_offset, as_loaded, web_page))
        return EXIT_FAILURE;

    // Has to come before either viewer starts, since the glyphs shown depend on it. A page number
    // that isn't known falls back to 437.
    show_code_page(code_page_or_437(image_code_page(memory_at(*segment, IMAGE_BASE))));
    // A page stores the colour as digits and a program file as a byte, so each has its own viewer
    // call. Both take over as_loaded, and their result is the exit code.
    if (view && web_page)
        return run_web_page_viewer(path, image_offset, std::move(as_loaded), *segment, image_end);
    if (view)
        return run_linux_viewer(path, image_offset, std::move(as_loaded), *segment, image_end);
    const std::vector<uint8_t> document = document_of(*segment, image_end);
    bool written = false;
    // Raw output is the stored bytes unchanged; otherwise they are turned into UTF-8 by the
    // image's own code page, so the text reads right on a terminal.
    if (raw) {
        written = write_out(document.data(), document.size());
    } else {
        const CodePage& page = code_page_or_437(image_code_page(memory_at(*segment, IMAGE_BASE)));
        const std::string utf8 = document_as_utf8(page, document.data(), document.size());
        written = write_out(utf8.data(), utf8.size());
    }
    if (!written) {
        fail(std::string("cannot write the document: ") + std::strerror(errno));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    // Guards the use of argv[1] below.
    if (argc < 2) return usage_error("no command given (make, view or text)");
    const std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        show_help();
        return EXIT_SUCCESS;
    }
    if (command == "--targets") {
        std::fputs(targets_text().c_str(), stdout);
        return EXIT_SUCCESS;
    }
    if (command == "--version") {
        // The version is joined to the text as a string literal at compile time, so the macro must
        // be defined as a quoted string.
        std::puts("selfdoc " SELFDOC_VERSION);
        return EXIT_SUCCESS;
    }
    // Looks through all later words before the command is even checked, so make --help works
    // without INPUT or OUTPUT. The first of the three found wins, and a word meant as an option's
    // value counts too: --title --help shows the help.
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            show_help();
            return EXIT_SUCCESS;
        }
        if (std::strcmp(argv[i], "--targets") == 0) {
            std::fputs(targets_text().c_str(), stdout);
            return EXIT_SUCCESS;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("selfdoc " SELFDOC_VERSION);
            return EXIT_SUCCESS;
        }
    }
    // The command's result is the exit status: 0 when done, EXIT_FAILURE when the work failed,
    // EXIT_USAGE for a wrong command line.
    if (command == "make") return make_command(argc, argv);
    if (command == "view") return file_command(argc, argv, true);
    if (command == "text") return file_command(argc, argv, false);
    return usage_error("unknown command '" + command + "' (make, view or text)");
}
