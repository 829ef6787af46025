// Two ways of doing one job, timed in alternating order over several rounds,
// so that a drift of the machine (page cache, clock, other load) falls on
// both sides alike. Each figure is a median.
#ifndef BENCH_SIDE_BY_SIDE_H
#define BENCH_SIDE_BY_SIDE_H

#include <functional>

// Seconds elapsed since construction, from the performance counter.
class Stopwatch {
public:
    Stopwatch();
    double Seconds() const;

private:
    long long start_;
};

struct SideBySide {
    double driver;     // median seconds of the driver's side
    double reference;  // median seconds of the reference side
    double cost;       // median over rounds of driver / reference seconds; odd
                       // rounds, so 1 / cost is the median throughput ratio
};

// Runs both sides `rounds` times (an odd number), the driver first in even
// rounds and the reference first in odd ones. A side returns the seconds of
// the part it times, its preparation left out.
SideBySide Alternate(int rounds, const std::function<double()>& driverSide,
                     const std::function<double()>& referenceSide);

// One side alone: the median of `rounds` runs (an odd number).
double MedianSeconds(int rounds, const std::function<double()>& side);

#endif
