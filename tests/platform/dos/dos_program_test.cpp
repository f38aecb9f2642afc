// The DOS program file, byte for byte as made, run in the emulated PC: every
// screen it shows is compared with the screen the native core draws on the
// in-memory platform for the same document and keys.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "dos_machine.h"
#include "dos_screens.h"
#include "image/document_image.h"
#include "platform/dos/dos_program.h"
#include "platform/memory/memory_pc.h"
#include "viewer.h"

namespace selfdoc::testing {
namespace {

// PC scan codes, since the script feeds keys to the keyboard firmware by scan code rather than by
// character. In the tour N answers the question that P asks, and nothing more is printed for it.
constexpr uint8_t KEY_N = 0x31;
constexpr uint8_t KEY_X = 0x2D;

// Builds the string from the byte range, not from a C string, so zero bytes inside the data
// survive the comparison.
std::string bytes_text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The program's memory after the run holds the image as loaded, but for the
// settings that the viewer changes while it runs, and its work storage and
// stack stayed at the top of the segment, clear of the document.
void expect_image_kept(const DosMachine& dos, const std::vector<uint8_t>& program) {
    // This assertion comes first because the loop below indexes the segment. A fatal failure here
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(dos.segment.size(), SEGMENT_SIZE);
    size_t changed = 0;
    // Byte i of the file lies at IMAGE_BASE + i in the program's segment, so the two are compared
    // with that shift.
    for (size_t i = 0; i < program.size(); ++i) {
        // The four settings that a run may change in memory: S writes the colour back to the file,
        // while the others live in the loaded image alone.
        const bool work_byte = i == image_offset::DOC_COLOR || i == image_offset::PRINTER_NUMBER ||
                               i == image_offset::CURRENT_COLOR ||
                               i == image_offset::PRINTER_DIRECTION;
        if (!work_byte && dos.segment[IMAGE_BASE + i] != program[i]) ++changed;
    }
    // The differences are counted and reported once, so that a stray block write gives one message
    // instead of thousands.
    EXPECT_EQ(changed, 0u) << "the program wrote into its own image";
    // The machine starts this mark at FFFFh and it moves down with use, so it must end at or above
    // the start of the reserve at the top of the segment.
    EXPECT_GE(dos.lowest_stack_byte, SEGMENT_SIZE - STACK_RESERVE)
        << "the work storage and the stack reach below the room kept for them";
}

// One session through the commands, in an order that the expected results depend on. In "3\b12345"
// the Backspace removes the 3, then 1234 fills the four places and the 5 is refused. After C the
// colour goes 30h, 31h, 41h, 40h, 30h, 31h; the Esc that follows only leaves the colour choice, so
// S saves 31h. The last Esc ends the program. A key added or moved here shifts the screens and the
// figures that the test checks.
Script full_tour() {
    return {
        key(scan::PAGE_DOWN), key(scan::PAGE_DOWN), key(scan::PAGE_DOWN), key(scan::PAGE_DOWN),
        key(scan::PAGE_UP),   key(scan::DOWN),      key(scan::DOWN),      key(scan::UP),
        key(scan::END),       key(scan::DOWN),      key(scan::HOME),      key(scan::UP),
        key(KEY_X),
        key(scan::G), typed_line("50"),
        key(scan::G), typed_line("79"),
        key(scan::G), typed_line(""),
        key(scan::G), typed_line("3\b12345"),
        key(scan::C), key(scan::UP), key(scan::PAGE_DOWN), key(scan::DOWN), key(scan::PAGE_UP),
        key(scan::UP), key(KEY_X), key(scan::ESC),
        key(scan::S),
        key(scan::W), typed_line("out.txt"),
        key(scan::W), typed_line(""),
        key(scan::W), typed_line("ABCDEFGHIJKLMNOP"),
        key(scan::P), key(scan::Y),
        key(scan::P), key(KEY_N),
        key(scan::INSERT), key(scan::INSERT), key(scan::INSERT), key(scan::INSERT),
        key(scan::INSERT), key(scan::P), key(scan::Y),
        key(scan::ESC),
    };
}

TEST(DosProgram, every_command_draws_what_the_native_core_draws) {
    const std::string document = hundred_lines();
    const std::vector<uint8_t> program = make_program(document);
    const Script script = full_tour();

    // The DOS run and the native run get the same bytes and the same script, so the expected
    // screens are computed and no stored picture has to be kept up to date.
    DosMachine dos(program, PROGRAM_PATH);
    dos.run(script);
    // An unexpected service call or memory access stops the run early. Checking this first gives
    // its message instead of a long list of screens that differ.
    ASSERT_EQ(dos.failure, "");
    const NativeRun native = run_native(program, script);
    expect_same_screens(dos.screens, native.screens, script);

    // The return code stays empty when the program is still waiting for input, so this checks both
    // that the last Esc ended it and that it ended with 0.
    EXPECT_EQ(dos.return_code, std::optional<uint8_t>(0));
    // The map is keyed by interrupt number, so a count of 1 means that the program set that vector
    // during the run.
    EXPECT_EQ(dos.vectors.count(0x24), 1u) << "no handler of critical errors";
    EXPECT_EQ(dos.vectors.count(0x23), 1u) << "no handler of Ctrl-C";
    expect_image_kept(dos, program);

    // W wrote the document without its 1Ah; the name of 16 characters
    // was cut at 12.
    EXPECT_EQ(bytes_text(dos.files["OUT.TXT"]), document);
    // The name shows the limit of the entry: of ABCDEFGHIJKLMNOP the letters M to P are refused,
    // which leaves twelve.
    EXPECT_EQ(bytes_text(dos.files["ABCDEFGHIJKL"]), document);
    // The three are DOC.COM and the two copies. The W with an empty name made no file, and no
    // temporary file was left behind.
    EXPECT_EQ(dos.files.size(), 3u);
    // P then Y printed it on printer 1, then on printer 2 after five Inserts.
    EXPECT_EQ(bytes_text(dos.printed[0]), document);
    // Five Inserts from printer 1 end on printer 2. Going round in a circle would give 2, 3, 1, 2,
    // 3 and end on 3; turning back at the ends gives 2, 3, 2, 1, 2.
    EXPECT_EQ(bytes_text(dos.printed[1]), document);
    // Printer 3 was passed on the way but had nothing sent to it, because Insert only selects.
    EXPECT_TRUE(dos.printed[2].empty());
    // S changed one byte of the program file: the colour, 30h + 1 + 16 - 1 - 16 + 1.
    const std::vector<uint8_t>& saved = dos.files["DOC.COM"];
    // Equal sizes are required before the loop, which uses the index of one file in the other.
    ASSERT_EQ(saved.size(), program.size());
    std::vector<size_t> differences;
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] != program[i]) differences.push_back(i);
    // The offsets are collected and compared as a list, so a failure names the bytes that were
    // changed by mistake.
    EXPECT_EQ(differences, std::vector<size_t>{image_offset::DOC_COLOR});
    EXPECT_EQ(saved[image_offset::DOC_COLOR], 0x31);
    // The native side keeps its own copy of the program file; S must have changed both in the same
    // way.
    EXPECT_EQ(saved, native.pc->program_image);
}

