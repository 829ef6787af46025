// zorazuz.h: the interface of ZORAZUZ.dll, the JBIG file-format driver of the
// host imaging toolkit.
//
// The driver reads and writes JBIG files (ITU-T T.82 bi-level image
// streams, "*.jbg") for a host program. It does not decode or encode JBIG:
// it checks the 20-byte header at the start of a file, describes the page
// with TIFF tags (width, length, resolution, bits per sample, compression
// 34661), and moves the file's raw bytes, header included, between the
// host's buffer and the file. The host's own codec does the rest. When the
// host writes a new file, the driver patches the page's width and length
// into its header when the page is closed.
//
// A host uses the driver in this order:
//
//   1. Load ZORAZUZ.dll (LoadLibraryW) and fill an entry table with
//      KivIFSetupEx (or KivIFSetup): an array of entry-point addresses in
//      the order of ZorAZUZEntryIndex, which ZorAZUZEntryTable spells out.
//      Every entry is also exported by name, and a host may instead link
//      the import library and call the entry points directly.
//   2. Make an instance with ZorAZUZNew. Its document tag set (the host
//      tag library kivtiffn.dll holds every tag set) carries the open
//      parameters: put the file name into TAG_FILE_NAME with
//      KivtTagPutTextW (UTF-16) or KivtTagPutText (ANSI code page), and, if
//      the defaults do not suit, open flags into TAG_OPEN_FLAGS.
//   3. ZorAZUZDocOpen opens the document, or creates it when it cannot be
//      opened and the open flags allow that.
//   4. ZorAZUZPageOpen opens the document's one page; ZorAZUZPageTags gives
//      its TIFF tags. Read the page's data with ZorAZUZPageRead until it
//      returns -1 with ERR_END_OF_DATA, or write a new document's data with
//      ZorAZUZPageWrite.
//   5. ZorAZUZPageClose, ZorAZUZDocClose, ZorAZUZFree.
//
// A name is a local path, an http://, https:// or ftp:// URL (read only;
// URL documents below), or a name that a stream provider library
// claims by its prefix: names beginning "mem:" are files held in memory by
// kivramn.dll (kivramn.h). A host may also install stream functions of its
// own (IOFuncs, ZorAZUZSetIOFns), and the driver then reaches the document
// only through them.
//
// Libraries the driver loads. The provider of "mem:" names, kivramn.dll, is
// loaded on the first such name: one that the process already holds (a host
// that links it, whose memory files the driver must see) is used as it is;
// otherwise the one beside ZORAZUZ.dll, its own imports taken from that
// folder and the system folder; failing that, the one in the program's
// folder or the system folder. Never one in the current folder or on PATH,
// where anyone may leave a library of that name. When none is found there,
// no "mem:" name is a provider's for the rest of the process: each is tried
// as a local file, and fails. The Internet library, wininet.dll, comes from
// the system folder only (URL documents, below).
//
// Handles. An instance (JBIGInstance*) and a page (JBIGPage*) are opaque
// handles: their records belong to the driver, and a host only passes them
// back. An instance is valid from ZorAZUZNew or ZorAZUZNew2 until
// ZorAZUZFree; a page from ZorAZUZPageOpen until ZorAZUZPageClose, or until
// ZorAZUZDocClose or ZorAZUZFree of its instance, which close every page
// still open. A handle is not valid after that, and a host passes only
// handles that the driver handed out and that are still valid, or null.
// Tag sets and tags (KivtSet, KivtTag) are handles of the tag library
// (kivtiffn.h).
//
// Null arguments. A null instance or page gives ERR_INVALID_HANDLE, except
// that ZorAZUZDocTags and ZorAZUZPageTags then give 0, no tag set. A null
// address where an entry point stores or reads bytes gives
// ERR_INVALID_PARAMETER: the handle's address of ZorAZUZNew, ZorAZUZNew2
// and ZorAZUZPageOpen, the buffer of ZorAZUZPageRead and ZorAZUZPageWrite
// (for a length above 0) and of ZorAZUZGetName, the table of
// ZorAZUZSetIOFns, ZorAZUZGetIOFns and ZorAZUZGetIOFnsW. Either way the
// code is returned and nothing changes: no record, no last error, none of
// the caller's memory. The results that each entry point below lists are
// those of the handles and addresses it needs. Where an argument is not
// read it may be null: ZorAZUZDocPageMove and ZorAZUZDocPageDelete give 0
// for any arguments, ZorAZUZPageGetData reads no page and hands a null
// buffer to the tag library, which answers, ZorAZUZDocPageCheck stores
// nothing through a null out, and the catalogue entry points hand their
// values to the tag library unread.
//
// Results. Every entry point returns a signed 32-bit result: 0 for success,
// a count where the entry point says so, and a negative value for a
// failure, which is one of the ERR_ codes below or a code passed on
// unchanged from the tag library (KIVT_ERR_, kivtiffn.h), from a stream
// provider (KIVR_ERR_, kivramn.h) or from the host's own stream functions.
// Most failures of a document or page operation are also kept in the
// instance's last error, which ZorAZUZError returns; each entry point says
// which. ZorAZUZPageRead and ZorAZUZPageWrite report most failures as -1
// with the code in the last error. An entry point that fails stores no
// handle: *instance and *out keep what they held. The driver shows one
// message of its own, the warning of an outdated tag library
// (ZorAZUZGetFormatCount), and writes no log.
//
// Threads. The driver starts no threads of its own. Any entry point may be
// called from any thread, and calls for different instances may run at the
// same time. An instance, its pages and its streams belong to one caller at
// a time: calls naming the same instance or one of its pages must not
// overlap, though an instance may move between threads between calls.
// Process-wide state is filled on first need and may be met by many threads
// at once: the tag library's version (read by the first catalogue call;
// threads arriving together may each read it, and all judge the same
// version), the looked-up KivtTagUnicodeGetCount and GetFormatNameProcExW,
// a named-stream provider such as the mem: library (loaded once by one
// thread while the others wait: the driver's only wait), and the mark that
// the Internet library cannot be loaded (threads arriving before it is set
// each try once). A library load sets only the calling thread's error mode
// and puts it back; the process's error mode is never changed. Stream
// functions, those installed with ZorAZUZSetIOFns and a provider's
// included, are called on the thread that called the entry point; a table
// shared by instances on several threads must itself be safe for that. A
// failing version gate shows its warning on the calling thread. Load and
// unload ZORAZUZ.dll with no call in progress.
//
// Limits. Positions and sizes in a document, and the counts of a stream
// function table, are signed 32-bit numbers: documents are below 2 GiB
// (IO_LARGEST_POSITION is the last offset). A position that does not fit
// is a failure, never its low bits: the built-in streams give
// ERR_SEEK_FAILED for a seek that would land beyond it (so a larger file's
// size is unknown and its page gives no data), and a local write that would
// end beyond it writes nothing and fails with ERR_WRITE_FAILED. A JBIG
// document holds one page.
//
// URL documents. The built-in streams read a URL through the system's
// Internet library (WinInet), loaded for each stream from the system folder
// only (never from the program's folder, the current folder or PATH) under
// the error mode SEM_NOOPENFILEERRORBOX, which is put back at once; a name
// that does not open as a URL holds nothing of the library when it goes on
// as a local file. Where the library can say what its cache holds, a
// document is read through: each byte over the network once per open, for
// the header, the size and every rewind, and no stream mixes two versions
// of a document. The first request of an http or https document asks for
// its first URL_FIRST_BLOCK bytes (Range), and a document no longer than
// that comes whole in that answer. A server that the process found far
// (both the first block and the rest of a document took URL_FAR_ANSWER_MS
// or more to begin answering) is asked for the whole document in the first
// request instead, since there one more request costs a round trip that a
// block's bytes are not worth, until one of its answers comes at once. The
// rest is asked for only when a read goes past the block: from where it
// ended, and only if the document is
// still the version of the block (If-Range with its strong ETag, else its
// Last-Modified). A server that gives the whole document instead (it
// changed, it ignores the condition, or the block had no validator to
// send) is read past the bytes that came, and its document is taken only
// if they are the same; else the read fails. So a host that only describes
// a larger document costs its first block, and its close leaves no more
// than the block's rest for the library to take in (Wine's library reads
// what has come of an answer before it closes it). A server that ignores
// ranges answers with the whole document, which is read as it comes. What
// was read is kept in a file of the stream's own; no http request lets the
// library keep its answer. A document that came whole, with a length and a
// validator, becomes the library's cache entry under its URL (without the
// user name and password written in it) when its stream closes, written
// by the stream (a 200 status line, Content-Length, ETag, Last-Modified). A document that its answer holds whole, with at most
// URL_FIRST_BLOCK bytes of it left unread when its stream closes, is read
// to its end first, so that it becomes the entry even when the host read a
// part; a server that stalls with that rest unsent holds the close for up
// to URL_WAIT_MS. A body that does not arrive whole never becomes an
// entry. A document the cache
// holds whole with a validator is asked again with a conditional request
// (for the first block too), and when unchanged is read from the cache
// entry, looked up again after the answer, without its body crossing the
// network; a changed one is read in its new version. A cache entry whose
// file does not hold the length its answer announced, or whose status line
// is not 200, is removed and never served. A body whose answer announced
// no length (chunked, or ended by the server's close) cannot be told from
// one cut short, so it is read once per open and never kept. ftp is asked
// in passive mode, with the URL's own user name and password (anonymous
// without them), and a path with a CR or LF in it is no URL that opens;
// the file's size and time are asked (SIZE, MDTM, in binary mode) before
// it is opened, so that learning the size reads none of it and closing
// early reads no more; a server that does not tell the size leaves it to
// be learnt by reading to the end. The stream keeps all of an ftp body
// itself. One read whole, where the server told both, becomes the URL's
// cache entry with that size and time; an open that hears the same size
// and time again is served from the entry without a transfer, once its
// file proves to hold that size (an entry that does not, or records
// another size or time, is removed, and the document read through). A
// body that did not arrive whole never becomes an entry, and the file that
// Wine's library writes of an ftp body and leaves behind is removed when
// the stream closes. With any other library the document is opened from
// the cache in an offline session, after being read once in full when the
// cache lacks it, and is positioned by the library or, when it cannot, by
// reading forward and opening it again to go back.
//
// Every wait on a server (connecting, sending, each receive) ends after
// URL_WAIT_MS; a stalled open then fails with ERR_OPEN_FAILED. A read that
// fails (a stall, a reset, a body that ends before its announced length)
// gives the bytes that came before it (ZorAZUZPageRead then reports
// ERR_SHORT_READ) or, when none came, -1; from then on every read past what
// arrived gives -1, never the end, while what arrived is still served after
// a rewind.
//
// An http or https answer is the document when its status is 2xx, except a
// 206 (a part), which is taken only as what was asked: to the first
// request, a Content-Range from byte 0 to at most the block's end of a
// document of a stated length, or the whole document; to the request for
// the rest, exactly the rest of the same length. Redirects (301, 302, 303, 307, 308) are followed by
// the stream itself, at most URL_MOST_REDIRECTS of them, and only to http
// or https; one from https to http is refused, so that nothing asked over
// TLS goes on in the clear. The user name and password of a URL go only to
// the scheme, host and port they were written for: a redirect to any other
// goes without them. Any other answer, one more redirect than that, or a
// refused redirect is never read as the document nor kept: the name is no
// URL that opened, so it is tried as a local file, and the open fails with
// ERR_OPEN_FAILED when none exists; the thread's last error (GetLastError)
// is then URL_STATUS_LAST_ERROR_BASE + the status. When the library itself
// fails the open (a server that cannot be reached, an https certificate
// that is not trusted, 12057, or names another host, 12038), the last error
// is the library's own code (ERROR_INTERNET_*, 12000 and up) and nothing is
// cached; certificate checks are never turned off.
//
// A seek of a URL stream that would land past IO_LARGEST_POSITION gives
// ERR_SEEK_FAILED and leaves the stream where it was (one that learnt so
// while reading to its end is back at its start); a seek that must open
// the document again to go back and cannot gives -1, and the stream then
// holds nothing: its reads, writes and seeks give ERR_INVALID_HANDLE until
// it is closed.
//
// Build. This header includes nothing of Windows and compiles as C (C99 or
// later) and C++. It needs kivtiffn.h and kivapi.h beside it. Link
// kivtiffn's import library to set and read tags; ZORAZUZ.dll itself can be
// loaded at run time (as a host toolkit does) or linked through its import
// library. Every function declared here uses the KIVAPI calling convention
// (kivapi.h): __stdcall, undecorated export names, 32-bit arguments.
#ifndef ZORAZUZ_H
#define ZORAZUZ_H

