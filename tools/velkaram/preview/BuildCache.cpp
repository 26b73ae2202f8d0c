/*
 * Fills a build's tallies with the decode cache's counters at a Tally's destruction minus their
 * values at its construction.
 */
#include "velkaram/BuildCache.h"

#include "velkaram/BuiltVersion.h"

namespace velkaram {

BuildCache::Tally::~Tally() {
    const vexcode::DecodeCache::Counts after = vexcode::DecodeCache::counts();
    out_.decoded = after.decodes - before_.decodes;
    out_.from_cache = after.hits - before_.hits;
    out_.scenes_imported = after.imports - before_.imports;
    out_.scenes_shared = after.reused - before_.reused;
}

}  // namespace velkaram
