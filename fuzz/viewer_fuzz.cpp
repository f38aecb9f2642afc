// Fuzzes the whole viewer on the in-memory platform: an arbitrary image (or
// a document made into one) and an arbitrary script of keys and typed lines
// run through load_image, start-up and the key loop.
//
// Every run must end when its script ends or at Esc, must read nothing of
// the segment outside the image (the rest is poisoned), and, for a
// well-formed document, must after every command keep the view true:
// top_line is the number of the line at top_pos, after_page_pos is the
// start of the line below the page (or doc_end), and the document rows show
// exactly those lines.
//
// Input: a header of four bytes, then the image or document, then the script.
//   byte 0  how the image is made: bits 0-1 0 = the bytes are the image,
//           1 = the bytes are a document given to build_image as they are,
//           2 or 3 = the bytes are folded into a well-formed document
//           (lines split at LF and at 80 characters, CR and 1Ah dropped)
//           that is repeated 2^(bits 4-6) times; bit 2 = no credit row;
//           bit 3 = a monochrome display
//   byte 1  faults: bits 0-2 pick a file operation that fails once
//           (1 create, 2 open the program file, 3 seek, 4 write, 5 close),
//           bit 3 printer 0 refuses jobs, bit 4 the disk holds 100 bytes
//   bytes 2-3  the length of the image or document, little-endian (cut to
//           what the input holds)
//   the rest: when the viewer waits for a key, one byte: 80h-9Fh name the
//           known keys, any other byte is the scan code itself; when it
//           waits for a line, one byte n gives the count (n & 0Fh) of the
//           bytes typed after it ('\b' is Backspace), which bit 4 turns into
//           digits.
#include <algorithm>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/key_table.h"
#include "image/document_image.h"
#include "platform/memory/memory_pc.h"
#include "screen/text_screen.h"
#include "viewer.h"

namespace selfdoc {
namespace {

// The keys of the key table in its order, then the answers of the prompts;
// the rest of the 32 are no key.
constexpr std::array<uint8_t, 32> known_keys() {
    std::array<uint8_t, 32> keys{};
    size_t n = 0;
    for (const KeyCommand& command : KEY_TABLE) keys[n++] = command.scan_code;
    for (const uint8_t answer : {scan::Y, uint8_t{0x31} /* N */, uint8_t{0x1C} /* Enter */})
        keys[n++] = answer;
    return keys;
}
static_assert(std::size(KEY_TABLE) + 3 <= 32, "the fuzz input names 32 known keys");
constexpr std::array<uint8_t, 32> KNOWN_KEYS = known_keys();

[[noreturn]] void fail(const char* what, const Viewer& viewer) {
    std::fprintf(stderr,
                 "viewer_fuzz: %s\n  top_pos %04X top_line %u after_page_pos %04X\n"
                 "  doc_start %04X doc_end %04X line_count %u last_page_pos %04X "
                 "last_page_line %u\n",
                 what, viewer.view.top_pos, viewer.view.top_line, viewer.view.after_page_pos,
                 viewer.index.doc_start, viewer.index.doc_end, viewer.index.line_count,
                 viewer.index.last_page_pos, viewer.index.last_page_line);
    std::abort();
}

// Reads the fuzz input front to back; past its end every read gives 0.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    const uint8_t* take(size_t& count) {
        if (count > size_ - at_) count = size_ - at_;
        const uint8_t* start = data_ + at_;
        at_ += count;
        return start;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The lines of a well-formed document, found from the loaded segment; empty
// `starts` and false when the text is not well-formed.
struct Lines {
    bool well_formed = false;
    std::vector<Position> starts;  // starts[k] is the position of line k + 1
    Position end = 0;              // the position of the 1Ah
};

Lines find_lines(const Segment& segment, Position doc_start, Position image_end) {
    const auto bytes = memory_bytes(segment);
    Lines lines;
    uint32_t pos = doc_start;
    while (pos < image_end && bytes[pos] != DOC_END_MARK) {
        const uint32_t start = pos;
        while (pos < image_end && bytes[pos] != CR && bytes[pos] != LF &&
               bytes[pos] != DOC_END_MARK)
            ++pos;
        if (pos - start > 80 || pos + 1 >= image_end || bytes[pos] != CR ||
            bytes[pos + 1] != LF)
            return {};
        lines.starts.push_back(static_cast<Position>(start));
        pos += 2;
    }
    if (pos >= image_end) return {};
    lines.well_formed = true;
    lines.end = static_cast<Position>(pos);
    return lines;
}

// The in-memory platform, with the script taken from the fuzz input as the
// viewer asks for it, and the view checked each time the viewer waits.
class CheckedPc final : public PcServices {
public:
    CheckedPc(Input& input, MemoryPc& pc)
        : PcServices(pc, pc), input_(input), pc_(pc) {}