#include <stdint.h>

#include "kivapi.h"
#include "kivtiffn.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- Entry table ---------------------------------------------------------

// The interface revision that KivIFSetup and KivIFSetupEx report. A host
// that does not know it should not use the table.
#define ZORAZUZ_INTERFACE_REVISION 482

// The entry table, a row an entry in table order:
//
//     X(index, constant, name, member, arguments, ordinal)
//
// index: the entry's place in the table, named by constant (an enumerator
// of ZorAZUZEntryIndex); name: the entry point's export name; member: its
// member of ZorAZUZEntryTable; arguments: its number of 32-bit arguments;
// ordinal: its export ordinal. Entries 6 and 14 hold one routine (an instance and a
// page keep their tag set in the same place), and so do entries 19 and 25
// (a stream function table carries its own version). There is no export
// ordinal 1; KivIFSetup is ordinal 2 and KivIFSetupEx ordinal 29. Entries 0
// to 22 are the base table that KivIFSetup writes, entries 23 to 25 the
// extension of KivIFSetupEx. The list is a macro so that a host can make its
// own tables from it:
//
//     #define ROW(index, constant, name, member, arguments, ordinal) #name,
//     static const char* const names[ZORAZUZ_ENTRY_COUNT] = {ZORAZUZ_ENTRIES(ROW)};
//     #undef ROW
#define ZORAZUZ_ENTRIES(X)                                                               \
    X(0,  ZORAZUZ_ENTRY_NEW,               ZorAZUZNew,            New,            1,  4) \
    X(1,  ZORAZUZ_ENTRY_NEW2,              ZorAZUZNew2,           New2,           2,  5) \
    X(2,  ZORAZUZ_ENTRY_FREE,              ZorAZUZFree,           Free,           1,  6) \
    X(3,  ZORAZUZ_ENTRY_ERROR,             ZorAZUZError,          Error,          1,  7) \
    X(4,  ZORAZUZ_ENTRY_DOC_OPEN,          ZorAZUZDocOpen,        DocOpen,        1,  8) \
    X(5,  ZORAZUZ_ENTRY_DOC_CLOSE,         ZorAZUZDocClose,       DocClose,       1,  9) \
    X(6,  ZORAZUZ_ENTRY_DOC_TAGS,          ZorAZUZDocTags,        DocTags,        1, 10) \
    X(7,  ZORAZUZ_ENTRY_DOC_PAGE_COUNT,    ZorAZUZDocPageCount,   DocPageCount,   1, 11) \
    X(8,  ZORAZUZ_ENTRY_DOC_PAGE_CHECK,    ZorAZUZDocPageCheck,   DocPageCheck,   3, 12) \
    X(9,  ZORAZUZ_ENTRY_DOC_PAGE_MOVE,     ZorAZUZDocPageMove,    DocPageMove,    4, 13) \
    X(10, ZORAZUZ_ENTRY_DOC_PAGE_DELETE,   ZorAZUZDocPageDelete,  DocPageDelete,  3, 14) \
    X(11, ZORAZUZ_ENTRY_PAGE_OPEN,         ZorAZUZPageOpen,       PageOpen,       4, 15) \
    X(12, ZORAZUZ_ENTRY_PAGE_RESET,        ZorAZUZPageReset,      PageReset,      1, 16) \
    X(13, ZORAZUZ_ENTRY_PAGE_CLOSE,        ZorAZUZPageClose,      PageClose,      1, 17) \
    X(14, ZORAZUZ_ENTRY_PAGE_TAGS,         ZorAZUZPageTags,       PageTags,       1, 18) \
    X(15, ZORAZUZ_ENTRY_PAGE_READ,         ZorAZUZPageRead,       PageRead,       3, 19) \
    X(16, ZORAZUZ_ENTRY_PAGE_WRITE,        ZorAZUZPageWrite,      PageWrite,      3, 20) \
    X(17, ZORAZUZ_ENTRY_PAGE_GET_DATA,     ZorAZUZPageGetData,    PageGetData,    6, 21) \
    X(18, ZORAZUZ_ENTRY_GET_NAME,          ZorAZUZGetName,        GetName,        1,  3) \
    X(19, ZORAZUZ_ENTRY_SET_IO_FNS,        ZorAZUZSetIOFns,       SetIOFns,       2, 22) \
    X(20, ZORAZUZ_ENTRY_GET_IO_FNS,        ZorAZUZGetIOFns,       GetIOFns,       2, 23) \
    X(21, ZORAZUZ_ENTRY_GET_FORMAT_COUNT,  ZorAZUZGetFormatCount, GetFormatCount, 3, 24) \
    X(22, ZORAZUZ_ENTRY_GET_FORMAT_NAME,   ZorAZUZGetFormatName,  GetFormatName,  5, 25) \
    X(23, ZORAZUZ_ENTRY_GET_IO_FNS_W,      ZorAZUZGetIOFnsW,      GetIOFnsW,      2, 27) \
    X(24, ZORAZUZ_ENTRY_GET_FORMAT_NAME_W, ZorAZUZGetFormatNameW, GetFormatNameW, 5, 28) \
    X(25, ZORAZUZ_ENTRY_SET_IO_FNS_W,      ZorAZUZSetIOFnsW,      SetIOFnsW,      2, 26)