TEST(DosProgram, the_saved_colour_shows_at_the_next_start) {
    const std::vector<uint8_t> program = make_program(hundred_lines());
    DosMachine first(program, PROGRAM_PATH);
    // The first Esc leaves the colour choice and the second, after S, ends the program. One Page
    // Down adds 10h, so 30h becomes 40h.
    first.run({key(scan::C), key(scan::PAGE_DOWN), key(scan::ESC), key(scan::S), key(scan::ESC)});
    ASSERT_EQ(first.failure, "");

    // The file as the first run left it is the program of the second, so the colour can reach the
    // second machine only through the saved byte.
    const std::vector<uint8_t> saved = first.files["DOC.COM"];
    DosMachine second(saved, PROGRAM_PATH);
    second.run({key(scan::ESC)});
    ASSERT_EQ(second.failure, "");
    // Cell 80 is row 1, column 0 of a screen 80 cells wide, the first cell below the top row.
    EXPECT_EQ(second.screens.front().cells[80].attribute, 0x40);  // row 1 in the saved colour
    expect_same_screens(second.screens, run_native(saved, {key(scan::ESC)}).screens,
                        {key(scan::ESC)});
}

TEST(DosProgram, monochrome_equipment_draws_into_the_monochrome_buffer) {
    const std::vector<uint8_t> program = make_program(hundred_lines());
    // The script takes in scrolling, a line entry and the colour choice, so that several kinds of
    // drawing have to find the right buffer.
    const Script script = {key(scan::PAGE_DOWN), key(scan::W), typed_line("A.TXT"),
                           key(scan::C),         key(scan::UP), key(scan::ESC), key(scan::ESC)};
    DosMachine dos(program, PROGRAM_PATH);
    // Bits 4 and 5 of the equipment word give the initial video mode: both set mean 80 x 25
    // monochrome. The word must be in place before run, as the program looks at it while it runs.
    dos.equipment = 0x0030;
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    const NativeRun native =
        run_native(program, script, [](MemoryPc& pc) { pc.set_equipment(0x0030); });
    // Makes sure that the native run used the monochrome segment too; otherwise the two could
    // agree on the wrong display.
    EXPECT_EQ(native.pc->video_segment_used(), VIDEO_SEGMENT_MONO);
    expect_same_screens(dos.screens, native.screens, script);
    // The buffer holds 80 * 25 cells of two bytes, 4000 in all. Equal screens alone would not show
    // a stray write to the other display, so the unused buffer is compared with zeros.
    EXPECT_EQ(dos.other_buffer, (std::array<uint8_t, 4000>{})) << "the colour buffer was written";
    EXPECT_EQ(dos.return_code, std::optional<uint8_t>(0));
}

