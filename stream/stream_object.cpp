// Stream objects behind the built-in handles.
#include "stream_object.h"

#include <cwchar>

StreamObject* NewStreamObject() {
    return static_cast<StreamObject*>(LocalAlloc(LPTR, sizeof(StreamObject)));
}

void ReleaseStream(StreamObject* object) {
    LocalFree(object);
}

bool KeepStreamName(StreamObject* object, const wchar_t* name) {
    size_t units = wcslen(name);
    // 1023 units still fit with their NUL; 1024 are refused.
    if (units >= static_cast<size_t>(STREAM_NAME_UNITS)) return false;
    wmemcpy(object->name, name, units + 1);
    return true;
}
