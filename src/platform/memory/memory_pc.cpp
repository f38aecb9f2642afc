/*
 * Plays a viewer session without a terminal: a queue of scripted steps feeds read_key and
 * read_line, while screen writes, printed bytes and files stay in memory for a test to look at.
 * Each step is a key or a whole typed line, and a read that meets the other sort drops the script
 * and sets the mismatch flag, unless lenient mode is on. A file's contents live with its open
 * handle and reach `files` or `program_image` only when close_file succeeds.
 */
#include "platform/memory/memory_pc.h"

#include <algorithm>

#include "pc/scan_codes.h"
#include "platform/video/line_editor.h"

namespace selfdoc {

// The object hands itself to VideoPc as the file and printer services. Those bases are constructed
// after VideoPc, so its constructor may keep the references but must not call through them.
MemoryPc::MemoryPc(std::vector<uint8_t> image, std::string name)
    : VideoPc(*this, *this), program_image(std::move(image)), program_name(std::move(name)) {}

MemoryPc& MemoryPc::key(uint8_t scan_code) {
    script_.push_back({false, scan_code, {}});
    return *this;
}

MemoryPc& MemoryPc::keys(std::initializer_list<uint8_t> scan_codes) {
    for (uint8_t code : scan_codes) key(code);
    return *this;
}

MemoryPc& MemoryPc::line(const std::string& typed) {
    script_.push_back({true, 0, typed});
    return *this;
}

std::string MemoryPc::row_text(int row) const {
    std::string text;
    for (int column = 0; column < 80; ++column) text += static_cast<char>(character(row, column));
    return text;
}

void MemoryPc::write_cell(uint16_t segment, uint16_t offset, uint8_t character,
                          uint8_t attribute) {
    segment_used_ = segment;
    ++cell_writes_;
    VideoPc::write_cell(segment, offset, character, attribute);
}

void MemoryPc::blank_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right) {
    // Clamping first keeps the count to cells on the screen: 0, 0 to 255, 255 adds 25 * 80 = 2000.
    // A window that starts past the clamped edge adds nothing, where the bare product could turn a
    // negative height into a huge count.
    bottom = std::min<uint8_t>(bottom, VideoBuffer::ROWS - 1);
    right = std::min<uint8_t>(right, VideoBuffer::COLUMNS - 1);
    if (top <= bottom && left <= right)
        cell_writes_ += static_cast<size_t>(bottom - top + 1) * (right - left + 1);
    VideoPc::blank_window(attribute, top, left, bottom, right);
}

bool MemoryPc::read_key(uint8_t& scan_code) {
    while (lenient_ && !script_.empty() && script_.front().is_line) script_.pop_front();
    if (script_.empty()) return false;
    if (script_.front().is_line) {
        // With the script emptied, later reads return false too, so the session ends here instead
        // of running on out of step.
        mismatch_ = true;
        script_.clear();
        return false;
    }
    scan_code = script_.front().scan_code;
    script_.pop_front();
    return true;
}

bool MemoryPc::read_line(LineInput& entry) {
    if (script_.empty()) return false;
    // The key stays in the script for the next read_key; the entry just comes back empty, as a
    // lone CR.
    if (!script_.front().is_line && lenient_) {
        entry.count = 0;
        entry.chars[0] = 0x0D;
        return true;
    }
    if (!script_.front().is_line) {
        mismatch_ = true;
        script_.clear();
        return false;
    }
    const std::string typed = script_.front().typed;
    script_.pop_front();

    LineEditor editor(entry, screen_);
    for (char c : typed) {
        const LineEditor::Result result = editor.key(static_cast<uint8_t>(c));
        if (result == LineEditor::Result::refused) ++bells_;
        if (result == LineEditor::Result::finished) return true;  // Esc on an empty entry
    }
    // Enter is not part of the scripted text, so it is added here unless a typed character has
    // already finished the entry.
    editor.key(key_char::ENTER);
    return true;
}