// Indices of the entry table.
#define ZORAZUZ_ENTRY_INDEX(index, constant, name, member, arguments, ordinal) constant = index,
typedef enum ZorAZUZEntryIndex {
    ZORAZUZ_ENTRIES(ZORAZUZ_ENTRY_INDEX)
    ZORAZUZ_ENTRY_COUNT,            // 26, entries 0 to 25: the extended table of KivIFSetupEx
    ZORAZUZ_BASE_ENTRY_COUNT = 23   // entries 0 to 22: what KivIFSetup writes; a table has at least this many
} ZorAZUZEntryIndex;
#undef ZORAZUZ_ENTRY_INDEX

// ---- Result codes --------------------------------------------------------
//
// Each row: the constant, its value, and a short English sentence saying
// what it means, which a host may show its user. Before each row: where the
// driver raises it. The list is a macro so that a host can make its own
// table of names or meanings from it:
//
//     #define ROW(name, value, meaning) { name, #name },
//     static const struct { int32_t code; const char* name; } names[] = {
//         ZORAZUZ_RESULT_CODES(ROW)
//     };
//     #undef ROW
#define ZORAZUZ_RESULT_CODES(X)                                                                      \
    /* ZorAZUZDocOpen, ZorAZUZPageOpen: the 20-byte header came short; ZorAZUZPageRead: the     */ \
    /* stream delivered fewer bytes than asked (returned, not kept in the last error).          */ \
    X(ERR_SHORT_READ, -4415, "a read delivered fewer bytes than asked for")                          \
    /* ZorAZUZPageGetData: the tag's information word has KIVT_INFO_HIDDEN set.                 */ \
    X(ERR_TAG_DATA_UNAVAILABLE, -4433, "the data of this tag is not handed out")                     \
    /* ZorAZUZDocOpen: TAG_OPEN_VETO is not 0, the file is shorter than its header or the       */ \
    /* header breaks a rule of T.82 as the driver reads it, or a new document is asked for      */ \
    /* under a format id other than JBIG_FORMAT_ID.                                             */ \
    X(ERR_UNSUPPORTED_DOCUMENT, -4453, "the document is not a JBIG file that the driver opens")      \
    /* No memory for an instance, a page, a stream or a copy of a name.                         */ \
    X(ERR_OUT_OF_MEMORY, -4500, "not enough memory")                                                 \
    /* The system reported an invalid function or parameter; ZorAZUZPageWrite: a negative       */ \
    /* length; an entry point given a null address where it stores or reads bytes.              */ \
    X(ERR_INVALID_PARAMETER, -4501, "invalid function or parameter")                                 \
    /* ZorAZUZDocOpen: one of the five document tags is not in the instance's tag set.          */ \
    X(ERR_TAG_MISSING, -4502, "a document tag needed to open the document is missing")               \
    /* Writing a local file failed, or the file cannot be reopened with write access.          */ \
    X(ERR_WRITE_FAILED, -4505, "writing failed, or write access was refused")                        \
    /* Closing a local file failed.                                                             */ \
    X(ERR_CLOSE_FAILED, -4507, "closing the file failed")                                            \
    /* A new local file cannot be created.                                                      */ \
    X(ERR_CREATE_FAILED, -4508, "the file cannot be created")                                        \
    /* A write stopped short, or the disk is full.                                              */ \
    X(ERR_DISK_FULL, -4509, "the disk is full, or a write stopped short")                            \
    /* The system reported an invalid handle; an entry point given a null instance or page.     */ \
    X(ERR_INVALID_HANDLE, -4510, "invalid handle")                                                   \
    /* The system denied access, or a write was asked of a document opened from a URL.          */ \
    X(ERR_ACCESS_DENIED, -4513, "access denied")                                                     \
    /* The system reported that the file or its path does not exist.                            */ \
    X(ERR_FILE_NOT_FOUND, -4514, "the file or path does not exist")                                  \
    /* An existing file or URL cannot be opened, or OPEN_NO_EXISTING forbids opening one.       */ \
    X(ERR_OPEN_FAILED, -4515, "the file cannot be opened")                                           \
    /* Positioning a stream failed or did not arrive where the page's transfer needs it, a      */ \
    /* rewound stream said it stands elsewhere than at the header, or the position does not     */ \
    /* fit the 32-bit interface.                                                                */ \
    X(ERR_SEEK_FAILED, -4517, "positioning the stream failed")                                       \
    /* A function the driver needs is missing: one the tag library should export by name       */ \
    /* (KivtTagUnicodeGetCount for UTF-16 names, GetFormatNameProcExW), or one that a stream    */ \
    /* provider's table leaves empty.                                                           */ \
    X(ERR_NOT_AVAILABLE, -4518, "a needed function is not available")                                \
    /* ZorAZUZPageRead: the page's position is at or beyond the end of the document.            */ \
    X(ERR_END_OF_DATA, -4522, "the end of the data is reached")                                      \
    /* The system reported a resource or device failure (too many open files, not enough        */ \
    /* memory, a name too long, and others).                                                    */ \
    X(ERR_IO_FAILURE, -4523, "the system reported a resource or device failure")                     \
    /* A local file cannot be deleted (the Delete function of the built-in table).              */ \
    X(ERR_DELETE_FAILED, -4524, "the file cannot be deleted")                                        \
    /* The system reported a lock violation.                                                    */ \
    X(ERR_LOCK_VIOLATION, -4542, "lock violation")                                                   \
    /* The system reported that its sharing buffer is exceeded.                                 */ \
    X(ERR_SHARING_BUFFER_EXCEEDED, -4543, "the system's sharing buffer is exceeded")                 \
    /* Reading a local file failed.                                                             */ \
    X(ERR_READ_FAILED, -4546, "reading the file failed")                                             \
    /* ZorAZUZGetFormatName, ZorAZUZGetFormatNameW: the loaded kivtiffn.dll is older than       */ \
    /* 51.180 or its version resource holds no version number; the warning has been shown.     */ \
    X(ERR_HOST_LIBRARY_TOO_OLD, -4594, "the host tag library is too old (51.180 or newer is needed)") \
    /* ZorAZUZPageOpen: a page index above 1.                                                   */ \
    X(ERR_NO_SUCH_PAGE, -4607, "no such page: a JBIG document has one page")

