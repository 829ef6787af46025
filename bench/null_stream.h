// A stream table that moves no bytes, so that the driver's own time per call
// shows apart from the system's: it serves one document whose header is
// real and whose other bytes are never touched, and it takes every write
// whole without keeping it.
#ifndef BENCH_NULL_STREAM_H
#define BENCH_NULL_STREAM_H

#include <cstdint>

#include "../include/zorazuz.h"

namespace nullio {

// The table to install; its slots serve the one document below.
IOFuncs Table();

// From now on Open serves a document of `size` bytes beginning with the 20
// bytes at `header`. With `exists` false Open fails, so that a driver
// creates the document, which then starts empty.
void Serve(const uint8_t* header, uint32_t size, bool exists);

}  // namespace nullio

#endif
