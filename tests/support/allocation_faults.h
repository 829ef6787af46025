// The C++ allocations of a test program, failed one at a time. Linking this
// replaces the program's global operator new and operator new[] (the driver
// code linked into it included; the host libraries' DLLs keep their own).
// Armed, it counts every allocation and makes the n-th one since arming
// throw std::bad_alloc, as a heap that is full does; the others, and every
// allocation while disarmed, are served by malloc. Arm only around the calls
// under test: anything the test itself allocates in between is counted too.
#ifndef TESTS_SUPPORT_ALLOCATION_FAULTS_H
#define TESTS_SUPPORT_ALLOCATION_FAULTS_H

namespace allocfault {

// Counts from 0 and fails the `nth` allocation from now (1 the first; 0 fails
// none) until Disarm.
void Arm(int nth);
void Disarm();

// Allocations asked for since the last Arm, the failed one included.
int Allocations();
// Whether the allocation meant to fail was asked for since the last Arm.
bool Failed();

// Runs `body` once per allocation it makes, failing that one, and then once
// with none failing; `check(nth)` follows each run, disarmed, with nth 0 for
// the run that failed nothing. Returns how many allocations were failed.
template <typename Body, typename Check>
int FailEachInTurn(Body body, Check check) {
    for (int nth = 1;; ++nth) {
        Arm(nth);
        body();
        bool failed = Failed();
        Disarm();
        check(failed ? nth : 0);
        if (!failed) return nth - 1;
    }
}

}  // namespace allocfault

#endif