    void watch(const Viewer& viewer, const Lines& lines) {
        viewer_ = &viewer;
        lines_ = &lines;
    }

    // The view of a well-formed document as the last command left it.
    void check_view() const {
        const Viewer& viewer = *viewer_;
        const Lines& lines = *lines_;
        if (!lines.well_formed) return;
        const LineIndex& index = viewer.index;
        const ViewState& view = viewer.view;
        const size_t count = lines.starts.size();
        // Before the first command the index may cover the first page's
        // lines alone: 24 of them, to the start of the 25th.
        if (index.last_page_pos == 0) {
            const Position end = count > 24 ? lines.starts[24] : lines.end;
            if (!index.scrollable || index.line_count != 24 || count < 24 || index.doc_end != end)
                fail("the first page's line index does not match the text", viewer);
            if (view.top_pos != index.doc_start || view.top_line != 1 ||
                view.after_page_pos != lines.starts[23])
                fail("the first page moved before the first command", viewer);
            return;
        }
        if (index.doc_end != lines.end || index.line_count != count)
            fail("the line index does not match the text", viewer);
        if (index.scrollable && index.last_page_pos != lines.starts[count - 23])
            fail("last_page_pos is not the start of line N - 22", viewer);

        if (count == 0) {
            if (view.top_pos != index.doc_start || view.after_page_pos != index.doc_end)
                fail("an empty document moved", viewer);
            return;
        }
        const LineNumber top = view.top_line;
        if (top < 1 || top > count || lines.starts[top - 1] != view.top_pos)
            fail("top_line is not the number of the line at top_pos", viewer);
        const size_t rows = index.scrollable ? 23 : count;
        const size_t below = top - 1 + rows;
        if (below > count) fail("the page runs past the last line", viewer);
        const Position after = below < count ? lines.starts[below] : index.doc_end;
        if (view.after_page_pos != after)
            fail("after_page_pos is not the start of the line below the page", viewer);
    }

    // The document rows show the page the view describes, and blanks below
    // a short document. Checked again only once something was drawn there.
    void check_rows() {
        const Viewer& viewer = *viewer_;
        const Lines& lines = *lines_;
        if (!lines.well_formed || !rows_drawn_) return;
        rows_drawn_ = false;
        const size_t count = lines.starts.size();
        const size_t rows = viewer.index.scrollable ? 23 : count;
        for (size_t row = 0; row < 23; ++row) {
            const size_t line = viewer.view.top_line - 1 + row;
            Position pos = row < rows ? lines.starts[line] : 0;
            for (int column = 0; column < 80; ++column) {
                uint8_t expected = ' ';
                if (row < rows && viewer.at(pos) != CR) expected = viewer.at(pos++);
                if (pc_.character(static_cast<int>(row) + 1, column) != expected)
                    fail("a document row does not show its line", viewer);
            }
        }
    }

    uint16_t equipment_list() override { return pc_.equipment_list(); }
    void write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                    uint8_t attribute) override {
        if (offset > 3998 || offset % 2 != 0) fail("a cell was written off the screen", *viewer_);
        if (offset >= cell_offset(1, 0) && offset < cell_offset(STATUS_ROW, 0)) rows_drawn_ = true;
        pc_.write_cell(segment, offset, character, attribute);
    }
    void set_cursor_shape(uint8_t start_line, uint8_t end_line) override {
        pc_.set_cursor_shape(start_line, end_line);
    }
    void set_cursor_position(uint8_t row, uint8_t column) override {
        if (row > 24 || column > 79) fail("the cursor was put off the screen", *viewer_);
        pc_.set_cursor_position(row, column);
    }
    void blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                      uint8_t right) override {
        if (top <= PAGE_ROWS && bottom >= 1) rows_drawn_ = true;
        pc_.blank_window(attribute, top, left, bottom, right);
    }

