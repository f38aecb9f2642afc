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
#include "maker/program_maker.h"
#include "maker/targets.h"
#include "platform/code_page.h"
#include "platform/linux/linux_viewer.h"
#include "platform/linux/program_loader.h"
#include "platform/linux/posix_files.h"

namespace {

using namespace selfdoc;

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
    "  --input-encoding ENC      utf-8 (the default), latin-1 or cp437\n"
    "  --code-page N             the PC code page of the document: 437, 850,\n"
    "                            852, 855, 860, 863, 865, 866 or 869; by\n"
    "                            default the first of 437, 850, 852, 866, 869,\n"
    "                            865, 860, 863, 855 that holds the text\n"
    "  --strict                  refuse typography the code page lacks (curly\n"
    "                            quotes, dashes, ..., (c), TM) instead of\n"
    "                            writing its nearest form\n"
    "  --replace                 put ? for a character the code page lacks;\n"
    "                            the note, the inverse circle and the arrow\n"
    "                            right, whose bytes would end a line or the\n"
    "                            document, become the double note, the\n"
    "                            inverse bullet and the pointer right\n"
    "  --tab-size N              tab stops every N columns (8); 0 keeps tabs\n"
    "                            as their glyph\n"
    "  --no-wrap                 refuse lines longer than 80 characters instead\n"
    "                            of wrapping them\n"
    "  --color HH                the document colour, a PC attribute byte in\n"
    "                            hexadecimal (30: black on cyan)\n"
    "  --no-credit               a blank title row\n"
    "  --target NAME             the machine the program is for (this one's by\n"
    "                            default)\n"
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
    std::fputs(USAGE, stdout);
    std::fputs(targets_text().c_str(), stdout);
}

void fail(const std::string& message) { std::fprintf(stderr, "selfdoc: %s\n", message.c_str()); }