TEST(DosProgram, a_short_document_ignores_the_moves) {
    // Five lines, one of them empty, fit on one screen, so there is nowhere to move to.
    const std::string document = "One\r\nTwo\r\n\r\nFour\r\nFive\r\n";
    const std::vector<uint8_t> program = make_program(document, {0x1E, true, "SHORT.COM"});
    // G is followed by a plain key and not by a typed line: with the whole document in view it
    // opens no entry. If it did, the steps after it would go to the wrong place.
    const Script script = {key(scan::PAGE_DOWN), key(scan::END), key(scan::DOWN),
                           key(scan::G),         key(scan::INSERT), key(scan::W),
                           typed_line("five.txt"), key(scan::ESC)};
    DosMachine dos(program, PROGRAM_PATH);
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    expect_same_screens(dos.screens, run_native(program, script).screens, script);
    // The typed name is in lower case, but the file system keys its files in upper case.
    EXPECT_EQ(bytes_text(dos.files["FIVE.TXT"]), document);
}

TEST(DosProgram, an_empty_document_shows_no_line) {
    // Even without text the program has its settings, its code and the closing 1Ah, so it must
    // start, draw and take commands.
    const std::vector<uint8_t> program = make_program("");
    const Script script = {key(scan::W), typed_line("EMPTY"), key(scan::P), key(scan::Y),
                           key(scan::ESC)};
    DosMachine dos(program, PROGRAM_PATH);
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    expect_same_screens(dos.screens, run_native(program, script).screens, script);
    // The count has to come before the lookup: operator[] on the map would create a missing file
    // as an empty one, and the next check would then pass without W having written anything.
    ASSERT_EQ(dos.files.count("EMPTY"), 1u);
    EXPECT_TRUE(dos.files["EMPTY"].empty());
    EXPECT_TRUE(dos.printed[0].empty());
}

// Failures show on the status row as the native core shows them.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* name;
    Script script;
    // Puts the fault into the emulated PC as a DOS or firmware code, before the program is run.
    std::function<void(DosMachine&)> dos_setup;
    // Puts the matching fault into the native platform as a PcError. The two have to describe the
    // same event, or the status rows will differ.
    std::function<void(MemoryPc&)> native_setup;
};

// The fixture needs no state of its own: the test builds a fresh machine for each case, so a fault
// cannot carry over to the next.
class DosFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DosFailures, show_as_on_the_native_core) {
    const FailureCase& failure = GetParam();
    const std::vector<uint8_t> program = make_program(hundred_lines());
    DosMachine dos(program, PROGRAM_PATH);
    // The faults are fields of the machine, so they are set after it is built and before it runs.
    // The cases that clear the files rely on this, as the machine already holds DOC.COM by then.
    failure.dos_setup(dos);
    dos.run(failure.script);
    ASSERT_EQ(dos.failure, "");
    expect_same_screens(dos.screens, run_native(program, failure.script, failure.native_setup).screens,
                        failure.script);
    // A failed command must not end the program; the Esc at the end of the script still does, with
    // code 0.
    EXPECT_EQ(dos.return_code, std::optional<uint8_t>(0));
    // Two cases remove the program file, and a lookup with operator[] would put an empty one back
    // and compare that.
    if (dos.files.count("DOC.COM") != 0) {
        // For the cases that type the program's own name this shows that W was refused before it
        // touched the file.
        EXPECT_EQ(dos.files["DOC.COM"], program);
    }
}

