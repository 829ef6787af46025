// The built-in stream functions: the slots of a new instance's table, and
// the narrow-name entries handed to hosts that work with ANSI names.
#ifndef STREAM_BUILTIN_STREAMS_H
#define STREAM_BUILTIN_STREAMS_H

#include <cstdint>

#include "../include/kivapi.h"

extern "C" {
int32_t KIVAPI StreamCreateW(const wchar_t* name, int32_t formatId, int32_t fileType,
                             const void* baseLocation, int32_t flags);
int32_t KIVAPI StreamOpenW(const wchar_t* name, int32_t formatId, int32_t fileType,
                           const wchar_t* baseLocation, int32_t flags);
int32_t KIVAPI StreamDeleteW(const wchar_t* name, int32_t param);
int32_t KIVAPI StreamClose(int32_t handle);
int32_t KIVAPI StreamWrite(int32_t handle, const void* buffer, int32_t count);
int32_t KIVAPI StreamRead(int32_t handle, void* buffer, int32_t count);
int32_t KIVAPI StreamSeek(int32_t handle, int32_t distance, int32_t method);

int32_t KIVAPI StreamCreate(const char* name, int32_t formatId, int32_t fileType,
                            const void* baseLocation, int32_t flags);
int32_t KIVAPI StreamOpen(const char* name, int32_t formatId, int32_t fileType,
                          const char* baseLocation, int32_t flags);
int32_t KIVAPI StreamDelete(const char* name, int32_t param);
}

#endif
