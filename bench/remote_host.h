// What jbgremote's rows share: the driver used as a host uses a remote
// document, the same bytes fetched by a plain InternetReadFile loop, and a
// plain socket client that fetches an http document with nothing between
// it and the server but the connection.
#ifndef BENCH_REMOTE_HOST_H
#define BENCH_REMOTE_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "driver_host.h"

constexpr uint32_t kTransfer = 64 * 1024;  // the host's buffer for page data

enum class Use {
    DESCRIBE,    // open (which reads the header for the page tags), close
    READ_WHOLE,  // the same, with the page data read whole before the close
};

std::vector<uint8_t> ReadWholeFile(const std::wstring& path);

// A document of `size` bytes at `path`: the 20-byte header of `model`, then
// filler. Gives its bytes; empty when it cannot be written.
std::vector<uint8_t> WriteDocument(const std::wstring& path, const std::vector<uint8_t>& model, size_t size);

// Seconds from the performance counter.
double Now();
double Median(std::vector<double> values);

// The seconds a host spent in the parts of one use of a document.
struct UseTimes {
    double open = 0;   // instance, document and page open
    double read = 0;   // the page data, when read
    double close = 0;  // page close, document close, instance free
};

// Opens, reads the page data whole when asked, and closes; the bytes read
// (0 for a describe), or -1 when the open fails or the bytes differ from
// `expected` (not compared when null).
int64_t UseDocument(const DriverLibrary& driver, const std::wstring& url, Use use,
                    const std::vector<uint8_t>* expected, UseTimes* times = nullptr);

// The same job as the driver's whole read, by hand: a session, the
// resource opened with `flags`, InternetReadFile in pieces of `piece` bytes
// until the end, each piece compared with the document. Seconds, or -1.
double PlainLoop(const std::wstring& url, const std::vector<uint8_t>& expected, uint32_t flags,
                 uint32_t piece = kTransfer);

// An http root ("http://host:port/") as the host's address and port.
struct HttpServer {
    std::string host;
    uint16_t port = 0;
};
HttpServer ServerOf(const std::wstring& root);

// A plain socket client: connect, one GET of `path` (Connection: close),
// the answer read until the server closes or `limit` bytes of it (headers
// included) have come, then, after `lingerMs` in which the server may fill
// every buffer between them, the socket closed. Seconds, or -1 on a
// failure.
double SocketFetch(const HttpServer& server, const std::string& path, int64_t limit = INT64_MAX,
                   uint32_t lingerMs = 0);

#endif
