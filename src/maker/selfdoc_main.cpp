// selfdoc: makes a program file that shows a text document, opens one in
// the viewer, and writes out the document it holds.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "maker/convert.h"
#include "maker/program_maker.h"
#include "maker/targets.h"
#include "platform/linux/linux_viewer.h"
#include "platform/linux/program_loader.h"
#include "platform/linux/posix_files.h"

namespace {

using namespace selfdoc;

constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "Usage: selfdoc make INPUT -o OUTPUT [OPTION]...\n"
    "       selfdoc view FILE\n"
    "       selfdoc text FILE\n"
    "       selfdoc --targets\n"
    "\n"
    "make  turns the text file INPUT (- for standard input) into the program\n"
    "      file OUTPUT, which shows the text when it is run.\n"
    "view  shows a program file, or a bare document image, in the viewer;\n"
    "      S stores the colour in FILE.\n"
    "text  writes the document that FILE holds to standard output.\n"
    "view and text open the program files of every target on any machine.\n"
    "\n"
    "Options of make:\n"
    "  -o, --output OUTPUT       the program file to write\n"
    "  --input-encoding ENC      utf-8 (the default) or cp437\n"
    "  --replace                 put ? for a character code page 437 lacks\n"
    "  --tab-size N              tab stops every N columns (8); 0 keeps tabs\n"
    "                            as their glyph\n"
    "  --no-wrap                 refuse lines longer than 80 characters instead\n"
    "                            of wrapping them\n"
    "  --color HH                the document colour, a PC attribute byte in\n"
    "                            hexadecimal (30: black on cyan)\n"
    "  --no-credit               a blank title row\n"
    "  --target NAME             the machine the program is for (this one's by\n"
    "                            default); --targets lists them\n"
    "  --dos                     the same as --target dos\n"
    "  --name NAME               the file name the document gives itself (at\n"
    "                            most 12 characters; OUTPUT's name by default)\n"
    "  --help                    show this help and exit\n"
    "  --version                 show the version and exit\n"
    "\n";

void show_help() {
    std::fputs(USAGE, stdout);
    std::fputs(targets_text().c_str(), stdout);
}

void fail(const std::string& message) { std::fprintf(stderr, "selfdoc: %s\n", message.c_str()); }

int usage_error(const std::string& message) {
    fail(message);
    std::fputs("Try 'selfdoc --help' for more information.\n", stderr);
    return EXIT_USAGE;
}

bool read_all(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    std::FILE* in = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    uint8_t buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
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
    const Target* target = nullptr;
};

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
            else
                return usage_error("unknown input encoding '" + value +
                                   "' (utf-8 or cp437)");
        } else if (flag("--replace")) {
            request.convert.replace = true;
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
            const Target* chosen = find_target("dos");
            if (arg == "--target") {
                if (!take_value()) return usage_error("--target needs a NAME (selfdoc --targets)");
                chosen = find_target(value);
                if (chosen == nullptr)
                    return usage_error("unknown target '" + value + "' (selfdoc --targets lists them)");
            }
            if (request.target != nullptr && request.target != chosen)
                return usage_error("make takes one target, not " + std::string(request.target->name) +
                                   " and " + chosen->name);
            request.target = chosen;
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
    if (request.target == nullptr) request.target = &default_target();
    if (!request.name_given) {
        const std::string base = base_name(request.output);
        request.name = valid_name(base) ? base : "1.COM";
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

int make_command(int argc, char** argv) {
    MakeRequest request;
    if (const int code = parse_make(argc, argv, request); code != 0) return code;
    if (!target_available(*request.target)) {
        fail(std::string("this selfdoc was built without the viewer for ") + request.target->name +
             " (its cross compiler was missing)");
        return EXIT_FAILURE;
    }

    std::vector<uint8_t> text;
    std::string error;
    if (!read_all(request.input, text, error)) {
        fail("cannot read " + request.input + ": " + error);
        return EXIT_FAILURE;
    }
    const std::string input_name = request.input == "-" ? "(standard input)" : request.input;

    std::vector<uint8_t> document;
    const Target& target = *request.target;
    const ConvertResult converted = convert_text(text.data(), text.size(), request.convert,
                                                 document, target.max_document_length());
    if (converted.error != ConvertError::none) {
        fail(place(input_name, converted) + ": " + describe(converted));
        return EXIT_FAILURE;
    }

    std::vector<uint8_t> program;
    if (!target.make(document, request.image, program, error)) {
        fail(input_name + ": " + error);
        return EXIT_FAILURE;
    }
    const PcError written =
        replace_file(request.output, program.data(), program.size(), target.executable ? 0777 : 0666);
    if (written != PcError::none) {
        fail("cannot write " + request.output + ": " + pc_error_text(written));
        return EXIT_FAILURE;
    }
    return EXIT_SUCCESS;
}

// Reads FILE's image into `segment`; on failure says why and returns false.
bool load_document(const std::string& path, Segment& segment, uint16_t& image_end,
                   uint64_t& image_offset) {
    DocumentFile file;
    std::string error;
    if (!read_document_file(path, true, file, error)) {
        fail("cannot read " + path + ": " + error);
        return false;
    }
    if (!file.program && looks_like_executable(file.image)) {
        fail(path + ": the document image is missing or cut off");
        return false;
    }
    const ImageError loaded =
        load_image(file.image.data(), static_cast<uint32_t>(file.image.size()), segment, image_end);
    if (loaded != ImageError::none) {
        fail(path + ": " + image_error_text(loaded));
        return false;
    }
    image_offset = file.image_offset;
    return true;
}

int file_command(int argc, char** argv, bool view) {
    const char* command = argv[1];
    if (argc != 3) return usage_error(std::string(command) + " takes one FILE");
    const std::string path = argv[2];
    auto segment = std::make_unique<Segment>();
    uint16_t image_end = 0;
    uint64_t image_offset = 0;
    if (!load_document(path, *segment, image_end, image_offset)) return EXIT_FAILURE;

    if (view) return run_linux_viewer(path, image_offset, *segment, image_end);
    const std::vector<uint8_t> document = document_of(*segment, image_end);
    const bool written = document.empty() || std::fwrite(document.data(), 1, document.size(),
                                                         stdout) == document.size();
    if (!written || std::fflush(stdout) != 0) {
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
