// The DOS buffered line entry over a VideoBuffer, fed one character at a
// time: characters are echoed at the cursor in the attribute already in
// those cells, Backspace (08h) takes the last one back, Esc (1Bh) takes all
// back and ends an entry that holds none as Enter does, Enter (0Dh) ends. A character beyond the entry's room, or past the
// end of the row, is refused; other control characters do nothing.
#pragma once

#include <stdint.h>

#include "pc/pc_services.h"
#include "platform/video/video_buffer.h"

namespace selfdoc {

class LineEditor {
public:
    enum class Result {
        typed,     // a character was added or taken back
        refused,   // the character did not fit: ring the bell
        ignored,   // a character that does nothing here
        finished,  // Enter: `entry` holds the count, the characters and a CR
    };

    // Starts an entry at the screen's cursor.
    LineEditor(LineInput& entry, VideoBuffer& screen);

    Result key(uint8_t character);

private:
    void erase_last();

    LineInput& entry_;
    VideoBuffer& screen_;
    uint8_t room_;  // characters the entry takes before its CR
    uint8_t count_ = 0;
};

}  // namespace selfdoc
