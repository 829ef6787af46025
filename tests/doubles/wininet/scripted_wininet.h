// The scripted Internet library, a test-only wininet.dll, and the way a test
// drives it.
//
// What it does:
// - Resources live in memory, keyed by their exact URL. A resource is "on
//   the network" (ScriptServe) and/or "in the cache" (ScriptCache).
// - InternetOpenW makes a session; flag INTERNET_FLAG_OFFLINE (0x1000000)
//   makes it offline. InternetOpenUrlW in an offline session opens a cached
//   resource only; in an online session it opens a resource on the network,
//   and reading that resource until a read delivers 0 bytes puts it in the
//   cache, as the real library's download does.
// - InternetReadFile delivers at most the piece size (ScriptPiece; 0, the
//   default, means no limit), like a library that hands out what has
//   arrived. InternetSetFilePointer positions an http or https resource
//   (methods 0, 1, 2) and fails for ftp, which the real library cannot
//   position, and for a target before the start.
// - Every resource answers with a status (ScriptStatus; 200 unless set),
//   wherever it is served from, which HttpQueryInfoW with
//   HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER gives for an http or
//   https resource; for an ftp resource or a session it fails with
//   ERROR_INTERNET_INCORRECT_HANDLE_TYPE, for any other query with
//   ERROR_INVALID_PARAMETER. Serving and caching do not change a status.
// - A cached resource can be generated (ScriptCacheGenerated): of any size,
//   up to beyond 4 GiB, its byte at each offset given by
//   ScriptGeneratedByte, so that a large resource needs no memory.
// - InternetCombineUrlW: a name with a scheme of two or more letters, or an
//   empty base, gives the name; a name beginning "/" replaces the path of a
//   URL base; otherwise the name replaces what follows the base's last "/"
//   (URL) or is simply appended to it (a base without a scheme, such as a
//   folder). A result that does not fit the offered length fails with
//   ERROR_INSUFFICIENT_BUFFER.
// - Every call is logged as one line with its arguments and result, texts
//   quoted (a line break in one as \r or \n), null pointers as null,
//   handles by name: sessions s1, s2, ... and resources r1, r2, ... in the
//   order they were made since the last reset. A refused call logs
//   "refused" as its result.
// - ScriptRefuse makes a call fail: it returns FALSE, NULL or -1 with the
//   last error ERROR_INTERNET_INTERNAL_ERROR (12004), or the error that
//   ScriptRefuseWith gives, and does nothing else.
//
// What a read-through calls, which only wininet_caching exports, works as
// Wine's library does:
// - A cache entry is a file in cache\ beside the library, with the answer's
//   raw headers; GetUrlCacheEntryInfoW gives its record (ERROR_FILE_NOT_FOUND
//   when there is none), DeleteUrlCacheEntryW removes it and its file.
//   ScriptCacheEntry makes one whose record may claim another size than its
//   file holds; ScriptEntryFile names its file, so that a test can change it.
//   ScriptServeGenerated serves a generated body of any size, which the
//   library names a file for but never writes nor keeps.
// - InternetCrackUrlW splits scheme://user:password@host:port/path?extra;
//   InternetConnectW, HttpOpenRequestW and HttpSendRequestW make connections
//   c1, c2, ... and requests (named as resources) of the URL they put
//   together; the send fails with ERROR_INTERNET_CANNOT_CONNECT (12029) for
//   a URL that is not served. The answer is the served resource with its
//   status and the raw headers of ScriptHeaders (HttpQueryInfoW gives
//   Content-Length, Location and Content-Range from them, else
//   ERROR_HTTP_HEADER_NOT_FOUND), or a 304 without a body when the request
//   carries If-None-Match or If-Modified-Since matching the ETag or
//   Last-Modified of those headers. A request with "Range: bytes=a-" or
//   "bytes=a-b" whose status is 200 gets the part, as a server that serves
//   ranges does: 206 with its Content-Range and Content-Length (416 for a
//   range past the end), unless it has an If-Range that names neither the
//   ETag nor the Last-Modified of the headers (then the whole document), or
//   ScriptIgnoreRanges was called for the URL (ScriptIgnoreIfRange: the
//   part whatever the If-Range names, as a broken server gives it). HttpQueryInfoW gives ETag
//   and Last-Modified too. ScriptAnswerDelay makes every send of a URL
//   wait so long before it returns, as a far server's answer does. ScriptCut stops the body after a number
//   of bytes: the next read fails with the given error, or the body ends
//   there (error 0). No redirect is followed: a 3xx is an answer like any.
// - Unless the request has INTERNET_FLAG_NO_CACHE_WRITE, the library makes
//   a file of its own for the answer (a 304's included, where nothing is
//   ever written to it), which InternetQueryOptionW(DATAFILE_NAME) names;
//   each read appends what it delivers. A 2xx body read to its end, or to
//   where it stops, becomes the cache entry as if whole; so does one whose
//   request is closed early, the rest of it drained first. An ftp
//   download in an online session gets such a file too, which never
//   becomes an entry. ScriptCacheFiles counts the files in the cache
//   folder; ScriptDropEntryOnSend removes the entry's file when a request
//   of its URL is sent.
// - InternetSetOptionW logs the option and its number, and succeeds.
// - CreateUrlCacheEntryW makes an empty file in the cache folder and names
//   it; CommitUrlCacheEntryW makes a file, with what it holds then, the
//   URL's cache entry with the headers given (ERROR_FILE_NOT_FOUND for a
//   file that is not there), replacing the entry it had.
// - ftp: InternetConnectW with INTERNET_SERVICE_FTP makes an ftp connection,
//   on which FtpCommandW takes "TYPE I" (200) and then, not before it,
//   answers SIZE with "213 <size>"; MDTM it answers with
//   "213 20270101120000"; both for a served file ("550" for any other, "500"
//   for other commands), or with the reply ScriptFtpReply gives; a reply that is no
//   2xx fails the call with 12003. InternetGetLastResponseInfoW gives the
//   last reply, ended by CR LF. FtpOpenFileW opens a served file (ScriptCut
//   applies) as a resource that never becomes a cache entry, whose reads
//   the library writes, whatever the flags, to a file of its own that
//   InternetQueryOptionW(DATAFILE_NAME) names and that stays behind; while
//   it is open, the connection takes neither command nor open (12110).
//
// Builds: wininet_scripted (the seven functions of the stream layer's own
// sequence), wininet_caching (with the read-through's) and
// wininet_without_<Function> (one of the seven not exported), each named
// wininet.dll in bin/doubles/<target>/; wininet_refusing, whose
// initialisation fails, so that loading it fails; it counts the attempts
// in the environment variable SCRIPTED_WININET_LOAD_ATTEMPTS of the
// process.
#ifndef TESTS_DOUBLES_WININET_SCRIPTED_WININET_H
#define TESTS_DOUBLES_WININET_SCRIPTED_WININET_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The script exports (cdecl).
extern "C" {
typedef void (*ScriptResetFn)();  // forgets resources, cache, handles, log, refusals, piece size
typedef void (*ScriptServeFn)(const wchar_t* url, const void* data, uint32_t size);
typedef void (*ScriptCacheFn)(const wchar_t* url, const void* data, uint32_t size);
typedef void (*ScriptCacheGeneratedFn)(const wchar_t* url, uint64_t size);
typedef void (*ScriptStatusFn)(const wchar_t* url, uint32_t status);
typedef int32_t (*ScriptCachedSizeFn)(const wchar_t* url);  // size in the cache, or -1
typedef void (*ScriptEmptyCacheFn)();
// The nth call (1-based, counted since the reset) of the function fails; 0: every call.
typedef void (*ScriptRefuseFn)(const char* function, int32_t nth);
typedef void (*ScriptPieceFn)(uint32_t bytes);  // most bytes one InternetReadFile delivers
typedef int32_t (*ScriptOpenHandlesFn)();        // handles made and not yet closed
// The log, one line per call, each ended by '\n'. Copies at most size - 1
// characters and a NUL; returns the length of the whole log.
typedef int32_t (*ScriptLogFn)(char* buffer, int32_t size);
// wininet_caching: entries with files and headers, answers, cut bodies.
typedef void (*ScriptCacheEntryFn)(const wchar_t* url, const void* data, uint32_t size, const wchar_t* headers,
                                   int64_t entrySize);  // entrySize -1: the data's size
typedef void (*ScriptHeadersFn)(const wchar_t* url, const wchar_t* headers);
typedef void (*ScriptCutFn)(const wchar_t* url, int64_t after, uint32_t error);
typedef void (*ScriptDropEntryOnSendFn)(const wchar_t* url);
typedef void (*ScriptRefuseWithFn)(const char* function, int32_t nth, uint32_t error);
typedef int32_t (*ScriptEntryFileFn)(const wchar_t* url, wchar_t* buffer, int32_t units);
typedef int32_t (*ScriptCacheFilesFn)();
typedef void (*ScriptServeGeneratedFn)(const wchar_t* url, uint64_t size);  // as ScriptCacheGenerated, served
// The ftp server's reply (without its line end) to a command ("SIZE", "MDTM") about the served URL.
typedef void (*ScriptFtpReplyFn)(const wchar_t* url, const wchar_t* command, const wchar_t* reply);
typedef void (*ScriptIgnoreRangesFn)(const wchar_t* url);
typedef void (*ScriptIgnoreIfRangeFn)(const wchar_t* url);
typedef void (*ScriptAnswerDelayFn)(const wchar_t* url, uint32_t milliseconds);
}