#define ZORAZUZ_RESULT_CODE_ENUMERATOR(name, value, meaning) name = (value),
typedef enum ZorAZUZResultCode {
    ZORAZUZ_RESULT_CODES(ZORAZUZ_RESULT_CODE_ENUMERATOR)
} ZorAZUZResultCode;
#undef ZORAZUZ_RESULT_CODE_ENUMERATOR

// ---- URL documents -------------------------------------------------------

#define URL_WAIT_MS 30000u  // the longest the built-in streams wait on a server at a time, in milliseconds
#define URL_STATUS_LAST_ERROR_BASE 0x20000000u  // plus an http status: the last error of a URL open the server refused (an application-defined system error, bit 29)
#define URL_STATUS_LAST_ERROR_SPAN 1000u        // statuses are below it: a last error from the base up to base + span - 1 is a status
#define URL_MOST_REDIRECTS 10u  // the most redirects an http or https open follows; one more fails the open
#define URL_FIRST_BLOCK 65536u  // the bytes from the start that the first request of an http or https document asks for
#define URL_FAR_ANSWER_MS 50u   // an answer that begins this late, in milliseconds, comes from a far server

// The schemes of the names that the built-in streams read as URLs: a name
// that begins with one of them, compared without regard to case, is a URL
// ("http:", not only "http://"). The list is a macro so that a host can make
// its own table from it:
//
//     #define ROW(scheme) scheme,
//     static const wchar_t* const schemes[] = {ZORAZUZ_URL_SCHEMES(ROW)};
//     #undef ROW
#define ZORAZUZ_URL_SCHEMES(X) X(L"http:") X(L"https:") X(L"ftp:")

