// Files for a web page opened with `selfdoc view`: as PosixFiles, but the
// page holds the image's settings as hexadecimal digits (see html_page.h),
// so a byte written to the program's image goes into the page as its two
// digits, with every check and care of PosixFiles.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/document_image.h"
#include "platform/linux/posix_files.h"

namespace selfdoc {

class WebPageFiles final : public FileServices {
public:
    // The page is `path`; the digits of the image's first byte start
    // `digits_offset` bytes into it, and `as_loaded` holds the page's bytes
    // from there to its end as they were read.
    WebPageFiles(std::string path, uint64_t digits_offset, std::vector<uint8_t> as_loaded);

    FileResult create_file(const char* name) override;
    FileResult open_program_file() override;
    PcError seek_file(FileHandle handle, uint32_t offset) override;
    PcError write_file(FileHandle handle, const uint8_t* data, uint16_t count) override;
    PcError close_file(FileHandle handle) override;

private:
    PosixFiles files_;
    bool program_open_ = false;
    FileHandle program_ = 0;
};

// Shows the image loaded in `segment` (ending at `image_end`), read from the
// web page `path`, as run_linux_viewer does a program file's; S stores the
// colour in the page.
int run_web_page_viewer(const std::string& path, uint64_t digits_offset,
                        std::vector<uint8_t> as_loaded, Segment& segment, uint16_t image_end);

}  // namespace selfdoc
