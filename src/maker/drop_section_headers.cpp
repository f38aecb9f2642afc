// drop_section_headers IN OUT: copies the executable IN to OUT without its
// section header table and what lies only behind it. A program is loaded
// through its program headers alone; the sections are for linkers and
// debuggers, which a made program's viewer does not meet. Files other than
// 64-bit little-endian ELF are copied as they are.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

uint64_t read_le(const std::string& bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

void write_le(std::string& bytes, size_t at, int size, uint64_t value) {
    for (int i = 0; i < size; ++i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xFF);
}

// The bytes a loader reads: up to the end of the furthest segment and of
// the program header table. 0 when the file is not an ELF file we know.
size_t loaded_size(const std::string& elf) {
    constexpr size_t HEADER_SIZE = 64;
    if (elf.size() < HEADER_SIZE || elf.compare(0, 4, "\x7f" "ELF") != 0 || elf[4] != 2 ||
        elf[5] != 1)
        return 0;
    const uint64_t table = read_le(elf, 0x20, 8);
    const uint64_t entry_size = read_le(elf, 0x36, 2), count = read_le(elf, 0x38, 2);
    uint64_t end = table + entry_size * count;
    if (entry_size < 56 || end > elf.size()) return 0;
    for (uint64_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(table + i * entry_size);
        const uint64_t segment_end = read_le(elf, at + 8, 8) + read_le(elf, at + 32, 8);
        if (segment_end > elf.size()) return 0;
        if (segment_end > end) end = segment_end;
    }
    return static_cast<size_t>(end);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: drop_section_headers IN OUT\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string elf((std::istreambuf_iterator<char>(in)), {});
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "drop_section_headers: cannot read %s\n", argv[1]);
        return 1;
    }
    const size_t size = loaded_size(elf);
    if (size != 0) {
        elf.resize(size);
        write_le(elf, 0x28, 8, 0);  // e_shoff
        write_le(elf, 0x3C, 2, 0);  // e_shnum
        write_le(elf, 0x3E, 2, 0);  // e_shstrndx
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(elf.data(), static_cast<std::streamsize>(elf.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "drop_section_headers: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
