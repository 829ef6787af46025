#include "library_lock.h"

#include <windows.h>

namespace {

SRWLOCK lock = SRWLOCK_INIT;

}  // namespace

Guard::Guard() { AcquireSRWLockExclusive(&lock); }

Guard::~Guard() { ReleaseSRWLockExclusive(&lock); }
