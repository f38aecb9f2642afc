// The print service's own protocol, IPP over HTTP, for the three operations
// the printers need: whether a queue is there (Get-Printer-Attributes), the
// service's default destination (CUPS-Get-Default), and a job with its
// document (Print-Job). Requests are built here and replies read here; the
// connection is the caller's.
//
// A reply is read strictly and within bounds: an HTTP/1.x head of at most
// `MOST_HEAD_BYTES`, a body of at most `MOST_REPLY_BYTES` (by its length, by
// chunks, or up to the end of the connection), and an IPP message whose
// every length stays inside it. Anything else is malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace selfdoc::ipp {

enum Operation : uint16_t {
    PRINT_JOB = 0x0002,
    GET_PRINTER_ATTRIBUTES = 0x000B,
    CUPS_GET_DEFAULT = 0x4001,
};

// Status codes of a reply (the classes: 0xxxh success, 04xxh the client's
// fault, 05xxh the service's).
enum Status : uint16_t {
    SUCCESSFUL_OK = 0x0000,
    LAST_SUCCESS = 0x00FF,
    CLIENT_ERROR_NOT_FOUND = 0x0406,
    SERVER_ERROR_SERVICE_UNAVAILABLE = 0x0502,
};

// The value tags of the attributes a request adds.
enum Tag : uint8_t {
    NAME = 0x42,  // a name without a language
    KEYWORD = 0x44,
    URI = 0x45,
    MIME_MEDIA_TYPE = 0x49,
};

constexpr size_t MOST_HEAD_BYTES = 8192;
constexpr size_t MOST_REPLY_BYTES = 65536;
// The longest name a reply may give for a destination.
constexpr size_t MOST_NAME_BYTES = 127;
// The longest value a request carries (a URI's limit); a longer one is cut.
constexpr size_t MOST_VALUE_BYTES = 1023;
// How many attributes a request may add, each named in at most 32 bytes.
constexpr size_t MOST_ADDED = 4;

// One IPP request in a buffer of its own: the operation attributes (the
// character set, the language, then those added), then the end of them.
// It goes over HTTP as `head`, then `message`, then the document.
class Request {
public:
    Request(Operation operation, uint32_t id);
    void add(Tag tag, const char* name, std::string_view value);
    std::string_view message() const;
    // The HTTP head of the request to `path` on the service named `host`,
    // with a document of `document_size` bytes after the message, written
    // into `out`: at most `room` - 1 bytes of it.
    std::string_view head(char* out, size_t room, std::string_view host, std::string_view path,
                          size_t document_size) const;

private:
    size_t size_ = 0;
    char bytes_[80 + MOST_ADDED * (37 + MOST_VALUE_BYTES)];
};

// What the printers take from a reply.
struct Reply {
    uint16_t status = 0;  // the IPP status code
    bool accepting = true;  // printer-is-accepting-jobs, where given
    // CUPS-Get-Default: the destination's name, or empty.
    char printer_name[MOST_NAME_BYTES + 1] = {};
};

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool same_ignoring_case(std::string_view a, std::string_view b);

// Whether `name` may name a destination: printable, no slash (it becomes
// part of a path), at most MOST_NAME_BYTES.
bool acceptable_name(std::string_view name);

enum class Read {
    complete,   // `reply` holds the reply
    incomplete, // the bytes so far begin a reply: read on
    refused,    // a whole HTTP reply that is not 200 OK
    malformed,  // not a reply, or one past the bounds
};

// Reads the bytes of an HTTP reply so far; `ended` says the connection
// ended after them (a reply without a length ends there).
Read read_reply(const uint8_t* bytes, size_t size, bool ended, Reply& reply);

}  // namespace selfdoc::ipp
