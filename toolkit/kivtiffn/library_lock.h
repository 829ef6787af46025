// The one lock of the tag library: every operation, the fault controls of
// the test build included, holds it for its whole run.
#ifndef TOOLKIT_KIVTIFFN_LIBRARY_LOCK_H
#define TOOLKIT_KIVTIFFN_LIBRARY_LOCK_H

class Guard {
public:
    Guard();
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
};

#endif
