// A learning query in-process: a compiled model, the options and the job of a learning
// query over it, laid out as the game checker compiles one, and a driver given the keys in
// the game checker's order. Shared by the driver tests and the learning benchmark
// (bench/learning_runs.cpp).
#pragma once

#include "base/options.h"
#include "checker/tests/compiled_model.h"
#include "learning/zarn_smc.h"
#include "model/basic_expressions.h"
#include "modeldoc/kind.h"
#include "pipeline/abstract_job.h"
#include "pipeline/keys.h"
#include "query/property_type.h"
#include "smc/statistical_checker.h"
#include "typecheck/model_loading.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace learning_test {

// A job that reports nothing.
class QueryJob : public AbstractJob
{
public:
    explicit QueryJob(PropertyType type) : AbstractJob(Query{}) { query.type = type; }
    void resetLoadProbe() override {}
    void progress() override {}
    void fail(const std::string& text) override { throw std::runtime_error(text); }
};

// The verdict the driver puts out.
class VerdictSink : public pipeline::Sink<bool>
{
public:
    std::optional<bool> verdict;
    bool put(bool* value) override
    {
        verdict = *value;
        return true;
    }
};

// A learning query's features as text: state variables, then point variables.
struct Features
{
    std::vector<std::string> states;
    std::vector<std::string> points;
};

// The features of the choice model's first query: {cost} -> {}.
inline const Features COST_ONLY{{"cost"}, {}};

// A model, the options and the job of a learning query over it, laid out as the game
// checker compiles one: a placeholder, the goal, the bound's clock (bound kind 2), the
// objective (none: no pair, as in bounded control queries), one more item and the features.
struct LearningQuery
{
    checker_testing::CompiledModel model;
    Options options;
    std::shared_ptr<QueryJob> job;

    explicit LearningQuery(const std::string& model, bool fromFile = true) : model(model, fromFile) {}

    QORL::expression_t parse(const std::string& text)
    {
        const QORL::expression_t e = QORL::loadExpressionText(text.c_str(), model.doc, true);
        if (!model.doc.errors.empty()) throw std::runtime_error("does not check: " + text);
        return e;
    }
    void add(const std::string& text)
    {
        const QORL::expression_t e = parse(text);
        job->addCompiled(e, model.compiler->compileStateExpression(e, !e.getType().isIntegral()));
    }
    void addList(const std::vector<std::string>& texts)
    {
        std::vector<QORL::expression_t> elements;
        for (const std::string& text : texts) elements.push_back(parse(text));
        job->addCompiled(QORL::expression_t::createNary(QORL::LIST, elements, QORL::position_t::unknown(),
                                                        QORL::type_t::createPrimitive(QORL::LIST)),
                         nullptr);
    }

    // The job of the query; boundClock is the clock of a bound kind 2.
    std::shared_ptr<QueryJob> makeJob(PropertyType type, const std::string& goal, RunBound boundKind, int32_t bound,
                                      const std::string& objective, const std::optional<Features>& features,
                                      const std::string& boundClock = "")
    {
        job = std::make_shared<QueryJob>(type);
        job->boundKind = boundKind;
        job->boundValue = bound;
        job->addCompiled(QORL::expression_t::createConstant(0, QORL::position_t::unknown()),
                         std::make_shared<Constant>(0));
        job->addCompiled(parse(goal), model.formula(goal));
        if (boundKind == RunBound::CLOCK) {
            const QORL::expression_t e = parse(boundClock);
            job->addCompiled(e, model.compiler->compileStateExpression(e, false));
        }
        if (objective.empty()) return job;
        add(objective);
        add("0");
        if (features) {
            addList(features->states);
            addList(features->points);
            for (const std::string& text : features->states) add(text);
            for (const std::string& text : features->points) add(text);
        } else {
            add("true");
            add("true");
        }
        return job;
    }

    // A driver given the keys in the game checker's order.
    std::unique_ptr<learning::ZarnSMC> driver(learning::StrategySlot* slot, std::string* feedback = nullptr,
                                              pipeline::StrategyInterface* imitated = nullptr)
    {
        std::unique_ptr<learning::ZarnSMC> made = learning::ZarnSMC::create(&options, &options, slot, nullptr);
        const bool silent = true;
        pipeline::send(*made, pipeline::key::SYSTEM, model.system.get());
        pipeline::send(*made, pipeline::key::SILENT, &silent);
        pipeline::send(*made, pipeline::key::JOB, job.get());
        pipeline::send(*made, pipeline::key::FEEDBACK, feedback);
        pipeline::send(*made, pipeline::key::STRATEGY, imitated);
        pipeline::send(*made, pipeline::key::SMCOPTIONS, &options);
        return made;
    }
};

}  // namespace learning_test
