// The error mapping and the flag tables of the local-file branch.
#include <gtest/gtest.h>
#include <windows.h>

#include "../../hosting/result_codes.h"
#include "../../stream/error_table.h"
#include "../../stream/flag_tables.h"
#include "../../stream/map_last_error.h"

namespace {

// One row of the error table: a Windows error code and the result code it must turn into. Zero in
// expected is a marker rather than a result, so a row can't ask for a result code whose value is
// 0.
struct ErrorCase {
    const char* id;
    uint32_t systemError;
    int32_t expected;  // 0: the default the caller passes
};

// The rows above the inner comment have a code of their own; those below must fall through to the
// caller's. The last row is 0x80000005, access denied (5) with the top bit set. It expects the
// default, so the mapping has to compare the whole 32-bit value and not just its low part.
const ErrorCase kErrorCases[] = {
    {"invalid-function", ERROR_INVALID_FUNCTION, ERR_INVALID_PARAMETER},
    {"invalid-parameter", ERROR_INVALID_PARAMETER, ERR_INVALID_PARAMETER},
    {"file-not-found", ERROR_FILE_NOT_FOUND, ERR_FILE_NOT_FOUND},
    {"path-not-found", ERROR_PATH_NOT_FOUND, ERR_FILE_NOT_FOUND},
    {"no-more-files", ERROR_NO_MORE_FILES, ERR_FILE_NOT_FOUND},
    {"too-many-open-files", ERROR_TOO_MANY_OPEN_FILES, ERR_IO_FAILURE},
    {"not-enough-memory", ERROR_NOT_ENOUGH_MEMORY, ERR_IO_FAILURE},
    {"current-directory", ERROR_CURRENT_DIRECTORY, ERR_IO_FAILURE},
    {"not-dos-disk", ERROR_NOT_DOS_DISK, ERR_IO_FAILURE},
    {"broken-pipe", ERROR_BROKEN_PIPE, ERR_IO_FAILURE},
    {"filename-exced-range", ERROR_FILENAME_EXCED_RANGE, ERR_IO_FAILURE},
    {"more-data", ERROR_MORE_DATA, ERR_IO_FAILURE},
    {"access-denied", ERROR_ACCESS_DENIED, ERR_ACCESS_DENIED},
    {"invalid-access", ERROR_INVALID_ACCESS, ERR_ACCESS_DENIED},
    {"invalid-handle", ERROR_INVALID_HANDLE, ERR_INVALID_HANDLE},
    {"lock-violation", ERROR_LOCK_VIOLATION, ERR_LOCK_VIOLATION},
    {"sharing-buffer-exceeded", ERROR_SHARING_BUFFER_EXCEEDED, ERR_SHARING_BUFFER_EXCEEDED},
    // Not listed: the caller's own code.
    {"success", ERROR_SUCCESS, 0},
    {"file-exists", ERROR_FILE_EXISTS, 0},
    {"sharing-violation", ERROR_SHARING_VIOLATION, 0},
    {"disk-full", ERROR_DISK_FULL, 0},
    {"negative-seek", ERROR_NEGATIVE_SEEK, 0},
    {"invalid-name", ERROR_INVALID_NAME, 0},
    {"access-denied-high-bit", 0x80000000u | ERROR_ACCESS_DENIED, 0},
};

TEST(MapLastError, EachSystemErrorGivesItsCodeOrTheCallersDefault) {
    // Running the table with two defaults shows that an unlisted error follows the argument and
    // not one built-in code, while a listed error ignores the argument.
    for (int32_t fallback : {ERR_READ_FAILED, ERR_CREATE_FAILED}) {
        for (const ErrorCase& c : kErrorCases) {
            int32_t expected = c.expected != 0 ? c.expected : fallback;
            EXPECT_EQ(ResultOfSystemError(c.systemError, fallback), expected) << c.id;
            // The last error is set directly before the mapping reads it, because a system call
            // made in between could overwrite the thread's value.
            SetLastError(c.systemError);
            EXPECT_EQ(MapLastError(fallback), expected) << c.id << " (from the thread's last error)";
        }
    }
}

// One set of open flags with the access and share mode that must both come out of it.
struct OpenCase {
    const char* id;
    int32_t flags;
    uint32_t access;
    uint32_t shareMode;
};

constexpr uint32_t RW = GENERIC_READ | GENERIC_WRITE;
constexpr uint32_t BOTH = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Bits 0-1 choose the access: 0 reads, 1 writes, 2 and 3 do both. Bits 4-7 choose the sharing: 1
// shares nothing, 2 shares reading, 3 shares writing, and 0 or 4 to 15 share both. So 0x32 has low
// bits 2 and share value 3, giving RW with FILE_SHARE_WRITE. In 0xFFFF0F11 only the low byte 0x11
// counts: write access, no sharing.
const OpenCase kOpenCases[] = {
    {"flags-0", 0x00, GENERIC_READ, BOTH},
    {"flags-1", 0x01, GENERIC_WRITE, BOTH},
    {"flags-2", 0x02, RW, BOTH},
    {"flags-3", 0x03, RW, BOTH},
    {"bits-2-3-ignored", 0x0C, GENERIC_READ, BOTH},
    {"share-0x10", 0x10, GENERIC_READ, 0},
    {"share-0x20", 0x21, GENERIC_WRITE, FILE_SHARE_READ},
    {"share-0x30", 0x32, RW, FILE_SHARE_WRITE},
    {"share-0x40", 0x40, GENERIC_READ, BOTH},
    {"share-0x50", 0x50, GENERIC_READ, BOTH},
    {"share-0x60", 0x60, GENERIC_READ, BOTH},
    {"share-0x70", 0x70, GENERIC_READ, BOTH},
    {"share-0x80", 0x80, GENERIC_READ, BOTH},
    {"share-0x90", 0x90, GENERIC_READ, BOTH},
    {"share-0xA0", 0xA0, GENERIC_READ, BOTH},
    {"share-0xB0", 0xB0, GENERIC_READ, BOTH},
    {"share-0xC0", 0xC0, GENERIC_READ, BOTH},
    {"share-0xD0", 0xD0, GENERIC_READ, BOTH},
    {"share-0xE0", 0xE0, GENERIC_READ, BOTH},
    {"share-0xF0", 0xF3, RW, BOTH},
    {"driver-default-0x10002", 0x10002, RW, BOTH},
    {"high-bits-ignored", static_cast<int32_t>(0xFFFF0F11u), GENERIC_WRITE, 0},
};

TEST(FlagTables, OpenAccessAndShareModeComeFromTheirBitsAlone) {
    // Both functions get the same unmasked flags, so each must pick out its own bits and ignore
    // the other's.
    for (const OpenCase& c : kOpenCases) {
        EXPECT_EQ(OpenAccess(c.flags), c.access) << c.id;
        EXPECT_EQ(OpenShareMode(c.flags), c.shareMode) << c.id;
    }
}

// One set of create flags with the three CreateFileW arguments expected from it.
struct CreateCase {
    const char* id;
    int32_t flags;
    uint32_t access;
    uint32_t attributes;
    uint32_t disposition;
};

// Bit 0 acts twice: it adds the read-only attribute and narrows the access to GENERIC_READ. Bits 1
// and 2 add hidden and system, and 0x8000 switches to CREATE_NEW, which fails if the file exists.
// FILE_ATTRIBUTE_NORMAL (0x80) stays set beside the others, so flags 0x0007 give 0x80 + 1 + 2 + 4
// = 0x87. In 0x30012 only the 0x2 counts, hence hidden.
const CreateCase kCreateCases[] = {
    {"flags-0", 0x0000, RW, FILE_ATTRIBUTE_NORMAL, CREATE_ALWAYS},
    {"read-only", 0x0001, GENERIC_READ, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY, CREATE_ALWAYS},
    {"hidden", 0x0002, RW, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, CREATE_ALWAYS},
    {"system", 0x0004, RW, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_SYSTEM, CREATE_ALWAYS},
    {"all-attributes", 0x0007, GENERIC_READ, 0x87, CREATE_ALWAYS},
    {"exclusive", 0x8000, RW, FILE_ATTRIBUTE_NORMAL, CREATE_NEW},
    {"exclusive-read-only", 0x8001, GENERIC_READ, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY, CREATE_NEW},
    {"other-bits-ignored", 0x7FF8, RW, FILE_ATTRIBUTE_NORMAL, CREATE_ALWAYS},
    {"open-flags-ignored", 0x30012, RW, FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, CREATE_ALWAYS},
};

TEST(FlagTables, CreateAccessAttributesAndDispositionComeFromTheirBitsAlone) {
    for (const CreateCase& c : kCreateCases) {
        EXPECT_EQ(CreateAccess(c.flags), c.access) << c.id;
        EXPECT_EQ(CreateAttributes(c.flags), c.attributes) << c.id;
        EXPECT_EQ(CreateDisposition(c.flags), c.disposition) << c.id;
    }
}

}  // namespace
