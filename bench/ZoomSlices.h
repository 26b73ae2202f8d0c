#pragma once

// What one frame of a smooth zoom costs in decoding, slice by slice. With "Segments"
// G a picture is started in one frame and decoded over the next G - 1; the budget of a
// frame is a whole decode / (G - 1). Costs are CPU time of this thread (a shared,
// noisy machine preempts; CPU time does not count that), each position of the cycle
// taken as the median over the cycles.

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zoom_slices {

inline double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

struct Costs {
    double whole_ms = 0;   // median whole decode
    double budget_ms = 0;  // whole / (G - 1)
    double mean_ms = 0;    // mean over the cycle's frames that decode
    double worst_ms = 0;   // the dearest frame of the cycle
};

// `Decoder` has request(name, index, source, steps, finish) as ImageDecompressor.
template <typename Decoder, typename Source>
Costs measure(Decoder& decoder, Source& source, const std::vector<std::string>& names, int segments, int cycles) {
    Costs c;
    std::vector<double> whole;
    for (int i = 0; i < cycles; ++i) {
        const int p = i % int(names.size());
        decoder.reset();
        const double t0 = thread_ms();
        decoder.request(names[size_t(p)].c_str(), p, &source, 1, true);
        whole.push_back(thread_ms() - t0);
    }
    c.whole_ms = median(whole);
    c.budget_ms = c.whole_ms / double(segments - 1);

    std::vector<std::vector<double>> at(static_cast<size_t>(segments));
    decoder.reset();
    int p = 0, position = 0;
    for (int frame = 0; frame < cycles * segments; ++frame) {
        const double t0 = thread_ms();
        const bool done = decoder.request(names[size_t(p)].c_str(), p, &source, segments, false);
        at[size_t(position)].push_back(thread_ms() - t0);
        ++position;
        if (done) {
            p = (p + 1) % int(names.size());
            position = 0;
        }
        if (position >= segments) position = segments - 1;  // a cycle longer than G: keep counting at its end
    }
    double sum = 0;
    int counted = 0;
    for (auto& costs : at) {
        if (costs.empty()) continue;
        const double m = median(costs);
        c.worst_ms = std::max(c.worst_ms, m);
        sum += m;
        ++counted;
    }
    c.mean_ms = counted ? sum / counted : 0.0;
    return c;
}

}  // namespace zoom_slices