// ---- Document tags -------------------------------------------------------
//
// The open parameters live in the instance's tag set. ZorAZUZNew makes all
// five of the first tags below with the field type and value shown; a set
// given to ZorAZUZNew2 must hold them too. ZorAZUZDocOpen reads them afresh
// on every call.
#define TAG_FILE_NAME     4104u  // KIVT_ASCII: the document's name, narrow text or UTF-16 (KivtTagPutTextW); no value in a new instance
#define TAG_FORMAT_ID     2311u  // KIVT_LONG: the format asked for; JBIG_FORMAT_ID in a new instance and after every successful open
#define TAG_FILE_TYPE     2323u  // KIVT_LONG: a four-character file-type code, handed to the stream functions unread; FILE_TYPE_KIVV
#define TAG_BASE_LOCATION 2324u  // KIVT_LONG: address of a UTF-16 URL or path against which a relative URL is resolved, or 0 (new instance)
#define TAG_OPEN_FLAGS    2314u  // KIVT_LONG: the open flags below; DEFAULT_OPEN_FLAGS in a new instance
#define TAG_OPEN_VETO     2329u  // the host's own, any integer type: when present and not 0, ZorAZUZDocOpen refuses (ERR_UNSUPPORTED_DOCUMENT)

#define JBIG_FORMAT_ID 0x120000u    // the driver's format id: a new document is only made under it
#define FILE_TYPE_KIVV 0x4B495656u  // "KIVV", the first letter in the most significant byte

// Open flags, the value of TAG_OPEN_FLAGS. Bits 16 and 17 are the driver's;
// every other bit passes to the stream function Open unchanged. The
// built-in functions read bits 0 and 1 (access) and, for local files, 4 to
// 7 (sharing); a provider receives them all.
#define OPEN_READ          0x00u     // access: reading only
#define OPEN_WRITE         0x01u     // access: writing only
#define OPEN_READ_WRITE    0x02u     // access: reading and writing (3 means the same)
#define OPEN_ACCESS_MASK   0x03u     // the access bits
#define OPEN_SHARE_ALL     0x00u     // others may read and write the file meanwhile (also 0x40 to 0xF0)
#define OPEN_SHARE_NONE    0x10u     // others may neither read nor write it
#define OPEN_SHARE_READ    0x20u     // others may read it
#define OPEN_SHARE_WRITE   0x30u     // others may write it
#define OPEN_SHARE_MASK    0xF0u     // the sharing bits (local files)
#define OPEN_CREATE        0x10000u  // when the document cannot be opened, create it anew (empty, read and write)
#define OPEN_NO_EXISTING   0x20000u  // never open an existing document: with OPEN_CREATE it is always made anew; alone the open fails (ERR_OPEN_FAILED)
#define DEFAULT_OPEN_FLAGS (OPEN_CREATE | OPEN_READ_WRITE)  // 0x10002, a new instance's flags

// ---- Page-open modes -----------------------------------------------------
//
// The low three bits of ZorAZUZPageOpen's mode choose what the page is; the
// other bits are the host's and are kept, not read.
#define PAGE_MODE_EXISTING  0u  // the page the document holds, described by its header
#define PAGE_MODE_NEW       1u  // a new page for writing: the header becomes the default one (1728 by 2200, 1 plane)
#define PAGE_MODE_APPEND    2u  // for this one-page format the same as PAGE_MODE_NEW
#define PAGE_MODE_KIND_MASK 7u  // the bits that choose; any kind other than 1 and 2 opens the existing page

// ---- Page tags -----------------------------------------------------------
//
// ZorAZUZPageOpen makes a tag set of its own for the page, with these nine
// TIFF tags in this order, their values taken from the document's header.
// BitsPerSample, SamplesPerPixel and Compression are LONG, not SHORT as in
// TIFF files. For a new document the host sets ImageWidth and ImageLength
// to its page's size before ZorAZUZPageClose, which writes them into the
// header. The resolution, which a JBIG header does not carry, is guessed
// from the width as 8.5 inches across: 637 pixels give 75 dpi, 850 100,
// 1020 120, 1275 150, 1700 200, 2040 240, 2550 300, 3400 400 and 5100 600
// (each within 32 pixels), anything else 200; at 200 dpi a length near 1100
// or 1400 lines gives a vertical 100 dpi.
//
// Handing the page to libtiff, whose JBIG codec decodes a TIFF (compression
// 34661) whose one strip is the whole stream (package README, "Handing a
// page to libtiff"): these tags are not enough. Add FillOrder 2, or libtiff
// reverses the stream's bits and finds invalid data; write the stream as
// one strip with RowsPerStrip equal to the length; add ResolutionUnit inch;
// write BitsPerSample, SamplesPerPixel and Compression as SHORT. When the
// header sets VLENGTH (options byte 0x20), ImageLength is the header's YD,
// which may be too large: the real length is in the stream's NEWLEN marker
// segment (0xFF 0x05, then 4 bytes big-endian), which `jbghost info` shows
// and `jbghost tiff` uses. libtiff decodes the first bit plane only: a page
// of BitsPerSample above 1 is for the host's own decoder.
//
//     TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JBIG);
//     TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
//     TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, length);
//     TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
//     while ((count = driver->PageRead(page, piece, sizeof piece)) > 0) {
//         if (TIFFWriteRawStrip(tif, 0, piece, count) < 0) break;  /* appends to strip 0 */
//     }
#define PAGE_TAG_PHOTOMETRIC       262u  // KIVT_SHORT: PHOTOMETRIC_MIN_IS_WHITE for 1 bit plane, else PHOTOMETRIC_MIN_IS_BLACK
#define PAGE_TAG_BITS_PER_SAMPLE   258u  // KIVT_LONG: the header's bit planes, 1 to 8
#define PAGE_TAG_X_RESOLUTION      282u  // KIVT_RATIONAL: dots per inch across, as n/1
#define PAGE_TAG_Y_RESOLUTION      283u  // KIVT_RATIONAL: dots per inch down, as n/1
#define PAGE_TAG_SAMPLES_PER_PIXEL 277u  // KIVT_LONG: 1
#define PAGE_TAG_IMAGE_WIDTH       256u  // KIVT_LONG: width in pixels (header XD)
#define PAGE_TAG_IMAGE_LENGTH      257u  // KIVT_LONG: length in pixels (header YD)
#define PAGE_TAG_ORIENTATION       274u  // KIVT_SHORT: ORIENTATION_TOP_LEFT
#define PAGE_TAG_COMPRESSION       259u  // KIVT_LONG: COMPRESSION_JBIG

#define PHOTOMETRIC_MIN_IS_WHITE  0u      // WhiteIsZero
#define PHOTOMETRIC_MIN_IS_BLACK  1u      // BlackIsZero
#define ORIENTATION_TOP_LEFT      1u      // row 0 at the top, column 0 at the left
#define COMPRESSION_JBIG          34661   // TIFF's number for JBIG, spelled as libtiff's tiff.h spells it: both headers go together
#define COMPRESSION_ENHANCED_JBIG 50011u  // the catalogue's second compression

