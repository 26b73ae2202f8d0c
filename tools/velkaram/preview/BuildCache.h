#pragma once

#include "image/DecodeCache.h"

namespace velkaram {

struct BuiltVersion;

// The pictures decoded and the LightWave scenes imported by one build, kept for the
// next: a reload decodes only the pictures whose bytes changed. The cache is on while
// this object lives (one per preview; it is the preview's alone) and is dropped with it.
class BuildCache {
public:
    BuildCache() { vexcode::DecodeCache::setEnabled(true); }
    ~BuildCache() { vexcode::DecodeCache::setEnabled(false); }
    BuildCache(const BuildCache&) = delete;
    BuildCache& operator=(const BuildCache&) = delete;

    // Forgets what the version just built no longer uses. Only after a good build:
    // after a failed one the next good one most likely still needs it.
    static void sweep() { vexcode::DecodeCache::sweep(); }

    // Counts into `out` what its build took from the cache and what it added, from its
    // construction to its destruction, however the build ends.
    class Tally {
    public:
        explicit Tally(BuiltVersion& out) : out_(out), before_(vexcode::DecodeCache::counts()) {}
        ~Tally();
        Tally(const Tally&) = delete;
        Tally& operator=(const Tally&) = delete;

    private:
        BuiltVersion& out_;
        vexcode::DecodeCache::Counts before_;
    };
};

}  // namespace velkaram
