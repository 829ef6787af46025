// What the URL backend remembers, for the life of the process, of how far
// the servers it asked are: a server whose answer to a request on a kept
// connection began only after a long wait is far, and one that answered
// any request at once is near. The first request of a document from a far
// server asks for the whole document rather than its first block, since
// there a second request costs a round trip that the block's bytes are not
// worth (and what a describe leaves in flight crosses such a link anyway);
// a near server's documents are asked for their first block. Pure: the
// caller measures the waits and holds the memory under its lock.
#ifndef STREAM_FAR_SERVERS_H
#define STREAM_FAR_SERVERS_H

#include <cstddef>
#include <cstdint>

#include "../include/zorazuz.h"

// An answer that began this long after its request, or longer, is far:
// far past a round trip on a local network or a machine's own loopback (a
// few milliseconds, under Wine too), and short of one across a continent.
constexpr uint32_t FAR_ANSWER_MS = URL_FAR_ANSWER_MS;

constexpr size_t SERVERS_REMEMBERED = 16;
constexpr size_t SERVER_NAME_UNITS = 256;  // a host name longer than this is not remembered

// A server as a request names it.
struct ServerName {
    const wchar_t* host;
    uint32_t port;
    bool secure;
};

struct FarServers {
    struct Row {
        wchar_t host[SERVER_NAME_UNITS];  // empty: a free row
        uint32_t port;
        bool secure;
        bool isFar;
    };
    Row rows[SERVERS_REMEMBERED];
    size_t next;  // the row taken by the next server not remembered, once every row is used
};

// Whether the server is remembered as far.
bool IsFar(const FarServers& servers, const ServerName& server);

// Remembers how long the server took to begin an answer. An answer within
// FAR_ANSWER_MS makes it near; a later one makes it far only when its
// request went on a kept connection (`kept`), whose wait is the round trip
// and the server's own time alone, not a connection's set-up or a TLS
// handshake.
void NoteAnswer(FarServers* servers, const ServerName& server, uint32_t milliseconds, bool kept);

#endif
