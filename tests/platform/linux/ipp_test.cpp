// The IPP messages of the printers: the requests as the print service reads
// them, and the strict reader of its replies, on whole, cut, malformed and
// oversized replies.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/linux/ipp.h"

namespace selfdoc::ipp {
namespace {

std::string attribute(char tag, const std::string& name, const std::string& value) {
    // Builds one attribute as IPP lays it out: the tag, the name's length in two bytes with the
    // high one first, the name, then the value's length and the value. "printer-name" is preceded
    // by 00 0C and "Office" by 00 06.
    std::string out(1, tag);
    out += static_cast<char>(name.size() >> 8);
    out += static_cast<char>(name.size() & 0xFF);
    out += name;
    out += static_cast<char>(value.size() >> 8);
    out += static_cast<char>(value.size() & 0xFF);
    return out + value;
}

// A reply's IPP message: the status, then the printer attributes.
std::string message(uint16_t status, const std::string& printer_attributes = "") {
    // Version 2.0, the status with its high byte first, request number 1, and the tag that opens
    // the operation attributes. A status of 0x0506 becomes the bytes 05 06.
    std::string out = {'\x02', '\x00', static_cast<char>(status >> 8), static_cast<char>(status),
                       '\0', '\0', '\0', '\x01', '\x01'};
    out += attribute('\x47', "attributes-charset", "utf-8");
    // The printer group is opened only when it has something in it, so the default message ends
    // right after its charset.
    if (!printer_attributes.empty()) out += '\x04' + printer_attributes;
    return out + '\x03';
}

std::string with_length(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

Read read(const std::string& bytes, bool ended, Reply& reply) {
    // `ended` tells the reader that the connection has closed, so no further bytes can complete
    // the reply.
    return read_reply(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), ended, reply);
}

const std::string OFFICE = message(0, attribute('\x42', "printer-name", "Office") +
                                          attribute('\x22', "printer-is-accepting-jobs", "\x01"));

TEST(IppReply, a_whole_reply_gives_its_status_and_the_printer_s_name) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The odd capitals are meant: header names and the coding's name count in any case.
    std::string chunks = "HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n";
    // OFFICE is 93 bytes, so it goes out as five chunks of size "10", which is 16 in hexadecimal,
    // and a last one of size "d", which is 13.
    for (size_t at = 0; at < OFFICE.size(); at += 16) {
        const std::string part = OFFICE.substr(at, 16);
        char size[8];
        std::snprintf(size, sizeof size, "%zx", part.size());
        chunks += std::string(size) + "\r\n" + part + "\r\n";
    }
    chunks += "0\r\n\r\n";
    const Case cases[] = {
        {"by its length", with_length(OFFICE)},
        {"in chunks", chunks},
        {"to the end of the connection", "HTTP/1.0 200 OK\r\n\r\n" + OFFICE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reply reply;
        // The third form has no length of its own and is whole only because the connection has
        // ended, so all three are read as ended.
        ASSERT_EQ(read(c.bytes, true, reply), Read::complete);
        EXPECT_EQ(reply.status, 0);
        EXPECT_STREQ(reply.printer_name, "Office");
        EXPECT_TRUE(reply.accepting);
        // Every cut of it is incomplete while the connection is open, and
        // malformed once it has ended there.
        for (size_t cut = 0; cut < c.bytes.size(); ++cut) {
            Reply part;
            const std::string head = c.bytes.substr(0, cut);
            ASSERT_EQ(read(head, false, part), Read::incomplete) << cut;
            ASSERT_EQ(read(head, true, part), Read::malformed) << cut;
        }
    }
}

TEST(IppReply, statuses_and_refusals_are_told_apart) {
    Reply reply;
    EXPECT_EQ(read(with_length(message(CLIENT_ERROR_NOT_FOUND)), false, reply), Read::complete);
    EXPECT_EQ(reply.status, CLIENT_ERROR_NOT_FOUND);
    // A status that reports an error still makes a complete reply, with its attributes read. The
    // false value is built as a counted string, since the literal "\0" would give an empty one.
    EXPECT_EQ(read(with_length(message(0x0506, attribute('\x22', "printer-is-accepting-jobs",
                                                         std::string(1, '\0')))),
                   false, reply),
              Read::complete);
    EXPECT_FALSE(reply.accepting);
    // A refusal by HTTP status is told apart without any IPP message in the body.
    EXPECT_EQ(read("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", false, reply),
              Read::refused);
}

TEST(IppReply, anything_outside_the_bounds_or_the_grammar_is_malformed) {
    // One byte more than the longest name allowed.
    const std::string too_long_name(MOST_NAME_BYTES + 1, 'a');
    // Each reply breaks one rule of HTTP or IPP. The chunk size 10000 is hexadecimal, so 65536
    // bytes. The head of x's never comes to its blank line. Cutting a message to 8 bytes drops the
    // tag that opens its group, so the 0x42 put there is a value tag outside any group.
    const std::string cases[] = {
        "HTTP/2 200 OK\r\n\r\n" + OFFICE,
        "HTTP/1.1 2000 OK\r\nContent-Length: 3\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 12x\r\n\r\n" + OFFICE,
        "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10000\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
        "HTTP/1.1 200 OK\r\n" + std::string(MOST_HEAD_BYTES, 'x'),
        with_length(std::string("\x09\x00\x00\x00\x00\x00\x00\x01\x03", 9)),  // no such version
        with_length(message(0).substr(0, 8) + '\x42'),                       // a value, no group
        with_length(message(0, attribute('\x42', "printer-name", "a/b"))),
        with_length(message(0, attribute('\x42', "printer-name", too_long_name))),
        with_length(message(0, attribute('\x42', "printer-name", "two words"))),
        with_length(message(0, attribute('\x44', "printer-name", "Office"))),
        with_length(message(0, attribute('\x21', "job-id", "12"))),
        with_length(message(0, attribute('\x22', "printer-is-accepting-jobs", "\x02"))),
        with_length(message(0, attribute('\x42', "", "Office"))),  // another value of none
        with_length(message(0).substr(0, message(0).size() - 1)),    // no end of the attributes
    };
    for (const std::string& bytes : cases) {
        Reply reply;
        // The replies are read as ended, so one that merely stops short counts as malformed here
        // and not as incomplete.
        EXPECT_EQ(read(bytes, true, reply), Read::malformed) << ::testing::PrintToString(bytes);
    }
}

// The bytes of `request` on the wire, with `document` after it.
std::string http(const Request& request, const std::string& path, const std::string& document = "") {
    char head[1024];
    // The head comes first on the wire, so it must be told the document's size before the document
    // is sent.
    return std::string(request.head(head, sizeof head, "localhost", path, document.size())) +
           std::string(request.message()) + document;
}

TEST(IppRequest, is_an_http_post_of_the_operation_and_its_attributes) {
    Request request(GET_PRINTER_ATTRIBUTES, 7);
    request.add(URI, "printer-uri", "ipp://localhost/printers/lpt1");
    const std::string whole = http(request, "/");
    // Version 1.1, operation 0x000B, request number 7 and the tag of the operation group. The
    // length 9 is given because the bytes contain zeros.
    const std::string body = std::string("\x01\x01\x00\x0B\x00\x00\x00\x07\x01", 9) +
                             attribute('\x47', "attributes-charset", "utf-8") +
                             attribute('\x48', "attributes-natural-language", "en") +
                             attribute('\x45', "printer-uri", "ipp://localhost/printers/lpt1") +
                             '\x03';
    EXPECT_EQ(whole, "POST / HTTP/1.0\r\nHost: localhost\r\nContent-Type: application/ipp\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
    // The longer path adds 13 characters to the head, and the content length stays at three digits
    // (117 bytes of message, 121 with the document). The old last byte, the end tag, has therefore
    // moved by exactly 13, and the document must follow it directly.
    EXPECT_EQ(http(request, "/printers/lpt1", "data").substr(whole.size() - 1 + 13),
              "\x03" "data");
}

// A value past the longest is cut there; the message stays whole.
TEST(IppRequest, a_value_too_long_is_cut_at_the_longest) {
    Request request(PRINT_JOB, 1);
    request.add(NAME, "job-name", std::string(MOST_VALUE_BYTES + 5, 'x'));
    const std::string message(request.message());
    // Counted back from the end: the end tag, the value, its two length bytes, the 8 letters of
    // "job-name", their two length bytes and the tag. The length written must be that of the cut
    // value, or a reader would run past it.
    EXPECT_EQ(message.substr(message.size() - 1 - MOST_VALUE_BYTES - 2 - 8 - 2 - 1),
              attribute('\x42', "job-name", std::string(MOST_VALUE_BYTES, 'x')) + '\x03');
}

}  // namespace
}  // namespace selfdoc::ipp
