// The default options record and the old-syntax flag, both made during static
// initialisation from the clock and the environment of the starting server.
#include "base/options.h"

#include "base/current_time.h"

#include <cstdlib>

namespace {

// Builds the default record and the old-syntax flag once at start-up and hands them out unchanged.
// An Options made later reads the clock and environment anew, so its seed and oldSyntax may differ
// from both.
bool environment_has_old_syntax()
{
    return std::getenv("TOLMAR_OLD_SYNTAX") != nullptr;
}

const bool old_syntax_at_start = environment_has_old_syntax();

const Options default_record;

}  // namespace

Options::Options() : seed(current_time()), oldSyntax(environment_has_old_syntax()) {}

const Options& default_options()
{
    return default_record;
}

bool old_syntax_flag()
{
    return old_syntax_at_start;
}

bool binds_same_model(const Options& a, const Options& b)
{
    const bool same = a.modest == b.modest && a.extrapolation == b.extrapolation &&
                      a.reuseStatespace == b.reuseStatespace && a.hashtableSize == b.hashtableSize &&
                      a.statespaceConsumption == b.statespaceConsumption && a.strategyStore == b.strategyStore &&
                      a.stateRepresentation == b.stateRepresentation &&
                      a.discreteCompression == b.discreteCompression && a.exploration == b.exploration;
    // Equal exploration is part of same, so testing a alone covers b. The random-walk fields below
    // count only for RANDOMIZED: two EXHAUSTIVE records that differ just in rdepth still bind the
    // same model.
    if (!same || a.exploration != ExplorationMode::RANDOMIZED) {
        return same;
    }
    return a.randHeur == b.randHeur && a.rdepth == b.rdepth && a.rtimeout == b.rtimeout &&
           a.diagnosticTrace == b.diagnosticTrace;
}