// Each case pairs a code on the DOS side with its PcError. For creating, 05h is access_denied, 03h
// not_found and 0Fh no_such_drive; from the device, 00h is write_protected, 02h drive_not_ready
// and 0Ch io_error. In the printer status, 01h is the time-out bit and 28h is out of paper (20h)
// with I/O error (08h). The two own-file cases leave the DOS machine as it is, because the program
// must recognise its name itself, while the native platform is told to answer own_file.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosFailures,
    ::testing::Values(
        FailureCase{"create_denied",
                    {key(scan::W), typed_line("LOCKED.TXT"), key(scan::DOWN), key(scan::ESC)},
                    [](DosMachine& m) { m.create_error = 0x05; },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::access_denied); }},
        FailureCase{"create_no_path",
                    {key(scan::W), typed_line("X:\\NO\\A.TXT"), key(scan::ESC)},
                    [](DosMachine& m) { m.create_error = 0x03; },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::not_found); }},
        FailureCase{"create_no_drive",
                    {key(scan::W), typed_line("Q:\\A.TXT"), key(scan::ESC)},
                    [](DosMachine& m) { m.create_error = 0x0F; },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::no_such_drive); }},
        FailureCase{"write_protected",
                    {key(scan::W), typed_line("A.TXT"), key(scan::ESC)},
                    [](DosMachine& m) { m.create_device_error = 0x00; },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::write_protected); }},
        FailureCase{"drive_not_ready",
                    {key(scan::W), typed_line("A:\\A.TXT"), key(scan::ESC)},
                    [](DosMachine& m) { m.create_device_error = 0x02; },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::drive_not_ready); }},
        FailureCase{"general_failure",
                    {key(scan::W), typed_line("A.TXT"), key(scan::ESC)},
                    [](DosMachine& m) { m.create_device_error = 0x0C; },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::io_error); }},
        FailureCase{"disk_full",
                    {key(scan::W), typed_line("FULL.TXT"), key(scan::ESC)},
                    [](DosMachine& m) { m.disk_space = 100; },
                    [](MemoryPc& pc) { pc.limit_disk(100); }},
        FailureCase{"printer_absent",
                    {key(scan::INSERT), key(scan::P), key(scan::Y), key(scan::HOME), key(scan::ESC)},
                    [](DosMachine& m) { m.printer_status[1] = 0x01; },
                    [](MemoryPc& pc) { pc.fail_printer(1, PcError::no_printer); }},
        FailureCase{"printer_error",
                    {key(scan::P), key(scan::Y), key(scan::ESC)},
                    [](DosMachine& m) { m.printer_status[0] = 0x28; },
                    [](MemoryPc& pc) { pc.fail_printer(0, PcError::io_error); }},
        FailureCase{"own_name_written",
                    {key(scan::W), typed_line("doc.com"), key(scan::ESC)},
                    [](DosMachine&) {},
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::own_file); }},
        FailureCase{"own_path_written",
                    {key(scan::W), typed_line("c:\\DOC.COM"), key(scan::ESC)},
                    [](DosMachine&) {},
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::own_file); }},
        FailureCase{"own_file_gone",
                    {key(scan::S), key(scan::ESC)},
                    [](DosMachine& m) { m.files.clear(); },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::open_program, PcError::file_not_found); }},
        FailureCase{"own_file_gone_before_dos_3",
                    {key(scan::S), key(scan::ESC)},
                    [](DosMachine& m) { m.dos_version = 2; m.files.clear(); },
                    [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::open_program, PcError::file_not_found); }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// The map gives its names in sorted order, so the lists that tests compare with this one must be
// sorted too.
std::vector<std::string> file_names(const DosMachine& dos) {
    std::vector<std::string> names;
    for (const auto& [name, contents] : dos.files) names.push_back(name);
    return names;
}

TEST(DosProgram, w_replaces_an_existing_file_by_one_written_beside_it) {
    const std::string document = hundred_lines();
    const std::vector<uint8_t> program = make_program(document);
    // The second name has a directory in it, so the test can tell where the temporary file for it
    // was made.
    const Script script = {key(scan::W), typed_line("old.txt"), key(scan::PAGE_DOWN), key(scan::W),
                           typed_line("sub\\a.txt"), key(scan::ESC)};
    DosMachine dos(program, PROGRAM_PATH);
    dos.files["OLD.TXT"] = {'o', 'l', 'd', '\r', '\n'};
    // The old contents hold nothing of the document, so bytes left over from them at the end or in
    // between would show in the comparison.
    dos.files["SUB\\A.TXT"] = std::vector<uint8_t>(20000, 'n');
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    expect_same_screens(dos.screens, run_native(program, script).screens, script);

    EXPECT_EQ(bytes_text(dos.files["OLD.TXT"]), document);
    EXPECT_EQ(bytes_text(dos.files["SUB\\A.TXT"]), document);
    // Each was written to a file of its own directory first, which is gone.
    ASSERT_EQ(dos.temporary_files.size(), 2u);
    // No backslash in the name means the root, where OLD.TXT lies.
    EXPECT_EQ(dos.temporary_files[0].find('\\'), std::string::npos);
    // rfind with a start position of 0 can match only at the beginning, so this is a test for the
    // prefix SUB\.
    EXPECT_EQ(dos.temporary_files[1].rfind("SUB\\", 0), 0u) << dos.temporary_files[1];
    // Comparing the whole list shows that both temporary names are gone and that no other file
    // appeared.
    EXPECT_EQ(file_names(dos), (std::vector<std::string>{"DOC.COM", "OLD.TXT", "SUB\\A.TXT"}));
}

// A W that fails leaves the old file as it was and no other file behind.
struct KeptFileCase {
    const char* name;
    std::function<void(DosMachine&)> dos_setup;
    std::function<void(MemoryPc&)> native_setup;
    // Decides how many temporary names the test expects: one if W got as far as making the new
    // file, none if the creating itself failed.
    bool written_beside = true;  // the failure comes after the new file was begun
};

