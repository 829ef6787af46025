// Calling convention of every function that crosses a module boundary
// between the driver, its host and the host libraries.
#ifndef KIVAPI_H
#define KIVAPI_H

#define KIVAPI __stdcall

#endif
