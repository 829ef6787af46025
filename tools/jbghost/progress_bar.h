// The progress bar of a long job (check's documents, tiff's bytes), drawn
// on standard error on a console only: in a pipe or a file it would be
// noise in what a script reads.
#ifndef JBGHOST_PROGRESS_BAR_H
#define JBGHOST_PROGRESS_BAR_H

#include <cstdint>
#include <string>

// Runs of fewer documents finish before a bar would be worth reading.
constexpr uint64_t PROGRESS_MIN_DOCUMENTS = 20;

// Documents smaller than this are written before a bar would be worth reading.
constexpr uint64_t PROGRESS_MIN_BYTES = 16 << 20;
constexpr uint64_t PROGRESS_MEBIBYTE = 1 << 20;

class ProgressBar {
public:
    // Active when standard error is a console and `total` reaches
    // `minimum`. The counts are shown in units of `unit`, followed by
    // `unitName` (" MiB"), or as they are.
    ProgressBar(const char* label, uint64_t total, uint64_t minimum, uint64_t unit = 1,
                const char* unitName = "");

    // Draws "check [#####---------] 12/40" over the previous bar.
    void Show(uint64_t done);

    // Removes the bar, so that a report line can take its place.
    void Clear();

    bool active() const { return active_; }

private:
    std::string label_;
    uint64_t total_;
    uint64_t unit_;
    std::string unitName_;
    bool active_;
    bool shown_ = false;
};

#endif