class DosKeptFiles : public ::testing::TestWithParam<KeptFileCase> {};

TEST_P(DosKeptFiles, a_failed_w_keeps_the_old_file) {
    const KeptFileCase& failure = GetParam();
    const std::vector<uint8_t> program = make_program(hundred_lines());
    const std::vector<uint8_t> old = {'T', 'h', 'e', ' ', 'o', 'l', 'd', '\r', '\n'};
    // Down after the failed W shows that the viewer still takes commands with the message on the
    // status row.
    const Script script = {key(scan::W), typed_line("Old.Txt"), key(scan::DOWN), key(scan::ESC)};
    DosMachine dos(program, PROGRAM_PATH);
    dos.files["OLD.TXT"] = old;
    failure.dos_setup(dos);
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    expect_same_screens(dos.screens, run_native(program, script, failure.native_setup).screens,
                        script);
    // The contents are compared byte for byte, so an old file that was cut short or partly
    // overwritten fails here.
    EXPECT_EQ(dos.files["OLD.TXT"], old);
    EXPECT_EQ(file_names(dos), (std::vector<std::string>{"DOC.COM", "OLD.TXT"}));
    // Tells a failure late in the work from one at its start. Without it, a W that gave up before
    // writing would pass the disk_full cases as well.
    EXPECT_EQ(dos.temporary_files.size(), failure.written_beside ? 1u : 0u);
    EXPECT_EQ(dos.return_code, std::optional<uint8_t>(0));
}

// The cases stop W at different steps: 300 bytes of room let the writing begin, 0 bytes refuse it
// at once, and close_failed comes after the data. With old_file_read_only the new file is made
// first and the refusal comes when it should take the old one's place, so one temporary name is
// expected, although the native side states it as a failed create. In create_denied no temporary
// file is ever made, hence the false.
INSTANTIATE_TEST_SUITE_P(
    Cases, DosKeptFiles,
    ::testing::Values(
        KeptFileCase{"disk_full", [](DosMachine& m) { m.disk_space = 300; },
                     [](MemoryPc& pc) { pc.limit_disk(300); }},
        KeptFileCase{"disk_full_at_once", [](DosMachine& m) { m.disk_space = 0; },
                     [](MemoryPc& pc) { pc.limit_disk(0); }},
        KeptFileCase{"close_failed", [](DosMachine& m) { m.close_error = 0x1F; },
                     [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::close, PcError::io_error); }},
        KeptFileCase{"old_file_read_only", [](DosMachine& m) { m.read_only.insert("OLD.TXT"); },
                     [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::access_denied); }},
        KeptFileCase{"create_denied", [](DosMachine& m) { m.create_error = 0x05; },
                     [](MemoryPc& pc) { pc.fail_next(MemoryPc::FileOp::create, PcError::access_denied); },
                     false}),
    [](const ::testing::TestParamInfo<KeptFileCase>& info) { return std::string(info.param.name); });

// The line entries of G and W over the keyboard firmware: a fifth digit and
// a thirteenth character ring the bell and are not taken, Esc takes back
// the whole entry, Backspace the last character, Ctrl-C and the other
// control keys nothing; nothing scrolls, and DOS's Ctrl-C checking is off
// while the program waits for keys.
TEST(DosProgram, the_line_entries_take_no_more_than_their_room) {
    const std::vector<uint8_t> program = make_program(hundred_lines());
    const Script script = line_entry_script();
    DosMachine dos(program, PROGRAM_PATH);
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    const NativeRun native = run_native(program, script);
    expect_same_screens(dos.screens, native.screens, script);
    // The refused characters are counted on both sides, since a bell leaves no trace on the
    // screen.
    EXPECT_EQ(dos.bells, 3);
    EXPECT_EQ(native.pc->bells(), 3);
    EXPECT_EQ(file_names(dos), (std::vector<std::string>{"ABCDEFGH.TXT", "DOC.COM", "OUT.TXT"}));
    EXPECT_EQ(dos.return_code, std::optional<uint8_t>(0));
    // The count covers the whole run, so a single key read with BREAK on is enough to fail.
    EXPECT_EQ(dos.waits_with_break_checking, 0) << "BREAK was on while the program waited for keys";
    // The setting belongs to DOS and outlives the program. The machine starts with it on, so it
    // must be on again at the end.
    EXPECT_TRUE(dos.break_checking) << "BREAK was not restored";

    // One screen for each typed line of the script; the lookups below go up to index 5.
    ASSERT_EQ(dos.screens_at_enter.size(), 6u);
    // Keys and typed lines take turns in this script, so entry k, counted from 0, opens on
    // screens[2k + 1]: entry 0 on 1, entry 1 on 3 and entry 5 on 11. The number entry starts in
    // column 75 and is full with four digits.
    expect_entry_shown(dos.screens[1], dos.screens_at_enter[0], 75, "0050");
    // ABCDEFGH.TXT is 8 + 1 + 3 = 12 characters, exactly the room that the name entry has.
    expect_entry_shown(dos.screens[3], dos.screens_at_enter[1], 32, "ABCDEFGH.TXT");
    expect_entry_shown(dos.screens[11], dos.screens_at_enter[5], 32, "");
}