constexpr wchar_t SCRIPTED_WININET_LOAD_ATTEMPTS[] = L"SCRIPTED_WININET_LOAD_ATTEMPTS";

// A generated resource's byte at an offset is the offset's low byte mixed
// with a key of its 256-byte block: it changes from one offset to the next,
// and the same low byte differs from one block to the next. A block at a
// time, the double makes gigabytes quickly.
inline uint8_t ScriptBlockKey(uint64_t block) {
    uint32_t x = static_cast<uint32_t>(block) ^ (static_cast<uint32_t>(block >> 32) * 0x9E3779B1u);
    x ^= x >> 15;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    return static_cast<uint8_t>(x);
}

inline uint8_t ScriptGeneratedByte(uint64_t offset) {
    return static_cast<uint8_t>(offset) ^ ScriptBlockKey(offset >> 8);
}

// One loaded copy of the double, held by the test for as long as it lives
// (or until Release), with its script bound.
class ScriptedWinInet {
public:
    explicit ScriptedWinInet(const std::wstring& path) : module_(LoadLibraryW(path.c_str())) {
        if (module_ == nullptr) return;
        reset_ = Bind<ScriptResetFn>("ScriptReset");
        serve_ = Bind<ScriptServeFn>("ScriptServe");
        cache_ = Bind<ScriptCacheFn>("ScriptCache");
        cacheGenerated_ = Bind<ScriptCacheGeneratedFn>("ScriptCacheGenerated");
        status_ = Bind<ScriptStatusFn>("ScriptStatus");
        cachedSize_ = Bind<ScriptCachedSizeFn>("ScriptCachedSize");
        emptyCache_ = Bind<ScriptEmptyCacheFn>("ScriptEmptyCache");
        refuse_ = Bind<ScriptRefuseFn>("ScriptRefuse");
        piece_ = Bind<ScriptPieceFn>("ScriptPiece");
        openHandles_ = Bind<ScriptOpenHandlesFn>("ScriptOpenHandles");
        log_ = Bind<ScriptLogFn>("ScriptLog");
        cacheEntry_ = Bind<ScriptCacheEntryFn>("ScriptCacheEntry");
        headers_ = Bind<ScriptHeadersFn>("ScriptHeaders");
        cut_ = Bind<ScriptCutFn>("ScriptCut");
        dropEntryOnSend_ = Bind<ScriptDropEntryOnSendFn>("ScriptDropEntryOnSend");
        refuseWith_ = Bind<ScriptRefuseWithFn>("ScriptRefuseWith");
        entryFile_ = Bind<ScriptEntryFileFn>("ScriptEntryFile");
        cacheFiles_ = Bind<ScriptCacheFilesFn>("ScriptCacheFiles");
        serveGenerated_ = Bind<ScriptServeGeneratedFn>("ScriptServeGenerated");
        ftpReply_ = Bind<ScriptFtpReplyFn>("ScriptFtpReply");
        ignoreRanges_ = Bind<ScriptIgnoreRangesFn>("ScriptIgnoreRanges");
        ignoreIfRange_ = Bind<ScriptIgnoreIfRangeFn>("ScriptIgnoreIfRange");
        answerDelay_ = Bind<ScriptAnswerDelayFn>("ScriptAnswerDelay");
    }
    ~ScriptedWinInet() { Release(); }
    ScriptedWinInet(const ScriptedWinInet&) = delete;
    ScriptedWinInet& operator=(const ScriptedWinInet&) = delete;