    bool read_key(uint8_t& scan_code) override {
        check_view();
        check_rows();
        if (input_.empty()) return false;
        const uint8_t byte = input_.byte();
        pc_.key((byte & 0xE0) == 0x80 ? KNOWN_KEYS[byte & 0x1F] : byte);
        return pc_.read_key(scan_code);
    }

    bool read_line(LineInput& entry) override {
        check_view();
        if (input_.empty()) return false;
        const uint8_t how = input_.byte();
        std::string typed;
        for (int i = 0; i < (how & 0x0F) && !input_.empty(); ++i) {
            const uint8_t c = input_.byte();
            typed += static_cast<char>((how & 0x10) ? '0' + c % 10 : c);
        }
        pc_.line(typed);
        return pc_.read_line(entry);
    }

    void terminate(uint8_t code) override {
        terminated_ = true;
        pc_.terminate(code);
    }

    bool terminated() const { return terminated_; }

private:
    Input& input_;
    MemoryPc& pc_;
    const Viewer* viewer_ = nullptr;
    const Lines* lines_ = nullptr;
    bool terminated_ = false;
    bool rows_drawn_ = true;
};

// A well-formed document from arbitrary bytes.
std::vector<uint8_t> fold_document(const uint8_t* text, size_t length, unsigned repeats) {
    std::vector<uint8_t> once;
    size_t column = 0;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t c = text[i];
        if (c == CR || c == DOC_END_MARK) continue;
        if (c == LF || column == 80) {
            once.push_back(CR);
            once.push_back(LF);
            column = 0;
            if (c == LF) continue;
        }
        once.push_back(c);
        ++column;
    }
    if (column > 0) {
        once.push_back(CR);
        once.push_back(LF);
    }
    std::vector<uint8_t> document;
    for (unsigned r = 0; r < repeats && document.size() + once.size() <= MAX_DOCUMENT_LENGTH; ++r)
        document.insert(document.end(), once.begin(), once.end());
    return document;
}

std::vector<uint8_t> make_image(const std::vector<uint8_t>& document, const ImageOptions& options) {
    std::vector<uint8_t> image(image_offset::DOCUMENT + document.size() + 1);
    const uint32_t size = build_image(document.data(), static_cast<uint32_t>(document.size()),
                                      options, image.data(), static_cast<uint32_t>(image.size()));
    image.resize(size);
    return image;
}


}  // namespace
}  // namespace selfdoc

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace selfdoc;
    Input input(data, size);
    const uint8_t how = input.byte();
    const uint8_t faults = input.byte();
    size_t length = input.byte();
    length |= static_cast<size_t>(input.byte()) << 8;
    const uint8_t* body = input.take(length);

    std::vector<uint8_t> image;
    ImageOptions options;
    options.no_credit = (how & 0x04) != 0;
    switch (how & 0x03) {
        case 0: image.assign(body, body + length); break;
        case 1: image = make_image(std::vector<uint8_t>(body, body + length), options); break;
        default:
            image = make_image(fold_document(body, length, 1u << ((how >> 4) & 0x07)), options);
            break;
    }

    // The viewer's memory is the image alone: a read outside it is a fault.
    std::unique_ptr<uint8_t[]> own(new uint8_t[image.size()]);
    std::copy(image.begin(), image.end(), own.get());
    Segment segment;
    Position image_end = 0;
    if (load_image(own.get(), static_cast<uint32_t>(image.size()), segment, image_end) !=
        ImageError::none)
        return 0;

    MemoryPc memory(image, "DOC.COM");
    if (const uint8_t op = faults & 0x07; op >= 1 && op <= 5)
        memory.fail_next(static_cast<MemoryPc::FileOp>(op - 1), PcError::io_error);
    if (faults & 0x08) memory.fail_printer(0, PcError::job_refused);
    if (faults & 0x10) memory.limit_disk(100);
    if (how & 0x08) memory.set_equipment(0x0030);

    CheckedPc pc(input, memory);
    Viewer viewer(pc, segment, image_end);
    const Lines lines = find_lines(segment, doc_start(segment), image_end);
    pc.watch(viewer, lines);

    start_up(viewer);

    if (!pc.terminated() && !input.empty()) fail("start-up returned before the script ended", viewer);
    pc.check_view();
    return 0;
}