// Find, N, F3, Space, b and q in the real bytes, screen for screen as the
// native core.
TEST(DosProgram, find_and_the_readers_keys_show_what_the_native_core_shows) {
    const std::vector<uint8_t> program = make_program(hundred_lines());
    const Script script = find_script();
    DosMachine dos(program, PROGRAM_PATH);
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    const NativeRun native = run_native(program, script);
    expect_same_screens(dos.screens, native.screens, script);
    // The code is set only when the program has ended, so the last key of the script must have
    // been taken as the one that quits.
    EXPECT_EQ(dos.return_code, std::optional<uint8_t>(0));
}

// The line entry in assembly against the one every other platform shares:
// random keys, a fixed seed, into G (whose page shows the number taken) and
// into a W whose create fails (whose message shows the name taken).
TEST(DosProgram, random_keys_in_the_line_entries_give_what_the_shared_line_entry_gives) {
    const std::vector<uint8_t> program = make_program(hundred_lines());
    // Digits, letters, a dot and a space, then the control and high bytes. They are appended as
    // single characters because a literal would end at the zero byte. Backspace is there twice, so
    // it comes up twice as often as any other key.
    const std::string keys = std::string("0123456789abcXYZ. ") + '\b' + '\b' + '\x1b' + '\x03' +
                             '\t' + '\x7f' + '\xe0' + '\xff' + '\0';
    // The numbers of this generator are laid down by the C++ standard, and the code takes
    // remainders instead of using a distribution, so each platform tests the same 40 entries.
    std::mt19937 random(14);
    for (int run = 0; run < 40; ++run) {
        std::string typed;
        // From 0 to 20 keys, which covers an empty entry as well as one longer than the twelve
        // characters of a name.
        for (int n = static_cast<int>(random() % 21); n > 0; --n) typed += keys[random() % keys.size()];
        // Odd runs go to W and even ones to G, 20 of each.
        const bool name = run % 2 == 1;
        const Script script = {key(name ? scan::W : scan::G), typed_line(typed), key(scan::ESC)};
        // PrintToString writes control bytes as escapes, so the failing entry can be read and
        // typed into a test of its own.
        SCOPED_TRACE((name ? "W, " : "G, ") + ::testing::PrintToString(typed));

        DosMachine dos(program, PROGRAM_PATH);
        // Without the failure W would write the file, and the screen would not have to show which
        // name was taken.
        if (name) dos.create_error = 0x05;
        dos.run(script);
        ASSERT_EQ(dos.failure, "");
        const NativeRun native = run_native(program, script, [&](MemoryPc& pc) {
            if (name) pc.fail_next(MemoryPc::FileOp::create, PcError::access_denied);
        });
        expect_same_screens(dos.screens, native.screens, script);
        // A refused key may leave the screen as it was, so the bells are compared as well.
        EXPECT_EQ(dos.bells, native.pc->bells());
    }
}

TEST(DosProgram, before_dos_3_the_colour_goes_to_the_own_file_name_and_w_writes_in_place) {
    // The name stored in the image differs from the one the program is started as, so the test can
    // tell which of the two S used. DOS hands a program its own path only from version 3 on.
    const std::vector<uint8_t> program = make_program(hundred_lines(), {0x30, false, "GUIDE.COM"});
    DosMachine dos(program, PROGRAM_PATH);
    dos.dos_version = 2;
    // S changes a file that exists, so a copy has to be there under the stored name.
    dos.files["GUIDE.COM"] = program;
    // One Up takes the colour from 30h to 31h, and Esc leaves the colour choice before S saves it.
    dos.run({key(scan::C), key(scan::UP), key(scan::ESC), key(scan::S), key(scan::W),
             typed_line("OUT.TXT"), key(scan::ESC)});
    ASSERT_EQ(dos.failure, "");
    // The file that was started stays as it was: without a path from DOS the program cannot know
    // that name.
    EXPECT_EQ(dos.files["DOC.COM"], program);
    ASSERT_EQ(dos.files["GUIDE.COM"].size(), program.size());
    EXPECT_EQ(dos.files["GUIDE.COM"][image_offset::DOC_COLOR], 0x31);
    // DOS 2 makes up no file names: W writes the file itself.
    EXPECT_EQ(bytes_text(dos.files["OUT.TXT"]), hundred_lines());
}

