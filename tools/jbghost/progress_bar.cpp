#include "progress_bar.h"

#include <string>

#include "console.h"

namespace {

constexpr size_t BAR_WIDTH = 30;

}  // namespace

ProgressBar::ProgressBar(size_t total)
    : total_(total), active_(total >= PROGRESS_MIN_DOCUMENTS && IsConsole(Channel::Err)) {}

void ProgressBar::Show(size_t done) {
    if (!active_) return;
    size_t filled = total_ ? done * BAR_WIDTH / total_ : BAR_WIDTH;
    std::string bar = "\rcheck [" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '-') + "] " +
                      std::to_string(done) + "/" + std::to_string(total_);
    Write(Channel::Err, bar);
    shown_ = true;
}

void ProgressBar::Clear() {
    if (!shown_) return;
    // Wide enough for the bar with the largest counts it can show.
    Write(Channel::Err, "\r" + std::string(BAR_WIDTH + 32, ' ') + "\r");
    shown_ = false;
}
