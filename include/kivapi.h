// The calling convention of every function that crosses a module boundary
// between a host, the JBIG file driver ZORAZUZ.dll and the host libraries
// kivtiffn.dll, kivlocn.dll and kivramn.dll: the driver's entry points, the
// slots of a stream function table, the tag library's and the localisation
// library's operations, the provider's RIOGetIOFuncsW and the catalogue's
// description callback.
//
// It is __stdcall: the callee removes its arguments from the stack, and the
// libraries' exports carry undecorated names ("ZorAZUZNew", not
// "_ZorAZUZNew@4"). Every argument and result of these functions is 32 bits
// wide, so a function of n arguments takes 4 * n bytes (the "@N" of the
// import libraries). A function that a host hands to a library, such as a
// stream function of its own, must be declared KIVAPI too.
#ifndef KIVAPI_H
#define KIVAPI_H

#define KIVAPI __stdcall

#endif