// Where DOS shows another code page than the document's, the status row
// says so until the first key, which then acts as usual; where DOS shows
// the document's, or does not know the call (before 3.3), nothing is said.
TEST(DosProgram, a_code_page_other_than_doss_is_said_on_the_status_row_until_the_first_key) {
    // One row of the table: the page the document was made for, the page DOS reports, the DOS
    // version, and the text expected on the status row.
    struct Case {
        const char* name;
        uint16_t document_code_page;
        uint16_t dos_code_page;
        uint8_t dos_version;
        const char* note;  // empty: nothing said
    };
    // Both directions of a difference are here, and both ways to stay silent: equal pages, and a
    // DOS that does not know the call. The page 65535 is the largest 16-bit value and checks that
    // all five digits are written out.
    const Case cases[] = {
        {"russian_on_437", 866, 437, 5,
         " This document is in code page 866; DOS shows code page 437."},
        {"russian_on_866", 866, 866, 5, ""},
        {"plain_on_850", 437, 850, 6, " This document is in code page 437; DOS shows code page 850."},
        {"plain_on_437", 437, 437, 5, ""},
        {"before_dos_3_3", 866, 437, 3, ""},
        {"five_digits", 869, 65535, 5,
         " This document is in code page 869; DOS shows code page 65535."},
    };
    // Cyrillic bytes of 866: they stand for other letters in 437.
    const std::string document = hundred_lines() + "\x8F\xE0\xA8\xA2\xA5\xE2\r\n";
    // Down comes first because the note must vanish with it and the page must still move.
    const Script script = {key(scan::DOWN), key(scan::W), typed_line("OUT.TXT"), key(scan::ESC)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageOptions options;
        options.code_page = c.document_code_page;
        const std::vector<uint8_t> program = make_program(document, options);
        DosMachine dos(program, PROGRAM_PATH);
        dos.code_page = c.dos_code_page;
        dos.dos_version = c.dos_version;
        dos.run(script);
        ASSERT_EQ(dos.failure, "");
        // The native platform has no DOS code page to compare with, so its run gives the screens
        // without a note.
        const NativeRun native = run_native(program, script);
        // The counts must agree before the first expected screen is changed below.
        ASSERT_EQ(dos.screens.size(), native.screens.size());
        std::vector<ScreenState> expected = native.screens;
        if (*c.note != 0) {
            // The note replaces the whole status row of the first screen: it is padded with spaces
            // to 80 and put into cells 1920 to 1999, the last of 25 rows, with attribute A0h.
            // Later screens stay as the native core drew them, so a note that outlives the first
            // key fails.
            std::string row = c.note;
            row.resize(80, ' ');
            for (int column = 0; column < 80; ++column)
                expected[0].cells[24 * 80 + column] = {static_cast<uint8_t>(row[column]), 0xA0};
        }
        expect_same_screens(dos.screens, expected, script);
        // The code page is a matter of display: W must write the document's bytes without
        // converting them.
        EXPECT_EQ(bytes_text(dos.files["OUT.TXT"]), document);
    }
}

// The program carries the letter pairs of its document's code page: in 866
// a small Cyrillic letter finds its capital, as on the native core.
TEST(DosProgram, find_folds_the_letters_of_the_documents_code_page) {
    ImageOptions options;
    options.code_page = 866;
    std::string document;
    for (int n = 1; n <= 60; ++n) document += (n == 30 ? "\x8F\xE0\xA8\xA2\xA5\xE2" : "line " + std::to_string(n)) + "\r\n";
    const std::vector<uint8_t> program = make_program(document, options);
    // AFh is the small form of the capital 8Fh in code page 866, and E0h is the same letter in
    // both. The script has no Esc at the end, so the run stops at a wait for input with the found
    // page on the screen.
    const Script script = {key(scan::SLASH), typed_line("\xAF\xE0")};
    DosMachine dos(program, PROGRAM_PATH);
    dos.code_page = 866;
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    const NativeRun native = run_native(program, script);
    expect_same_screens(dos.screens, native.screens, script);
    ASSERT_FALSE(dos.screens.empty());
    EXPECT_EQ(dos.screens.back().cells[1 * 80].character, 0x8F);
}