    // Whether the library loaded and every script export was found.
    bool Ready() const {
        return module_ != nullptr && reset_ && serve_ && cache_ && cacheGenerated_ && status_ && cachedSize_ &&
               emptyCache_ && refuse_ && piece_ && openHandles_ && log_;
    }
    HMODULE Module() const { return module_; }

    // Drops the test's own reference; the library stays while streams hold it.
    void Release() {
        if (module_ != nullptr) FreeLibrary(module_);
        module_ = nullptr;
    }

    void Reset() const { reset_(); }
    void Serve(const std::wstring& url, const std::vector<uint8_t>& data) const {
        serve_(url.c_str(), data.data(), static_cast<uint32_t>(data.size()));
    }
    void Cache(const std::wstring& url, const std::vector<uint8_t>& data) const {
        cache_(url.c_str(), data.data(), static_cast<uint32_t>(data.size()));
    }
    void CacheGenerated(const std::wstring& url, uint64_t size) const { cacheGenerated_(url.c_str(), size); }
    void Status(const std::wstring& url, uint32_t status) const { status_(url.c_str(), status); }
    int32_t CachedSize(const std::wstring& url) const { return cachedSize_(url.c_str()); }
    void EmptyCache() const { emptyCache_(); }
    void Refuse(const char* function, int32_t nth) const { refuse_(function, nth); }
    void Piece(uint32_t bytes) const { piece_(bytes); }
    void CacheEntry(const std::wstring& url, const std::vector<uint8_t>& data, const std::wstring& headers,
                    int64_t entrySize = -1) const {
        cacheEntry_(url.c_str(), data.data(), static_cast<uint32_t>(data.size()), headers.c_str(), entrySize);
    }
    void Headers(const std::wstring& url, const std::wstring& headers) const { headers_(url.c_str(), headers.c_str()); }
    void Cut(const std::wstring& url, int64_t after, uint32_t error) const { cut_(url.c_str(), after, error); }
    void DropEntryOnSend(const std::wstring& url) const { dropEntryOnSend_(url.c_str()); }
    void RefuseWith(const char* function, int32_t nth, uint32_t error) const { refuseWith_(function, nth, error); }
    std::wstring EntryFile(const std::wstring& url) const {
        std::wstring path(static_cast<size_t>(entryFile_(url.c_str(), nullptr, 0)) + 1, L'\0');
        entryFile_(url.c_str(), path.data(), static_cast<int32_t>(path.size()));
        path.pop_back();
        return path;
    }
    int32_t CacheFiles() const { return cacheFiles_(); }
    void ServeGenerated(const std::wstring& url, uint64_t size) const { serveGenerated_(url.c_str(), size); }
    void FtpReply(const std::wstring& url, const wchar_t* command, const wchar_t* reply) const {
        ftpReply_(url.c_str(), command, reply);
    }
    void IgnoreRanges(const std::wstring& url) const { ignoreRanges_(url.c_str()); }
    void IgnoreIfRange(const std::wstring& url) const { ignoreIfRange_(url.c_str()); }
    void AnswerDelay(const std::wstring& url, uint32_t milliseconds) const { answerDelay_(url.c_str(), milliseconds); }
    int32_t OpenHandles() const { return openHandles_(); }

