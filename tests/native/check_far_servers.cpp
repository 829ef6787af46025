// The memory of far servers: which answers make a server far or near, and
// what the memory keeps once it is full.
#include <cstdio>
#include <string>

#include "../../stream/far_servers.h"

namespace {

int failures = 0;

// A failure is counted and the run goes on, but later steps in a block build on the same memory,
// so one wrong answer can bring others with it.
void Expect(bool ok, const char* what) {
    if (!ok) {
        std::printf("far_servers: %s\n", what);
        ++failures;
    }
}

const ServerName HOST = {L"docs.example", 80, false};

}  // namespace

int main() {
    {
        // Zeroed memory is the empty state: no server is remembered yet.
        FarServers servers = {};
        Expect(!IsFar(servers, HOST), "a server never asked is near");
        NoteAnswer(&servers, HOST, FAR_ANSWER_MS + 100, false);
        Expect(!IsFar(servers, HOST), "a slow answer on a new connection (its set-up, a handshake) says nothing");
        // Exactly FAR_ANSWER_MS already counts as far. One millisecond less, further down, is
        // quick, and there even a new connection counts.
        NoteAnswer(&servers, HOST, FAR_ANSWER_MS, true);
        Expect(IsFar(servers, HOST), "a slow answer on a kept connection makes it far");
        Expect(IsFar(servers, {L"DOCS.Example", 80, false}), "the host's ASCII letters in any case");
        Expect(!IsFar(servers, {L"docs.example", 8080, false}), "another port is another server");
        Expect(!IsFar(servers, {L"docs.example", 80, true}), "https is another server");
        NoteAnswer(&servers, HOST, FAR_ANSWER_MS - 1, false);
        Expect(!IsFar(servers, HOST), "any quick answer makes it near again");
    }
    {
        // Full: each new far server takes the oldest row in turn.
        FarServers servers = {};
        // One name more than there are rows, so that the last one has to push out the first.
        std::wstring names[SERVERS_REMEMBERED + 1];
        for (size_t n = 0; n <= SERVERS_REMEMBERED; ++n) {
            names[n] = L"far" + std::to_wstring(n) + L".example";
            // The 1000 ms must not be less than FAR_ANSWER_MS, or no row would be filled.
            NoteAnswer(&servers, {names[n].c_str(), 443, true}, 1000, true);
        }
        Expect(!IsFar(servers, {names[0].c_str(), 443, true}), "the oldest row went to the newest server");
        for (size_t n = 1; n <= SERVERS_REMEMBERED; ++n) {
            Expect(IsFar(servers, {names[n].c_str(), 443, true}), "every other far server is kept");
        }
        // If a quick answer from an unknown server took a row, it would be that of names[1], by
        // now the oldest.
        NoteAnswer(&servers, {L"near.example", 443, true}, 1, true);
        Expect(IsFar(servers, {names[1].c_str(), 443, true}), "a near server takes no row");
    }
    {
        FarServers servers = {};
        // The parentheses matter: in braces the two values would be a list of two characters.
        const std::wstring longName(SERVER_NAME_UNITS, L'a');
        NoteAnswer(&servers, {longName.c_str(), 80, false}, 1000, true);
        Expect(!IsFar(servers, {longName.c_str(), 80, false}), "a name past the room is not remembered");
        NoteAnswer(&servers, {L"", 80, false}, 1000, true);
        Expect(!IsFar(servers, {L"", 80, false}), "nor is an empty one");
    }
    std::printf("far_servers: %s\n", failures == 0 ? "ok" : "FAILED");
    return failures == 0 ? 0 : 1;
}
