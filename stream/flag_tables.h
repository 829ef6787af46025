// What the local-file branch makes of the flags of StreamCreateW and
// StreamOpenW, as the Win32 values that CreateFileW takes. Kept apart from
// any system header so that the tables read as the rules they are.
#ifndef STREAM_FLAG_TABLES_H
#define STREAM_FLAG_TABLES_H

#include <cstdint>

// Win32 values, as the platform defines them.
constexpr uint32_t SYS_GENERIC_READ           = 0x80000000u;
constexpr uint32_t SYS_GENERIC_WRITE          = 0x40000000u;
constexpr uint32_t SYS_FILE_SHARE_READ        = 0x1;
constexpr uint32_t SYS_FILE_SHARE_WRITE       = 0x2;
constexpr uint32_t SYS_FILE_ATTRIBUTE_READONLY = 0x1;
constexpr uint32_t SYS_FILE_ATTRIBUTE_HIDDEN  = 0x2;
constexpr uint32_t SYS_FILE_ATTRIBUTE_SYSTEM  = 0x4;
constexpr uint32_t SYS_FILE_ATTRIBUTE_NORMAL  = 0x80;
constexpr uint32_t SYS_CREATE_NEW             = 1;
constexpr uint32_t SYS_CREATE_ALWAYS          = 2;

// Bits of the create flags.
constexpr int32_t CREATE_READ_ONLY  = 0x0001;  // read access only; the file gets the read-only attribute
constexpr int32_t CREATE_HIDDEN     = 0x0002;  // the file gets the hidden attribute
constexpr int32_t CREATE_SYSTEM     = 0x0004;  // the file gets the system attribute
constexpr int32_t CREATE_EXCLUSIVE  = 0x8000;  // fail when the file exists

// StreamCreateW: the access, the attributes and the disposition.
uint32_t CreateAccess(int32_t flags);
uint32_t CreateAttributes(int32_t flags);
uint32_t CreateDisposition(int32_t flags);

// StreamOpenW: the access asked (bits 0 and 1) and the share mode (bits 4 to 7).
uint32_t OpenAccess(int32_t flags);
uint32_t OpenShareMode(int32_t flags);

#endif
