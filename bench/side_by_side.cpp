/*
 * Times work with the performance counter and reduces the rounds to medians. The callbacks measure
 * themselves, for instance with a Stopwatch; Alternate and MedianSeconds only order the calls and
 * collect what they return.
 */
#include "side_by_side.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

long long Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

double Frequency() {
    // Queried once, on the first call; the frequency is fixed while the system runs.
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return frequency;
}

// Takes a copy to sort, and needs at least one value, so `rounds` must be positive.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

Stopwatch::Stopwatch() : start_(Now()) {}

double Stopwatch::Seconds() const {
    return static_cast<double>(Now() - start_) / Frequency();
}

SideBySide Alternate(int rounds, const std::function<double()>& driverSide,
                     const std::function<double()>& referenceSide) {
    std::vector<double> driver, reference, cost;
    for (int round = 0; round < rounds; ++round) {
        double d, r;
        if (round % 2 == 0) {
            d = driverSide();
            r = referenceSide();
        } else {
            r = referenceSide();
            d = driverSide();
        }
        driver.push_back(d);
        reference.push_back(r);
        // Paired within the round: driver 2, 4, 9 against reference 1, 4, 3 gives costs 2, 1, 3
        // and median 2, not 4 / 3 from the separate medians.
        cost.push_back(d / r);
    }
    return {Median(driver), Median(reference), Median(cost)};
}

double MedianSeconds(int rounds, const std::function<double()>& side) {
    std::vector<double> seconds;
    for (int round = 0; round < rounds; ++round) seconds.push_back(side());
    return Median(seconds);
}
