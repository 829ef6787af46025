// Where a provider library comes from: never from the current folder or
// PATH, where anyone may leave a library of that name.
#ifndef STREAM_PROVIDER_LOAD_H
#define STREAM_PROVIDER_LOAD_H

#include <windows.h>

// The library under its bare name ("kivramn"), with a reference of its own
// that FreeLibrary releases, or null. A library of
// that name that the process already holds is taken as it is. Otherwise the
// one in the folder of the module that holds this code (ZORAZUZ.dll) is
// loaded, its own imports resolved from that folder and the system folder;
// failing that, the one in the program's folder or the system folder.
HMODULE LoadProviderLibrary(const wchar_t* libraryName);

#endif