// ---- Stream function table -----------------------------------------------
//
// Every file operation of an instance goes through its table of stream
// functions. A new instance holds the built-in table (version 4), whose
// functions serve providers' names, URLs and local files. A host may read
// it (ZorAZUZGetIOFnsW, ZorAZUZGetIOFns) and install a table of its own
// (ZorAZUZSetIOFns); provider libraries hand out one of the same layout.
//
// A name is the address of NUL-terminated text: UTF-16 in a table of
// version IO_VERSION_WIDE, narrow text in the system ANSI code page in a
// table of any other version. All arguments and results are 32 bits; all
// functions use KIVAPI.
//
// What the driver relies on: it keeps any result of Open or Create that is
// not negative as the document's stream handle; it counts any result of
// Write that is not negative as the whole count written; it compares the
// result of Read with the count it asked for; it takes the result of Seek
// as the new position; it ignores the result of Close; it never calls
// Delete. A host's table must fill Create, Open, Close, Write, Read and
// Seek: the driver does not look at a slot before it calls it.

// Makes a new stream. formatId and fileType come from the document tags
// (the driver passes JBIG_FORMAT_ID), baseLocation unchanged; the driver
// passes flags 0. The built-in function reads flags 0x1 (read-only access
// and attribute), 0x2 (hidden), 0x4 (system) and 0x8000 (fail when the file
// exists; otherwise it is replaced). Returns a stream handle above 0, or a
// negative code.
typedef int32_t (KIVAPI *StreamCreateFn)(const void* name, int32_t formatId, int32_t fileType,
                                         const void* baseLocation, int32_t flags);
// Deletes the named file; param is passed to a provider unread. 0 or a
// negative code.
typedef int32_t (KIVAPI *StreamDeleteFn)(const void* name, int32_t param);
// Opens an existing stream with the open flags of TAG_OPEN_FLAGS less bits
// 16 and 17. baseLocation is text in the table's form, or 0. Returns a
// stream handle above 0, or a negative code.
typedef int32_t (KIVAPI *StreamOpenFn)(const void* name, int32_t formatId, int32_t fileType,
                                       const void* baseLocation, int32_t flags);
// Closes the stream; its handle names nothing afterwards. 0 or a negative
// code. The built-in function returns 0 at once for a handle of 0.
typedef int32_t (KIVAPI *StreamCloseFn)(int32_t handle);
// Writes count bytes at the stream's position. 0 (not the count) when all
// were written, or a negative code.
typedef int32_t (KIVAPI *StreamWriteFn)(int32_t handle, const void* buffer, int32_t count);
// Reads up to count bytes. The number of bytes placed in the buffer, 0 to
// count, or a negative value. The built-in Read refuses a negative count
// with ERR_INVALID_PARAMETER for a URL or a local file, and passes it as
// given to a provider's stream, whose provider answers it.
typedef int32_t (KIVAPI *StreamReadFn)(int32_t handle, void* buffer, int32_t count);
// Positions the stream distance bytes from the place that method names
// (SEEK_FROM_). The new position from the start, or a negative value. On a
// local file the built-in function makes one SetFilePointer call. It asks
// the file's position first (one call more) only when an earlier failed
// call of the stream lost it and the seek is not from the start, and a
// landing beyond IO_LARGEST_POSITION adds the call that puts the file back;
// the built-in Write likewise asks the position before writing only after
// such a failure.
typedef int32_t (KIVAPI *StreamSeekFn)(int32_t handle, int32_t distance, int32_t method);

#define IO_LARGEST_POSITION 0x7FFFFFFF  // the last offset a stream can report; documents end at or before it
#define IO_VERSION_NARROW 3  // names in the system ANSI code page (and every version but 4)
#define IO_VERSION_WIDE   4  // names in UTF-16; the built-in table's version

#define SEEK_FROM_START   0  // distance counts from the start of the stream
#define SEEK_FROM_CURRENT 1  // from its position
#define SEEK_FROM_END     2  // from its end

// 52 bytes; a table is always copied whole.
typedef struct IOFuncs {
    uint16_t version;        // IO_VERSION_WIDE or IO_VERSION_NARROW: the form of names; the only field checked
    uint16_t unused;         // never read; 0 in the tables the driver fills
    StreamCreateFn Create;   // offset 4
    StreamDeleteFn Delete;   // offset 8
    StreamOpenFn Open;       // offset 12
    StreamCloseFn Close;     // offset 16
    StreamWriteFn Write;     // offset 20
    StreamReadFn Read;       // offset 24
    StreamSeekFn Seek;       // offset 28
    uint32_t reserved[5];    // offsets 32 to 51: copied with the table, never called; 0 in the tables the driver fills
} IOFuncs;

// ---- Records -------------------------------------------------------------

typedef struct JBIGInstance JBIGInstance;  // an instance: the driver's record, opaque to a host
typedef struct JBIGPage JBIGPage;          // a page: the driver's record, opaque to a host

// ---- Entry points --------------------------------------------------------
//
// Each entry point is a function type (the type of its entry in the table)
// and the declaration of the export of that type.

// Makes an instance with a tag set of its own holding the document tags
// above (TAG_FILE_NAME without a value) and the built-in stream functions,
// and stores its handle in *instance. Returns 0, the tag library's code, or
// ERR_OUT_OF_MEMORY; on failure nothing is stored and nothing is left
// behind.
typedef int32_t KIVAPI ZorAZUZNewEntry(JBIGInstance** instance);
ZorAZUZNewEntry ZorAZUZNew;

// Makes an instance that uses the host's tag set itself: not copied, not
// freed with the instance, and read by ZorAZUZDocOpen, which needs the five
// document tags in it. Returns 0 or ERR_OUT_OF_MEMORY; on failure nothing
// is stored.
typedef int32_t KIVAPI ZorAZUZNew2Entry(JBIGInstance** instance, KivtSet tags);
ZorAZUZNew2Entry ZorAZUZNew2;

// Closes the document and its pages as ZorAZUZDocClose does, frees the tag
// set that ZorAZUZNew made, and releases the instance. Returns 0. The
// instance and its pages are not valid afterwards.
typedef int32_t KIVAPI ZorAZUZFreeEntry(JBIGInstance* instance);
ZorAZUZFreeEntry ZorAZUZFree;

// The instance's last error: the code of the last failure that a document
// or page operation kept, 0 while none has. Nothing clears it.
typedef int32_t KIVAPI ZorAZUZErrorEntry(JBIGInstance* instance);
ZorAZUZErrorEntry ZorAZUZError;

