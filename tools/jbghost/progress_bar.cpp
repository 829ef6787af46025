/*
 * Draws one bar line over itself on standard error and wipes it again; Show does nothing unless
 * the constructor found the bar active.
 */
#include "progress_bar.h"

#include "console.h"

namespace {

constexpr uint64_t BAR_WIDTH = 30;

}  // namespace

ProgressBar::ProgressBar(const char* label, uint64_t total, uint64_t minimum, uint64_t unit,
                         const char* unitName)
    : label_(label), total_(total), unit_(unit), unitName_(unitName),
      active_(total >= minimum && IsConsole(Channel::Err)) {}

void ProgressBar::Show(uint64_t done) {
    if (!active_) return;
    // Clamped to the total, since a larger count would wrap BAR_WIDTH - filled below zero; 12 of
    // 40 fills 12 * 30 / 40 = 9 cells.
    uint64_t filled = total_ ? (done > total_ ? total_ : done) * BAR_WIDTH / total_ : BAR_WIDTH;
    std::string bar = "\r" + label_ + " [" + std::string(filled, '#') + std::string(BAR_WIDTH - filled, '-') +
                      "] " + std::to_string(done / unit_) + "/" + std::to_string(total_ / unit_) + unitName_;
    Write(Channel::Err, bar);
    shown_ = true;
}

void ProgressBar::Clear() {
    if (!shown_) return;
    // Wide enough for the bar with the longest label and counts it can show.
    std::string blank(label_.size() + BAR_WIDTH + 48, ' ');
    blank.front() = '\r';
    // Leaves the cursor at the line's start for the next text.
    blank.back() = '\r';
    Write(Channel::Err, blank);
    shown_ = false;
}