// A failure to write OUTPUT, said for the command line.
std::string output_error_text(PcError error) {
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

int usage_error(const std::string& message) {
    fail(message);
    std::fputs("Try 'selfdoc --help' for more information.\n", stderr);
    return EXIT_USAGE;
}

// Reads at most `most` bytes of `path` into `bytes`, one more when there
// are more; `identity` receives the file's status, to tell it from OUTPUT.
bool read_input(const std::string& path, size_t most, std::vector<uint8_t>& bytes,
                struct stat& identity, std::string& error) {
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    if (fstat(fileno(in), &identity) == 0 && S_ISDIR(identity.st_mode)) {
        if (in != stdin) std::fclose(in);
        error = "it is a directory";
        return false;
    }
    bytes.resize(most + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, in);
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    const bool failed = std::ferror(in) != 0;
    const int saved = errno;
    if (in != stdin) std::fclose(in);
    if (failed) error = std::strerror(saved);
    return !failed;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool parse_color(const std::string& text, uint8_t& color) {
    if (text.empty() || text.size() > 2) return false;
    unsigned value = 0;
    for (const char c : text) {
        const char* digits = "0123456789abcdef";
        const char* found = std::strchr(digits, c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        if (c == 0 || found == nullptr) return false;
        value = value * 16 + static_cast<unsigned>(found - digits);
    }
    color = static_cast<uint8_t>(value);
    return true;
}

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

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > OWN_FILE_NAME_SIZE) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    return true;
}

struct MakeRequest {
    std::string input;
    std::string output;
    ConvertOptions convert;
    ImageOptions image;
    std::string name;
    bool name_given = false;
    const MachineTarget* machine = nullptr;
    bool verbose = false;
    bool code_page_given = false;
};

// The list of code pages for messages: "437, 850, ...".
std::string code_page_numbers() {
    std::string text;
    for (const CodePage* page : CODE_PAGES)
        text += (text.empty() ? "" : ", ") + std::to_string(page->number);
    return text;
}

// Reads the arguments after "make"; returns a usage error's exit code, or 0.
int parse_make(int argc, char** argv, MakeRequest& request) {
    bool have_input = false;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        const size_t equals = arg.find('=');
        if (arg.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
            has_value = true;
        }
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        auto flag = [&](const char* name) { return arg == name && !has_value; };

        if (arg == "-o" || arg == "--output") {
            if (!take_value()) return usage_error(arg + " needs a file name");
            request.output = value;
        } else if (arg == "--input-encoding") {
            if (!take_value()) return usage_error("--input-encoding needs utf-8 or cp437");
            if (value == "utf-8" || value == "utf8" || value == "UTF-8")
                request.convert.encoding = InputEncoding::utf8;
            else if (value == "cp437" || value == "CP437")
                request.convert.encoding = InputEncoding::cp437;
            else if (value == "latin-1" || value == "latin1" || value == "iso-8859-1" ||
                     value == "ISO-8859-1")
                request.convert.encoding = InputEncoding::latin1;
            else
                return usage_error("unknown input encoding '" + value +
                                   "' (utf-8, latin-1 or cp437)");
        } else if (arg == "--code-page") {
            if (!take_value()) return usage_error("--code-page needs a number (" + code_page_numbers() + ")");
            const CodePage* page = nullptr;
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
            const MachineTarget* chosen = find_machine_target("dos");
            if (arg == "--target") {
                if (!take_value()) return usage_error("--target needs a NAME (selfdoc --targets)");
                chosen = find_machine_target(value);
                if (chosen == nullptr)
                    return usage_error("unknown target '" + value + "' (selfdoc --targets lists them)");
            }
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
            if (have_input) return usage_error("make takes one INPUT, not '" + arg + "' as well");
            request.input = arg;
            have_input = true;
        } else {
            return usage_error("unknown option '" + std::string(argv[i]) + "'");
        }
    }
    if (!have_input) return usage_error("make needs an INPUT file");
    if (request.output.empty()) return usage_error("make needs -o OUTPUT");
    if (request.machine == nullptr) request.machine = &default_machine_target();
    if (!request.name_given) {
        const std::string base = base_name(request.output);
        if (request.output == "-") {
            request.name = "1.COM";  // standard output has no name of its own
        } else if (valid_name(base)) {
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
    request.image.own_file_name = request.name.c_str();
    return 0;
}

std::string place(const std::string& file, const ConvertResult& result) {
    std::string text = file;
    if (has_line(result)) text += ":" + std::to_string(result.line);
    if (has_column(result)) text += ":" + std::to_string(result.column);
    return text;
}

// Writes all of `bytes` to standard output.
bool write_out(const void* bytes, size_t size) {
    const bool written = size == 0 || std::fwrite(bytes, 1, size, stdout) == size;
    return written && std::fflush(stdout) == 0;
}

int make_command(int argc, char** argv) {
    MakeRequest request;
    if (const int code = parse_make(argc, argv, request); code != 0) return code;
    const MachineTarget& machine = *request.machine;
    if (!available(machine)) {
        fail(std::string("this selfdoc was built without the viewer for ") + machine.name +
             " (its compiler was missing when selfdoc was built)");
        return EXIT_FAILURE;
    }
    const bool to_stdout = request.output == "-";
    if (to_stdout && isatty(STDOUT_FILENO)) {
        fail("-o - would write the program to the terminal; redirect standard output");
        return EXIT_FAILURE;
    }

    // Before anything is read or written: OUTPUT must be a file that may be
    // replaced.
    Target target;
    if (!to_stdout) {
        const PcError refused = resolve_target(request.output, target);
        if (refused != PcError::none) {
            fail("cannot write " + request.output + ": " + output_error_text(refused));
            return EXIT_FAILURE;
        }
    }

    std::vector<uint8_t> text;
    std::string error;
    struct stat input {};
    const size_t limit = machine.max_document_length();
    if (!read_input(request.input, input_bound(limit), text, input, error)) {
        fail("cannot read " + request.input + ": " + error);
        return EXIT_FAILURE;
    }
    const std::string input_name = request.input == "-" ? "(standard input)" : request.input;
    if (target.exists && input.st_dev == target.info.st_dev && input.st_ino == target.info.st_ino) {
        fail("cannot write " + request.output + ": it is the input file " + input_name);
        return EXIT_FAILURE;
    }
    if (text.size() > input_bound(limit)) {
        fail(input_name + ": the text is more than " + std::to_string(input_bound(limit)) +
             " bytes, more than any document of the " + std::to_string(limit) +
             " bytes that fit");
        return EXIT_FAILURE;
    }

    // The code page: the one given, that of bytes taken as they are (437
    // unless given), or the first that holds the text.
    std::vector<uint8_t> document;
    const bool choose = !request.code_page_given && request.convert.encoding != InputEncoding::cp437;
    CodePageChoice choice;
    if (choose)
        choice = choose_code_page(text.data(), text.size(), request.convert, document, limit);
    else
        choice.result = convert_text(text.data(), text.size(), request.convert, document, limit);
    const ConvertResult& converted = choice.result;
    if (converted.error != ConvertError::none) {
        fail(place(input_name, converted) + ": " + describe(converted));
        if (choose && choice.missing > 0)
            fail(input_name + ": no code page holds every character of the text; the closest, " +
                 std::to_string(converted.code_page) + ", lacks " +
                 std::to_string(choice.missing) +
                 (choice.missing == 1 ? " character" : " characters") +
                 " (--code-page N --replace puts ? for each)");
        return EXIT_FAILURE;
    }
    request.image.code_page = converted.code_page;
    if (choose && converted.code_page != DEFAULT_CODE_PAGE)
        fail(input_name + ": written in code page " + std::to_string(converted.code_page) + " (" +
             code_page_or_437(converted.code_page).languages + ")");
    if (converted.mapped > 0)
        fail(input_name + ": " + std::to_string(converted.mapped) +
             (converted.mapped == 1 ? " character" : " characters") +
             " without a code page " + std::to_string(converted.code_page) +
             " glyph written in the nearest form (--strict refuses them)");
    if (converted.replaced > 0)
        fail(input_name + ": " + std::to_string(converted.replaced) +
             (converted.replaced == 1 ? " character" : " characters") + " replaced (--replace)");

    std::vector<uint8_t> program;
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
        const PcError written = replace_file(target.path, program.data(), program.size(),
                                             machine.executable ? 0777 : 0666);
        if (written != PcError::none) {
            fail("cannot write " + request.output + ": " + output_error_text(written));
            return EXIT_FAILURE;
        }
    }
    if (request.verbose)
        std::fprintf(stderr, "selfdoc: %s: %zu %s, %zu bytes of the %zu that fit (%zu%%)\n",
                     to_stdout ? "(standard output)" : request.output.c_str(), converted.lines,
                     converted.lines == 1 ? "line" : "lines", document.size(), limit,
                     (document.size() * 100 + limit - 1) / limit);
    return EXIT_SUCCESS;
}

// Reads FILE's image into `segment`; on failure says why and returns false.
bool load_document(const std::string& path, Segment& segment, uint16_t& image_end,
                   uint64_t& image_offset, std::vector<uint8_t>& as_loaded) {
    DocumentFile file;
    std::string error;
    if (!read_document_file(path, true, file, error)) {
        fail((error.rfind("not a selfdoc", 0) == 0 || error.rfind("the document", 0) == 0
                  ? path + ": "
                  : "cannot read " + path + ": ") +
             error);
        return false;
    }
    if (!file.program && looks_like_executable(file.image)) {
        fail(path + ": the document image is missing or cut off");
        return false;
    }
    // A bare image begins with the viewer's jump; anything else is some
    // other file.
    const bool image_start = file.image.size() >= 3 && file.image[0] == 0xE9 &&
                             file.image[1] == 0xDA && file.image[2] == 0x01;
    const ImageError loaded =
        load_image(file.image.data(), static_cast<uint32_t>(file.image.size()), segment, image_end);
    if (loaded != ImageError::none || (!file.program && !image_start)) {
        if (!file.program && !image_start)
            fail(path + ": not a selfdoc document (neither a program file that selfdoc made nor "
                        "a document image)");
        else
            fail(path + ": the document image is damaged: " + image_error_text(loaded));
        return false;
    }
    image_offset = file.image_offset;
    as_loaded = std::move(file.image);
    as_loaded.insert(as_loaded.end(), file.trailer.begin(), file.trailer.end());
    return true;
}

int file_command(int argc, char** argv, bool view) {
    const char* command = argv[1];
    bool raw = false;
    std::string path;
    int files_given = 0;
    for (int i = 2; i < argc; ++i) {
        if (!view && std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else {
            path = argv[i];
            ++files_given;
        }
    }
    if (files_given != 1) return usage_error(std::string(command) + " takes one FILE");
    auto segment = std::make_unique<Segment>();
    uint16_t image_end = 0;
    uint64_t image_offset = 0;
    std::vector<uint8_t> as_loaded;
    if (!load_document(path, *segment, image_end, image_offset, as_loaded)) return EXIT_FAILURE;

    if (view)
        return run_linux_viewer(path, image_offset, std::move(as_loaded), *segment, image_end);
    const std::vector<uint8_t> document = document_of(*segment, image_end);
    bool written = false;
    if (raw) {
        written = write_out(document.data(), document.size());
    } else {
        const CodePage& page = code_page_or_437(image_code_page(segment->bytes + IMAGE_BASE));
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
        std::puts("selfdoc " SELFDOC_VERSION);
        return EXIT_SUCCESS;
    }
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
    if (command == "make") return make_command(argc, argv);
    if (command == "view") return file_command(argc, argv, true);
    if (command == "text") return file_command(argc, argv, false);
    return usage_error("unknown command '" + command + "' (make, view or text)");
}