// Opens the document named in the instance's tags:
//   1. When TAG_OPEN_VETO is present and not 0: ERR_UNSUPPORTED_DOCUMENT at
//      once, the last error left as it was.
//   2. The tags are read (ERR_TAG_MISSING, a tag library code, or
//      ERR_NOT_AVAILABLE for a UTF-16 name when kivtiffn.dll lacks
//      KivtTagUnicodeGetCount) and the document opened through the stream
//      function Open (OPEN_NO_EXISTING: ERR_OPEN_FAILED without trying).
//   3. When that fails and OPEN_CREATE is set, the document is created
//      through Create (under any format id but JBIG_FORMAT_ID:
//      ERR_UNSUPPORTED_DOCUMENT); it counts 0 pages until its page is
//      written. When OPEN_CREATE is clear the open's code is the result.
//   4. An existing document's 20-byte header is read from offset 0 and
//      checked: ERR_SHORT_READ, the stream's code, ERR_SEEK_FAILED (the
//      stream, rewound, says it stands elsewhere; one whose seek fails is
//      read where it stands), or ERR_UNSUPPORTED_DOCUMENT (a file shorter
//      than 20 bytes, or a header breaking a rule).
// On success TAG_FORMAT_ID is set to JBIG_FORMAT_ID and 0 returned. Every
// failure after step 1 is kept in the last error. A document that was
// opened and then refused keeps its stream until ZorAZUZDocClose: close the
// document after any result of ZorAZUZDocOpen before opening another one on
// the instance.
typedef int32_t KIVAPI ZorAZUZDocOpenEntry(JBIGInstance* instance);
ZorAZUZDocOpenEntry ZorAZUZDocOpen;

// Closes every page still open, the most recently opened first (a new
// document's pages write their width and length into its header), then the
// stream; a failure of the stream's Close is not reported. Returns 0, also
// without a document; a header that a page could not complete is reported
// in the last error only (ZorAZUZPageClose returns it). The pages are not
// valid afterwards.
typedef int32_t KIVAPI ZorAZUZDocCloseEntry(JBIGInstance* instance);
ZorAZUZDocCloseEntry ZorAZUZDocClose;

// The instance's document tag set: its own (ZorAZUZNew), freed with it, or
// the host's (ZorAZUZNew2). The same routine as ZorAZUZPageTags.
typedef KivtSet KIVAPI ZorAZUZDocTagsEntry(JBIGInstance* instance);
ZorAZUZDocTagsEntry ZorAZUZDocTags;

// The number of pages: 0 for a created document whose page has not yet
// been closed, 1 otherwise (also without a document).
typedef int32_t KIVAPI ZorAZUZDocPageCountEntry(JBIGInstance* instance);
ZorAZUZDocPageCountEntry ZorAZUZDocPageCount;

// Stores 1 in *out when out is not null and returns what
// ZorAZUZDocPageCount returns. unused is not read.
typedef int32_t KIVAPI ZorAZUZDocPageCheckEntry(JBIGInstance* instance, int32_t unused, int32_t* out);
ZorAZUZDocPageCheckEntry ZorAZUZDocPageCheck;

// A document of this format holds its one page in place: both do nothing
// and return 0, whatever the arguments.
typedef int32_t KIVAPI ZorAZUZDocPageMoveEntry(JBIGInstance* instance, int32_t from, int32_t to, int32_t flags);
ZorAZUZDocPageMoveEntry ZorAZUZDocPageMove;
typedef int32_t KIVAPI ZorAZUZDocPageDeleteEntry(JBIGInstance* instance, int32_t index, int32_t flags);
ZorAZUZDocPageDeleteEntry ZorAZUZDocPageDelete;

// Opens the document's page and stores its handle in *out. Every index up
// to 1 (0, 1 and negative ones) names the one page; above 1:
// ERR_NO_SUCH_PAGE, the last error left as it was. The mode (PAGE_MODE_)
// chooses the existing page or a new one, which replaces the instance's
// copy of the header with the default one (the file is not changed until
// the page is written). The page has a tag set of its own (the page tags
// above) and starts its data at offset 0. Returns 0, or ERR_OUT_OF_MEMORY,
// a tag library code, or, when a written page of a new document is opened
// again and its header re-read, the stream's code, ERR_SHORT_READ or
// ERR_SEEK_FAILED (as for ZorAZUZDocOpen); each kept in the last error,
// *out untouched. The page may be opened more than once: each handle has
// its own position and tag set, and all share the document's stream.
typedef int32_t KIVAPI ZorAZUZPageOpenEntry(JBIGInstance* instance, JBIGPage** out, int32_t index, uint32_t mode);
ZorAZUZPageOpenEntry ZorAZUZPageOpen;

// Starts the page's data over at offset 0. Returns 0.
typedef int32_t KIVAPI ZorAZUZPageResetEntry(JBIGPage* page);
ZorAZUZPageResetEntry ZorAZUZPageReset;

// Closes the page. For a document that ZorAZUZDocOpen created, first writes
// the page's ImageWidth and ImageLength into bytes 4 to 11 of its header, in
// one Write of the stream (a tag without a readable value leaves its field
// as the host wrote it, and the Write covers the other field alone). Frees
// the page's tag set. Returns 0, or, when that Write fails or the stream
// cannot be brought to offset 4, its code or ERR_SEEK_FAILED, also kept in
// the last error: the header may then hold neither or only part of the
// page's size, and the document is incomplete. The page is closed whatever
// the result and is not valid afterwards.
typedef int32_t KIVAPI ZorAZUZPageCloseEntry(JBIGPage* page);
ZorAZUZPageCloseEntry ZorAZUZPageClose;

// The page's own tag set, freed when the page closes.
typedef KivtSet KIVAPI ZorAZUZPageTagsEntry(JBIGPage* page);
ZorAZUZPageTagsEntry ZorAZUZPageTags;

// Reads the page's data, the document's bytes from its header on, from the
// page's position into buffer: at most length bytes, and no more than
// remain. Returns the number of bytes read, which the position moves on by
// (0 only for a length of 0). At the end: -1 with ERR_END_OF_DATA in the
// last error. -1 with ERR_SEEK_FAILED in the last error when the stream
// cannot be brought to the page's position. When the stream's Read fails
// its negative code is returned, and when it delivers fewer bytes than
// asked ERR_SHORT_READ; neither is kept in the last error, and the page's
// position does not move.
typedef int32_t KIVAPI ZorAZUZPageReadEntry(JBIGPage* page, void* buffer, uint32_t length);
ZorAZUZPageReadEntry ZorAZUZPageRead;

