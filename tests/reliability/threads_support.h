// Shared by the thread tests: the driver loaded as a host loads it, a line
// at which the threads start together, and what each thread found wrong.
#ifndef TESTS_RELIABILITY_THREADS_SUPPORT_H
#define TESTS_RELIABILITY_THREADS_SUPPORT_H

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../driver/entry_points.h"
#include "../../hosting/driver_library.h"

namespace threads {

constexpr int THREADS = 16;

// The threads wait at the line until the last one arrives and then leave
// together. They spin rather than sleep, so that they leave within a few
// microseconds of one another; after a while they give up their core, for
// a thread still on its way may need it. The line can be used again.
class StartLine {
public:
    explicit StartLine(int threads) : threads_(threads) {}

    void Wait() {
        const int round = round_.load();
        if (arrived_.fetch_add(1) + 1 == threads_) {
            arrived_.store(0);
            round_.fetch_add(1);
            return;
        }
        for (int spins = 0; round_.load() == round; ++spins) {
            if (spins < SPINS_BEFORE_YIELD) {
                YieldProcessor();
            } else {
                SwitchToThread();
            }
        }
    }

private:
    static constexpr int SPINS_BEFORE_YIELD = 20000;
    const int threads_;
    std::atomic<int> arrived_{0};
    std::atomic<int> round_{0};
};

// What one thread found wrong, kept until the threads are joined, so that
// each finding names its thread and step and the report comes in one piece.
class Findings {
public:
    explicit Findings(int thread) : thread_(thread) {}

    // Records `what` when `ok` is false; gives `ok` back.
    bool Check(bool ok, const std::string& what) {
        if (!ok) {
            if (wrong_.size() < KEPT) wrong_.push_back("thread " + std::to_string(thread_) + ", " + what);
            ++count_;
        }
        return ok;
    }

    bool Expect(int32_t expected, int32_t got, const std::string& what) {
        std::ostringstream text;
        text << what << ": expected " << expected << ", got " << got;
        return Check(expected == got, text.str());
    }

    int Count() const { return count_; }
    std::string Report() const {
        std::string text;
        for (const std::string& line : wrong_) text += line + "\n";
        return text;
    }

private:
    static constexpr size_t KEPT = 8;
    int thread_;
    std::vector<std::string> wrong_;
    int count_ = 0;
};

// Runs work(thread index) on THREADS threads and waits for all of them.
inline void RunThreads(const std::function<void(int)>& work) {
    std::vector<std::thread> running;
    for (int t = 0; t < THREADS; ++t) running.emplace_back(work, t);
    for (std::thread& thread : running) thread.join();
}

}  // namespace threads

#endif
