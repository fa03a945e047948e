// A game under partial observability as the solver's stages see it: a compiled model, a job
// whose compiled expressions are the observations, then the losing and the winning predicate,
// the state storage and set graph, and the registry with the default stages. Zones are named
// by clock conditions on the delayed initial state (the models never reset x, so the
// global-time clock equals x).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checker/tests/compiled_model.h"
#include "games/keys.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "games/po_successor.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system_clock_accessor.h"
#include "pipeline/abstract_job.h"
#include "pipeline/filter_configuration.h"
#include "pipeline/keys.h"
#include "pipeline/stage.h"
#include "query/query.h"
#include "tests/support/paths.h"

namespace po_testing {

class CompiledJob : public AbstractJob
{
public:
    CompiledJob() : AbstractJob(Query{}) {}
    void resetLoadProbe() override {}
    // Counts the ticks and runs the hook, if any, at each.
    void progress() override
    {
        ++ticks;
        if (onProgress) onProgress();
    }
    // Counted among the ticks too.
    void progressNow() override
    {
        ++unevenTicks;
        progress();
    }
    void fail(const std::string&) override {}

    uint64_t ticks = 0;
    uint64_t unevenTicks = 0;  // of those, ticks that read the clock at once
    std::function<void()> onProgress;
};

// What a stage sent downstream: a successor (location of the first process, zone, actions,
// partition number) or the null item that closes a set.
struct Sent
{
    bool null = false;
    std::string location;
    dbm::fed_t zone;
    zarn::POActionList actions;
    int32_t partition = 0;
};

// Records what it receives and gives the states back.
class RecordingSuccessorSink : public pipeline::Sink<zarn::POSuccessor>
{
public:
    bool put(zarn::POSuccessor* item) override
    {
        Sent sent;
        if (item == nullptr) {
            sent.null = true;
        } else {
            sent.location = item->state->getLocation(0)->name;
            sent.zone = item->state->zone;
            sent.actions = item->actions;
            sent.partition = item->state->poCounter;
            item->state->release();
        }
        items.push_back(std::move(sent));
        return answer;
    }

    std::vector<Sent> items;
    bool answer = true;
};

class POGame
{
public:
    // The model tests/models/<file>; the job's expressions (parsed and compiled), observations
    // first, then the losing and the winning predicate.
    // With fromFile false, file is the model's XML text.
    POGame(const std::string& file, const std::vector<std::string>& expressions, bool fromFile = true)
        : model(fromFile ? tolmar_test::sourcePath("tests/models/" + file) : file, fromFile)
    {
        job = std::make_shared<CompiledJob>();
        for (const std::string& e : expressions) {
            job->addCompiled(QORL::loadExpressionText(e.c_str(), model.doc, true), model.formula(e));
        }
        storage = std::make_shared<zarn::POZarnStateStorage>();
        pipeline::send(*storage, pipeline::key::SYSTEM, model.system.get());
        graph = std::make_shared<zarn::POZarnSetGraph>();
        pipeline::send(*graph, zarn::key::POZARNSTATESTORAGE, storage.get());
    }

    ~POGame()
    {
        graph.reset();
        storage.reset();
    }

    // The properties the solver sends its stages, then init.
    void configure(pipeline::Connectable& stage)
    {
        pipeline::send(stage, pipeline::key::SYSTEM, model.system.get());
        pipeline::send(stage, pipeline::key::JOB, job.get());
        pipeline::send(stage, zarn::key::POZARNSTATESTORAGE, storage.get());
        pipeline::send(stage, zarn::key::POZARNSETGRAPH, graph.get());
        stage.init();
    }

    // The delayed initial state in the location, restricted to the clock condition (none for
    // an empty condition), with the partition number; the caller owns it.
    SymbolicState* state(const std::string& where, const std::string& condition, int32_t partition = 0)
    {
        SymbolicState* s = model.system->createInitialState();
        s->setLocation(0, location(where));
        s->delay();
        s->poCounter = partition;
        if (!condition.empty()) {
            SymbolicEvalContext context(s);
            model.formula(condition)->evaluate(context);
        }
        return s;
    }

    dbm::fed_t zone(const std::string& condition)
    {
        SymbolicState* s = state("Init", condition);
        dbm::fed_t z = s->zone;
        s->release();
        return z;
    }

    Location* location(const std::string& name) const
    {
        for (Location* l : model.system->layout().processes.front()->locations) {
            if (l->name == name) {
                return l;
            }
        }
        throw std::runtime_error("no location " + name);
    }

    checker_testing::CompiledModel model;
    pipeline::FilterConfiguration configuration;
    std::shared_ptr<CompiledJob> job;
    std::shared_ptr<zarn::POZarnStateStorage> storage;
    std::shared_ptr<zarn::POZarnSetGraph> graph;
};

// One expected item: the location, the zone as a clock condition ("empty" for none), the
// actions and the partition number; a default item is the closing null.
struct Expected
{
    std::string location;
    std::string zone;
    zarn::POActionList actions;
    int32_t partition = 0;
};

inline std::string actionText(const zarn::POActionList& actions)
{
    std::string text = "[";
    for (int32_t a : actions) {
        text += (text.size() > 1 ? ", " : "");
        text += a == zarn::ALL_ACTIONS ? "ALL" : a == zarn::RESTRICT_ACTIONS ? "RESTRICT" : std::to_string(a);
    }
    return text + "]";
}

// The items as text, one a line, for failure messages.
inline std::string describe(POGame& game, const std::vector<Sent>& items)
{
    std::string text;
    SymbolicState* s = game.model.system->createInitialState();
    for (const Sent& item : items) {
        if (item.null) {
            text += "null\n";
            continue;
        }
        text += item.location + " " + item.zone.toString(SystemClockAccessor(*game.model.system, s)) + " " +
                actionText(item.actions) + " p" + std::to_string(item.partition) + "\n";
    }
    s->release();
    return text;
}

inline void expectSent(POGame& game, const std::vector<Sent>& got, const std::vector<Expected>& want)
{
    SCOPED_TRACE("sent:\n" + describe(game, got));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const Expected& w = want[i];
        if (w.location.empty()) {
            EXPECT_TRUE(got[i].null);
            continue;
        }
        ASSERT_FALSE(got[i].null);
        EXPECT_EQ(got[i].location, w.location);
        EXPECT_EQ(actionText(got[i].actions), actionText(w.actions));
        EXPECT_EQ(got[i].partition, w.partition);
        if (w.zone == "empty") {
            EXPECT_TRUE(got[i].zone.isEmpty());
        } else {
            EXPECT_EQ(got[i].zone.exactRelation(game.zone(w.zone)), dbm::relation_equal) << w.zone;
        }
    }
}

}  // namespace po_testing
