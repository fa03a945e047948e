// Leads-to as nested searches: reachability of p outside, liveness of ¬q inside.
#include "checker/leads_to_checker.h"

#include "model/expression.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"

#include <memory>

namespace checker {

LeadsToChecker::LeadsToChecker(pipeline::Filter<pipeline::Successor, pipeline::Successor>* reach,
                               pipeline::FilterConfiguration& configuration)
    : reach(reach), inner(add(std::make_unique<LivenessChecker>(configuration)))
{
}

void LeadsToChecker::setProperty(const char* key, const void* value)
{
    // The compiled expressions go out before the job key itself is forwarded below, so both
    // searches hold their formulas by the time they receive the job.
    if (const auto* job = pipeline::received(pipeline::key::JOB, key, value)) {
        pipeline::send(*reach, pipeline::key::SUP_FEEDBACK, nullptr);
        const std::shared_ptr<Expression> reached = job->getCompiled(0);
        const std::shared_ptr<Expression> leadsTo = job->getCompiled(1);
        pipeline::send(*reach, pipeline::key::EXPRESSION, reached);
        pipeline::send(*inner, pipeline::key::EXPRESSION, leadsTo);
    }
    // The constructor adds only the inner checker to the compound, so reach has to be served by
    // hand here, in init and in finish.
    reach->setProperty(key, value);
    CompoundFilter::setProperty(key, value);
}

void LeadsToChecker::init()
{
    // A p-state that reach emits is put straight into the inner checker, whose nested search runs
    // to its end before reach continues.
    reach->connect(inner);
    inner->connect(next);
    reach->init();
    CompoundFilter::init();
}

bool LeadsToChecker::put(pipeline::Successor* initial)
{
    return reach->put(initial);
}

void LeadsToChecker::finish()
{
    reach->finish();
    CompoundFilter::finish();
}

}  // namespace checker
