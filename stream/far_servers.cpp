// The memory of far servers (far_servers.h).
#include "far_servers.h"

#include <cwchar>

namespace {

wchar_t Small(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Host names compare without regard to the case of ASCII letters.
bool SameHost(const wchar_t* a, const wchar_t* b) {
    for (; *a != L'\0' && Small(*a) == Small(*b); ++a, ++b) {
    }
    return *a == L'\0' && *b == L'\0';
}

// The server's row, from the memory as it is given (read only, or not).
template <typename Servers>
auto Find(Servers* servers, const ServerName& server) -> decltype(&servers->rows[0]) {
    for (auto& row : servers->rows) {
        if (row.host[0] != L'\0' && row.port == server.port && row.secure == server.secure &&
            SameHost(row.host, server.host)) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

bool IsFar(const FarServers& servers, const ServerName& server) {
    const FarServers::Row* row = Find(&servers, server);
    return row != nullptr && row->isFar;
}

void NoteAnswer(FarServers* servers, const ServerName& server, uint32_t milliseconds, bool kept) {
    const bool quick = milliseconds < FAR_ANSWER_MS;
    if (!quick && !kept) return;
    FarServers::Row* row = Find(servers, server);
    if (row == nullptr) {
        // Only a far server needs a row: one not remembered is near.
        const size_t units = wcslen(server.host);
        if (quick || units == 0 || units >= SERVER_NAME_UNITS) return;
        for (FarServers::Row& free : servers->rows) {
            if (free.host[0] == L'\0') {
                row = &free;
                break;
            }
        }
        if (row == nullptr) {
            row = &servers->rows[servers->next];
            servers->next = (servers->next + 1) % SERVERS_REMEMBERED;
        }
        wmemcpy(row->host, server.host, units + 1);
        row->port = server.port;
        row->secure = server.secure;
    }
    row->isFar = !quick;
}