TEST(DosProgram, the_largest_document_fits_beside_the_work_storage) {
    // The limit is asked for and not written down here, since it depends on the size of the
    // viewer's code.
    const uint32_t largest = dos_max_document_length();
    EXPECT_GE(largest, 56u * 1024) << "a document of 56 KiB must fit";

    std::string document;
    // Whole lines while a last one of at least its CR LF still fits.
    for (int n = 1; document.size() + 80 + 2 <= largest; ++n) {
        // Lines are 78 characters and CR LF, 80 bytes. The loop ends with 2 to 81 bytes of room
        // left, so the last line gets up to 79 letters z and its CR LF, and the length comes out
        // exact.
        std::string line = "Line " + std::to_string(n) + " ";
        line.resize(78, static_cast<char>('a' + n % 26));
        document += line + "\r\n";
    }
    while (document.size() + 2 < largest) document += "z";
    document += "\r\n";
    ASSERT_EQ(document.size(), largest);

    // The output has room for a whole segment, so it is the length of the document that must be
    // refused.
    std::vector<uint8_t> out(SEGMENT_SIZE);
    const auto* bytes = reinterpret_cast<const uint8_t*>(document.data());
    // One byte above the limit gives 0, the sign that nothing was built. Together with the build
    // below this fixes the limit from both sides.
    EXPECT_EQ(build_dos_program(bytes, largest + 1, {}, out.data(), SEGMENT_SIZE), 0u);
    const std::vector<uint8_t> program = make_program(document);
    // The largest document leaves no byte of the image's room unused.
    EXPECT_EQ(program.size(), SEGMENT_IMAGE_SIZE);

    const Script script = {key(scan::END), key(scan::UP), key(scan::G), typed_line("700"),
                           key(scan::W), typed_line("BIG.TXT"), key(scan::ESC)};
    DosMachine dos(program, PROGRAM_PATH);
    dos.run(script);
    ASSERT_EQ(dos.failure, "");
    expect_same_screens(dos.screens, run_native(program, script).screens, script);
    EXPECT_EQ(bytes_text(dos.files["BIG.TXT"]), document);
    // This check matters most here, where the document ends closest to the work storage and the
    // stack.
    expect_image_kept(dos, program);
}

TEST(DosProgram, the_file_has_the_image_layout) {
    const std::string document = "Hello\r\n";
    const std::vector<uint8_t> program = make_program(document, {0x17, true, "HELLO.COM"});
    // The reference image is made by the shared builder, with one byte after the document for the
    // closing 1Ah.
    std::vector<uint8_t> image(image_offset::DOCUMENT + document.size() + 1);
    build_image(reinterpret_cast<const uint8_t*>(document.data()),
                static_cast<uint32_t>(document.size()), {0x17, true, "HELLO.COM"}, image.data(),
                static_cast<uint32_t>(image.size()));

    // The jump to 1DDh, and the settings and texts of every image.
    EXPECT_EQ(program[0], 0xE9);
    // The jump E9h takes a 16-bit distance, low byte first, counted from the instruction after it.
    // That one is at offset 3, so reaching 1DDh takes 1DDh - 3 = 1DAh.
    EXPECT_EQ(program[1] | program[2] << 8, image_offset::VIEWER_CODE - 3);
    for (uint16_t i = 0; i < image_offset::VIEWER_CODE; ++i) {
        // The two bytes that tell where the document starts are left out: the DOS code moves the
        // document to another offset than in the plain image. They are checked on their own below.
        if (i < image_offset::DOC_START_COMPLEMENT || i > image_offset::DOC_START_COMPLEMENT + 1) {
            EXPECT_EQ(program[i], image[i]) << "file offset " << i;
        }
    }
    // The code, then the document right behind it, then the 1Ah.
    const uint32_t start = dos_document_offset();
    // The document has no fixed place in this file: it moves when the size of the viewer's code
    // changes.
    EXPECT_EQ(start, image_offset::VIEWER_CODE + DOS_VIEWER_CODE_SIZE);
    for (uint16_t i = 0; i < DOS_VIEWER_CODE_SIZE; ++i)
        ASSERT_EQ(program[image_offset::VIEWER_CODE + i], DOS_VIEWER_CODE[i]);
    // The field holds DOC_START_BASE minus the document's position in memory, low byte first, so
    // subtracting it from the base again gives the position.
    const uint16_t complement = static_cast<uint16_t>(program[image_offset::DOC_START_COMPLEMENT] |
                                                      program[image_offset::DOC_START_COMPLEMENT + 1] << 8);
    // The subtraction is done in int and may be negative; the cast brings it back to 16 bits, as
    // the program's own arithmetic wraps.
    EXPECT_EQ(static_cast<uint16_t>(DOC_START_BASE - complement), memory_position(static_cast<uint16_t>(start)));
    // Taking the range up to the end of the file also proves that nothing follows the 1Ah.
    EXPECT_EQ(bytes_text({program.begin() + start, program.end()}), document + "\x1A");

    Segment segment{};
    // A copy, because load_image is given a pointer that is not const.
    std::vector<uint8_t> memory = program;
    Position end = 0;
    // The DOS file must also load as an ordinary image, so that the shared loader can find the
    // document behind the DOS code.
    EXPECT_EQ(load_image(memory.data(), static_cast<uint32_t>(memory.size()), segment, end),
              ImageError::none);
}

}  // namespace
}  // namespace selfdoc::testing
