// The progress bar that check draws on standard error, on a console only:
// in a pipe or a file it would be noise in what a script reads.
#ifndef JBGHOST_PROGRESS_BAR_H
#define JBGHOST_PROGRESS_BAR_H

#include <cstddef>

// Runs of fewer documents finish before a bar would be worth reading.
constexpr size_t PROGRESS_MIN_DOCUMENTS = 20;

class ProgressBar {
public:
    // Active when standard error is a console and the run is long.
    explicit ProgressBar(size_t total);

    // Draws "check [#####---------] 12/40" over the previous bar.
    void Show(size_t done);

    // Removes the bar, so that a report line can take its place.
    void Clear();

    bool active() const { return active_; }

private:
    size_t total_;
    bool active_;
    bool shown_ = false;
};

#endif