PcError MemoryPc::print_byte(uint8_t printer, uint8_t byte) {
    if (printer >= PRINTER_COUNT) return PcError::no_printer;
    if (printer_faults_[printer] != PcError::none) return printer_faults_[printer];
    // The first byte accepted after a job's end opens a new job and counts it. A faulty printer
    // returns earlier, so it captures nothing and counts no job.
    if (!job_open_[printer]) {
        job_open_[printer] = true;
        ++jobs_[printer];
    }
    printed_[printer].push_back(byte);
    return PcError::none;
}

PcError MemoryPc::end_print_job(uint8_t printer) {
    if (printer >= PRINTER_COUNT) return PcError::no_printer;
    job_open_[printer] = false;
    // Taken before the fault is returned, so the status row is recorded for a failed job as well.
    row_at_job_end_ = row_text(24);
    return printer_faults_[printer];
}

// A fault is removed as it is reported, so the same operation works again the next time.
PcError MemoryPc::take_fault(FileOp op) {
    const auto found = faults_.find(op);
    if (found == faults_.end()) return PcError::none;
    const PcError error = found->second;
    faults_.erase(found);
    return error;
}

MemoryPc::OpenFile* MemoryPc::find(FileHandle handle) {
    const auto found = open_.find(handle);
    return found == open_.end() ? nullptr : &found->second;
}

FileResult MemoryPc::create_file(const char* name) {
    if (const PcError error = take_fault(FileOp::create); error != PcError::none)
        return {error, 0};
    if (name == program_name) return {PcError::own_file, 0};
    const FileHandle handle = next_handle_++;
    open_[handle] = OpenFile{false, name, {}, 0, PcError::none};
    return {PcError::none, handle};
}

FileResult MemoryPc::open_program_file() {
    if (const PcError error = take_fault(FileOp::open_program); error != PcError::none)
        return {error, 0};
    const FileHandle handle = next_handle_++;
    open_[handle] = OpenFile{true, program_name, program_image, 0, PcError::none};
    return {PcError::none, handle};
}

PcError MemoryPc::seek_file(FileHandle handle, uint32_t offset) {
    OpenFile* file = find(handle);
    // An unknown handle is turned away before take_fault, so it does not use up a fault meant for
    // a real one.
    if (file == nullptr) return PcError::io_error;
    if (const PcError error = take_fault(FileOp::seek); error != PcError::none)
        return file->failure = error;
    file->position = offset;
    return PcError::none;
}

PcError MemoryPc::write_file(FileHandle handle, const uint8_t* data, uint16_t count) {
    OpenFile* file = find(handle);
    if (file == nullptr) return PcError::io_error;
    if (const PcError error = take_fault(FileOp::write); error != PcError::none)
        return file->failure = error;
    size_t allowed = count;
    // With 10 bytes left and 16 asked for, 10 are stored, the space drops to 0 and disk_full is
    // returned and kept for close_file. Overwritten bytes use up space as well.
    if (disk_space_) allowed = std::min(allowed, *disk_space_);
    // Writing past the end after a seek fills the gap with zeros.
    if (file->contents.size() < file->position + allowed)
        file->contents.resize(file->position + allowed);
    std::copy(data, data + allowed, file->contents.begin() + file->position);
    file->position += static_cast<uint32_t>(allowed);
    if (disk_space_) *disk_space_ -= allowed;
    if (allowed < count) return file->failure = PcError::disk_full;
    return PcError::none;
}

PcError MemoryPc::close_file(FileHandle handle) {
    OpenFile* file = find(handle);
    if (file == nullptr) return PcError::io_error;
    OpenFile closing = std::move(*file);
    open_.erase(handle);
    // The handle is gone by now, even on failure. An earlier seek or write failure is reported
    // again here and the stored contents stay as they were; a pending close fault then waits for a
    // later close.
    if (closing.failure != PcError::none) return closing.failure;
    if (const PcError error = take_fault(FileOp::close); error != PcError::none) return error;
    if (closing.program)
        program_image = std::move(closing.contents);
    else
        files[closing.name] = std::move(closing.contents);
    return PcError::none;
}

}  // namespace selfdoc