// Writes length bytes from buffer at the page's position, which moves on by
// length; the document grows as needed. Returns length, or -1 with the
// reason in the last error: ERR_INVALID_PARAMETER for a negative length,
// ERR_SEEK_FAILED, or the stream's Write code (a document opened from a
// URL: ERR_ACCESS_DENIED). A length of 0 writes nothing and returns 0. A
// host's Write that accepts bytes ending beyond IO_LARGEST_POSITION gives
// -1 with ERR_WRITE_FAILED, although its stream took them: no position of
// the document can follow them (the built-in streams refuse such a write
// before writing anything).
typedef int32_t KIVAPI ZorAZUZPageWriteEntry(JBIGPage* page, const void* buffer, int32_t length);
ZorAZUZPageWriteEntry ZorAZUZPageWrite;

// Copies a tag's data as KivtTagGetData(tag, index, type, count, buffer)
// does and returns its result, unless the tag's information word has
// KIVT_INFO_HIDDEN set: then ERR_TAG_DATA_UNAVAILABLE and nothing copied.
// page is not read; nothing is kept in the last error.
typedef int32_t KIVAPI ZorAZUZPageGetDataEntry(JBIGPage* page, KivtTag tag, uint32_t index, uint32_t type,
                                               uint32_t count, void* buffer);
ZorAZUZPageGetDataEntry ZorAZUZPageGetData;

// Copies the driver's display name, localised by kivlocn.dll, into buffer:
// a file-dialog filter list, "JBIG Files (*.JBG)", NUL, "*.jbg", NUL, NUL
// (26 bytes in English). The buffer's size is not passed: give it room for
// a translation, 256 bytes at least. Returns 0.
typedef int32_t KIVAPI ZorAZUZGetNameEntry(char* buffer);
ZorAZUZGetNameEntry ZorAZUZGetName;

// Installs a stream function table: copies its 52 bytes into the instance,
// unchecked, and returns 0. The instance's next stream operation, also on
// the document already open, goes through the copy with the handle that
// the old table returned. Names follow the table's version, whichever of
// the two names installed it.
typedef int32_t KIVAPI ZorAZUZSetIOFnsEntry(JBIGInstance* instance, const IOFuncs* table);
ZorAZUZSetIOFnsEntry ZorAZUZSetIOFns;
typedef ZorAZUZSetIOFnsEntry ZorAZUZSetIOFnsWEntry;
ZorAZUZSetIOFnsWEntry ZorAZUZSetIOFnsW;

// Fills the 52 bytes at table and returns 0. While the instance has the
// built-in table, ZorAZUZGetIOFns hands out its narrow-name form (version
// 3, whose Create, Delete and Open take ANSI names) and ZorAZUZGetIOFnsW
// the built-in table itself (version 4); once a host has installed a table
// both copy that table as it is.
typedef int32_t KIVAPI ZorAZUZGetIOFnsEntry(JBIGInstance* instance, IOFuncs* table);
ZorAZUZGetIOFnsEntry ZorAZUZGetIOFns;
typedef ZorAZUZGetIOFnsEntry ZorAZUZGetIOFnsWEntry;
ZorAZUZGetIOFnsWEntry ZorAZUZGetIOFnsW;

// The format catalogue: one format (JBIG_FORMAT_ID) with four sub-formats
// (Binary, 2, 3 and 4 bit Gray), each with the compressions JBIG and
// Enhanced JBIG. The three entry points first check, once per process, that
// the loaded kivtiffn.dll is version 51.180 or newer. When it is not, each
// call shows a warning box (MessageBoxA, in the user's language through
// kivlocn.dll) and is refused. Otherwise the host's values go unchanged to
// the tag library's operation of the same name (kivtiffn.h explains how a
// host enumerates), together with the driver's catalogue and description
// callback, and its result is returned.
//
// ZorAZUZGetFormatCount(what, subFormat, count) calls
// GetFormatCountProc(what, subFormat, count, ...). It stores 0 in *count
// (when count is not null) before anything else, and returns 0 when the
// library is refused.
typedef int32_t KIVAPI ZorAZUZGetFormatCountEntry(uint32_t what, uint32_t subFormat, uint16_t* count);
ZorAZUZGetFormatCountEntry ZorAZUZGetFormatCount;

// ZorAZUZGetFormatName(subFormat, compression, name, nameSize, description)
// calls GetFormatNameProc with them; name and description are the
// addresses of a char buffer and of a KivtFormatDescription (or 0), as
// 32-bit values. Returns ERR_HOST_LIBRARY_TOO_OLD when the library is
// refused. ZorAZUZGetFormatNameW calls GetFormatNameProcExW (name is then
// a wchar_t buffer), and returns ERR_NOT_AVAILABLE when the library does
// not export it.
typedef int32_t KIVAPI ZorAZUZGetFormatNameEntry(uint32_t subFormat, uint32_t compression, uint32_t name,
                                                 uint32_t nameSize, uint32_t description);
ZorAZUZGetFormatNameEntry ZorAZUZGetFormatName;
typedef ZorAZUZGetFormatNameEntry ZorAZUZGetFormatNameWEntry;
ZorAZUZGetFormatNameWEntry ZorAZUZGetFormatNameW;

// Fills entries 0 to 22 of the host's table (ZORAZUZ_BASE_ENTRY_COUNT
// entries at least) and stores ZORAZUZ_INTERFACE_REVISION in *revision.
// Returns 0, or ERR_INVALID_PARAMETER with nothing stored when revision or
// table is null. It keeps nothing and may be called any number of times.
typedef int32_t KIVAPI KivIFSetupEntry(int32_t* revision, void** table);
KivIFSetupEntry KivIFSetup;

// KivIFSetup, then the extended entries 23 to 25 as far as entryCount, the
// number of entries that the host's table holds, leaves room; nothing from
// entry 26 on. Returns 0, or KivIFSetup's ERR_INVALID_PARAMETER.
typedef int32_t KIVAPI KivIFSetupExEntry(int32_t* revision, void** table, int32_t entryCount);
KivIFSetupExEntry KivIFSetupEx;

// The entry table in the order that setup fills it, entry by entry a
// 32-bit address: for each row of ZORAZUZ_ENTRIES the member named in it,
// of type ZorAZUZ<member>Entry* (New is a ZorAZUZNewEntry*, entry 0). A
// host may copy the filled array of ZORAZUZ_ENTRY_COUNT addresses into it.
#define ZORAZUZ_ENTRY_MEMBER(index, constant, name, member, arguments, ordinal) ZorAZUZ##member##Entry* member;
typedef struct ZorAZUZEntryTable {
    ZORAZUZ_ENTRIES(ZORAZUZ_ENTRY_MEMBER)
} ZorAZUZEntryTable;
#undef ZORAZUZ_ENTRY_MEMBER

#ifdef __cplusplus
}
#endif

#endif