    std::vector<std::string> Log() const {
        int32_t length = log_(nullptr, 0);
        std::string text(static_cast<size_t>(length) + 1, '\0');
        log_(text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }

private:
    template <typename Fn>
    Fn Bind(const char* name) const {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

    HMODULE module_;
    ScriptResetFn reset_ = nullptr;
    ScriptServeFn serve_ = nullptr;
    ScriptCacheFn cache_ = nullptr;
    ScriptCacheGeneratedFn cacheGenerated_ = nullptr;
    ScriptStatusFn status_ = nullptr;
    ScriptCachedSizeFn cachedSize_ = nullptr;
    ScriptEmptyCacheFn emptyCache_ = nullptr;
    ScriptRefuseFn refuse_ = nullptr;
    ScriptPieceFn piece_ = nullptr;
    ScriptOpenHandlesFn openHandles_ = nullptr;
    ScriptLogFn log_ = nullptr;
    ScriptCacheEntryFn cacheEntry_ = nullptr;
    ScriptHeadersFn headers_ = nullptr;
    ScriptCutFn cut_ = nullptr;
    ScriptDropEntryOnSendFn dropEntryOnSend_ = nullptr;
    ScriptRefuseWithFn refuseWith_ = nullptr;
    ScriptEntryFileFn entryFile_ = nullptr;
    ScriptCacheFilesFn cacheFiles_ = nullptr;
    ScriptServeGeneratedFn serveGenerated_ = nullptr;
    ScriptFtpReplyFn ftpReply_ = nullptr;
    ScriptIgnoreRangesFn ignoreRanges_ = nullptr;
    ScriptIgnoreIfRangeFn ignoreIfRange_ = nullptr;
    ScriptAnswerDelayFn answerDelay_ = nullptr;
};

#endif
