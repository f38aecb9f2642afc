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
#include <string>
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

constexpr size_t MOST_HEAD_BYTES = 8192;
constexpr size_t MOST_REPLY_BYTES = 65536;
// The longest name a reply may give for a destination.
constexpr size_t MOST_NAME_BYTES = 127;

// An HTTP request carrying one IPP request: the operation attributes first
// (the character set, the language, then those added), then `document`.
class Request {
public:
    Request(Operation operation, uint32_t id);
    void add_uri(const char* name, const std::string& value);
    void add_name(const char* name, const std::string& value);
    void add_keyword(const char* name, const char* value);
    void add_mime_type(const char* name, const char* value);
    // The whole HTTP request to `path` on the service named `host`.
    std::string http(const std::string& host, const std::string& path,
                     const std::string& document = std::string()) const;

private:
    void add(uint8_t tag, const char* name, const std::string& value);
    std::string message_;
};

// What the printers take from a reply.
struct Reply {
    uint16_t status = 0;          // the IPP status code
    std::string printer_name;     // CUPS-Get-Default: the destination's name
    bool accepting = true;        // printer-is-accepting-jobs, where given
};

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
