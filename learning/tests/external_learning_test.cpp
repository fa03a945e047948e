// The external learner plug-in, through the test plug-ins of tests/plugin/: loading and its
// errors, lazy learners and their numbering (waiting last, representatives under their
// listed edge's number), samples, predictions and their weights, restriction of symbolic
// states, copies, forgetting and the plug-in's text in the strategy file. The tests read
// what the plug-in was called with from its log.
#include "learning/external_learning.h"

#include "checker/tests/compiled_model.h"
#include "learning/learning_strategy_factory.h"
#include "learning/tests/choice_model.h"
#include "learning/tests/learning_test_support.h"
#include "model/concrete_state.h"
#include "model/edge.h"
#include "model/exceptions.h"
#include "model/process.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "model/transition.h"
#include "tests/support/paths.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace external_learning_test {
namespace {

using checker_testing::CompiledModel;
using learning::actionOf;
using learning::CandidateMove;
using learning::CandidateMoves;
using learning::ExternalLearning;
using learning::LearningSample;
using learning::StateKey;
using learning_test::defaultOptions;
using learning_test::key;

constexpr double infinity = std::numeric_limits<double>::infinity();
// The environment variable from which making an external learning strategy takes the path of the
// plug-in library.
const char* const variable = "TOLMAR_EXTERNAL_LEARNER_LIBRARY";

// The test plug-in variant ("", "_online", "_partial", "_empty").
std::string pluginPath(const std::string& variant)
{
    // The variant appears in both the directory and the library name: "_online" gives
    // learning/tests/plugin/test_learner_online/libtolmar_test_learner_online.so below the binary
    // tree.
    return tolmar_test::binaryPath("learning/tests/plugin/test_learner" + variant + "/libtolmar_test_learner" +
                                   variant + ".so");
}

// Sets the plug-in variable (unsets it for none) while it lives.
class PluginVariable
{
public:
    // The old value is copied into a string, since the text getenv points to may change once
    // setenv or unsetenv runs. An empty value is set as such and is not the same as unsetting the
    // variable; the loading test tries both.
    explicit PluginVariable(const std::optional<std::string>& value)
    {
        if (const char* old = std::getenv(variable)) {
            previous = old;
        }
        if (value) {
            setenv(variable, value->c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }
    // Restores what the constructor found, unsetting the variable if it was not set before, so
    // that later tests in the same process see the environment unchanged.
    ~PluginVariable()
    {
        if (previous) {
            setenv(variable, previous->c_str(), 1);
        } else {
            unsetenv(variable);
        }
    }
    // Not copyable, as a second object would put the old value back a second time, possibly over a
    // newer one.
    PluginVariable(const PluginVariable&) = delete;
    PluginVariable& operator=(const PluginVariable&) = delete;

private:
    std::optional<std::string> previous;
};

// The test controls of a plug-in variant, found in the library the strategy loaded.
class PluginLog
{
public:
    // Opening a path that is already loaded yields the same library with its same global data, so
    // the controls found here act on the very plug-in the strategy calls. This handle also holds a
    // reference of its own.
    explicit PluginLog(const std::string& path) : library(dlopen(path.c_str(), RTLD_NOW))
    {
        if (library == nullptr) {
            throw std::runtime_error("test plug-in not found: " + path);
        }
        // dlsym returns untyped pointers, so the signatures in these casts must agree with the
        // plug-in's definitions; the compiler cannot check them.
        callsOf = reinterpret_cast<const char* (*)()>(dlsym(library, "tolmar_test_learner_calls"));
        clearCalls = reinterpret_cast<void (*)()>(dlsym(library, "tolmar_test_learner_clear_calls"));
        force = reinterpret_cast<void (*)(uint64_t, double)>(dlsym(library, "tolmar_test_learner_force"));
        printNull = reinterpret_cast<void (*)()>(dlsym(library, "tolmar_test_learner_print_null"));
        // The plug-in's data belongs to the process, not to one test, so calls or forced weights
        // could carry over from an earlier user while the library stays loaded. Resetting here
        // gives each log a fresh start.
        reinterpret_cast<void (*)()>(dlsym(library, "tolmar_test_learner_reset"))();
    }
    ~PluginLog() { dlclose(library); }
    PluginLog(const PluginLog&) = delete;
    PluginLog& operator=(const PluginLog&) = delete;

    // The calls since the last look, one line each.
    std::string take()
    {
        // The text is copied before clearing, because the pointer leads into the plug-in's own
        // storage.
        std::string text = callsOf();
        clearCalls();
        return text;
    }

    // From now on the plug-in's predict gives the weight for the action.
    void (*force)(uint64_t, double) = nullptr;
    // From now on the plug-in's print returns no text.
    void (*printNull)() = nullptr;

private:
    void* library;
    const char* (*callsOf)() = nullptr;
    void (*clearCalls)() = nullptr;
};

// Makes an external learner over the choice model with the plug-in variable set to the value, and
// returns the text of the Bug thrown, or "no error". An exception of another type passes through
// and fails the calling test.
std::string bugOf(const std::optional<std::string>& value)
{
    const PluginVariable set(value);
    CompiledModel m(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true);
    try {
        learning::makeLearningStrategy(m.system.get(), nullptr, LearningMethod::EXTERNAL, true, true);
    } catch (const Bug& e) {
        return e.what();
    }
    return "no error";
}

TEST(ExternalLearningTest, LoadingReportsAMissingLibraryAndEveryMissingFunction)
{
    const std::string missing = "/nonexistent/libnothing.so";
    const std::string partial = pluginPath("_partial");
    const std::string empty = pluginPath("_empty");
    const auto line = [](const std::string& hook, const std::string& path) {
        return "Could not find 'tolmar_external_learner_" + hook + "' in '" + path + "'\n";
    };
    struct Case
    {
        const char* name;
        std::optional<std::string> value;
        std::string bug;
    };
    // Missing functions are gathered into one message, a line for each in a fixed order, and do
    // not stop at the first. The two sample handlers share a line because either of them is
    // enough: the "_online" variant loads with just one.
    const std::vector<Case> cases = {
        {"unset", std::nullopt, "No external library for learning provided"},
        {"empty", "", "No external library for learning provided"},
        {"no such file", missing, "Could not load library for external learning '" + missing + "'"},
        {"without alloc, print, flush, predict", partial,
         line("alloc", partial) + line("print", partial) + line("flush", partial) + line("predict", partial)},
        {"without any", empty,
         line("alloc", empty) + line("dealloc", empty) + line("print", empty) + line("clone", empty) +
             "Could not find 'tolmar_external_learner_sample_handler' or "
             "'tolmar_external_learner_online_sample_handler' in '" +
             empty + "'\n" + line("flush", empty) + line("predict", empty)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bugOf(c.value), c.bug) << c.name;
    }
}

// A compiled model and an external learner over it, with the plug-in's log.
struct Plugin
{
    // Members are initialised in the order of declaration, which matters here: the variable must
    // be set and the model compiled before the strategy is made, and s refers into made.
    // Destruction runs backwards, so the strategy goes before the model whose system it was given.
    PluginVariable set;
    CompiledModel m;
    std::shared_ptr<learning::AbstractLearningStrategy> made;
    ExternalLearning& s;
    PluginLog log;
    std::unique_ptr<ConcreteState> start;

    // A minimising learner over the model (a text, or a file when fromFile is set).
    Plugin(const std::string& model, bool fromFile, const std::string& variant)
        : set(pluginPath(variant)),
          m(model, fromFile),
          made(learning::makeLearningStrategy(m.system.get(), nullptr, LearningMethod::EXTERNAL, true, true)),
          s(dynamic_cast<ExternalLearning&>(*made)),
          log(pluginPath(variant)),
          start(ConcreteState::createInitial(*m.system))
    {
    }

    // Over the choice model, its state variable cost.
    explicit Plugin(const std::string& variant = "")
        : Plugin(tolmar_test::sourcePath(learning_test::CHOICE_MODEL_FILE), true, variant)
    {
        s.setStateVariables({m.formula("cost")}, {"cost"});
        s.setPointVariables({}, {});
    }

    // The k-th edge in the process's own list, controllable or not; the process owns it, so the
    // pointer is good for as long as the model lives.
    Edge* edge(size_t process, size_t k) { return m.system->layout().processes[process]->edges[k].get(); }

    // Whether the strategy takes the edge (null: waiting) in the initial symbolic state.
    bool allows(Edge* e)
    {
        const model_testing::StateHandle z(m.system->createInitialState());
        // A transition is given as a list of edges ended by null. For an edge the list is {e,
        // null}; for waiting it starts at the second entry and is therefore empty.
        Edge* const edges[] = {e, nullptr};
        return s.restrictTransition(*z, Transition(e == nullptr ? edges + 1 : edges));
    }

    void sample(const Edge* action, double value, bool online = false)
    {
        const StateKey from = key({0});
        // The state is cost = 0, and no successor is given, which the log shows as "-> ()()". A
        // null action stands for waiting.
        const LearningSample step{.from = from, .value = value, .action = actionOf(action)};
        if (online) {
            s.addOnlineSample(step, &defaultOptions());
        } else {
            s.addSample(step, &defaultOptions());
        }
    }

    // The moves, each weighed 1 as listed.
    static CandidateMoves moves(std::initializer_list<Edge*> edges)
    {
        CandidateMoves c;
        for (Edge* e : edges) {
            // The weight of 1 is a preset that predict must overwrite: a 0 found afterwards was
            // written, not left over.
            c.moves.push_back(CandidateMove{0.0, e, 1.0, 0, 0.0, 0});
        }
        return c;
    }
};

TEST(ExternalLearningTest, EdgesAreNumberedFromZeroAndWaitingLastAllocTakesTheirCount)
{
    Plugin p;
    // The learner is made lazily, at the first sample or prediction, so the variables can still be
    // set after the strategy exists.
    EXPECT_EQ(p.s.handle, nullptr);
    p.sample(p.edge(0, 1), 10.0);
    p.sample(p.edge(0, 0), 1.0);
    p.sample(nullptr, 0.5);
    // Numbers follow the edge list, not the order of arrival: edge 1 is sampled first and is still
    // 1. Waiting comes after the two edges as 2, which makes the 3 that alloc receives.
    EXPECT_EQ(p.log.take(), "alloc 1 1 0 3\n"
                            "sample 1 (0)() -> ()() = 10\n"
                            "sample 0 (0)() -> ()() = 1\n"
                            "sample 2 (0)() -> ()() = 0.5\n");
    p.s.updateDistribution();
    EXPECT_EQ(p.log.take(), "flush\n");
}

TEST(ExternalLearningTest, OnlyTheOnlineHandlerExportedSamplesOnlineAlone)
{
    Plugin p("_online");
    p.sample(p.edge(0, 0), 1.0);
    // Without an offline handler an offline sample is dropped before a learner is even made.
    EXPECT_EQ(p.log.take(), "");
    EXPECT_EQ(p.s.handle, nullptr);
    p.sample(p.edge(0, 0), 1.0, true);
    EXPECT_EQ(p.log.take(), "alloc 1 1 0 3\nonline 0 (0)() -> ()() = 1\n");
}

TEST(ExternalLearningTest, PredictAsksForEveryCandidateAndCountsOnlyWhenExploring)
{
    Plugin p;
    CandidateMoves one = Plugin::moves({p.edge(0, 1)});
    // A single candidate is put to the plug-in as well, though there is nothing to choose.
    EXPECT_EQ(p.s.predict(one, *p.start, 0.0), 1.0);
    EXPECT_EQ(p.log.take(), "alloc 1 1 0 3\npredict 0 1\n");
    EXPECT_EQ(p.s.predictionCount, 1u);

    // The plug-in learns by mean, least first; the state values reach it.
    p.sample(p.edge(0, 0), 1.0);
    p.sample(p.edge(0, 1), 10.0);
    p.s.setDeterministic(true);
    CandidateMoves both = Plugin::moves({p.edge(0, 0), p.edge(0, 1)});
    // The means are 1 and 10, so when minimising the first edge gets all the weight and the sum is
    // 1.
    EXPECT_EQ(p.s.predict(both, *p.start, 0.0), 1.0);
    EXPECT_EQ(both.moves[0].weight, 1.0);
    EXPECT_EQ(both.moves[1].weight, 0.0);
    // A deterministic prediction leaves the count at the 1 of the exploring one above.
    EXPECT_EQ(p.s.predictionCount, 1u);
}

TEST(ExternalLearningTest, NegativeInfiniteAndNaNWeightsCountZero)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        double forced[3];
        double weights[3];
        double sum;
    };
    const Case cases[] = {
        {{-0.5, infinity, nan}, {0.0, 0.0, 0.0}, 0.0},
        {{2.5, -infinity, -0.5}, {2.5, 0.0, 0.0}, 2.5},
        {{nan, 0.25, 0.5}, {0.0, 0.25, 0.5}, 0.75},
    };
    // The sum covers the weights after cleaning: in the last case 0 + 0.25 + 0.5 = 0.75, where
    // adding the raw NaN would make it NaN. These fractions are exact in binary, so comparing with
    // == is sound.
    for (const Case& c : cases) {
        // A new Plugin for each case resets the controls, so forced weights do not leak from one
        // case to the next.
        Plugin p;
        for (uint64_t a = 0; a < 3; ++a) {
            p.log.force(a, c.forced[a]);
        }
        CandidateMoves moves = Plugin::moves({p.edge(0, 0), p.edge(0, 1), nullptr});
        EXPECT_EQ(p.s.predict(moves, *p.start, 0.0), c.sum);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(moves.moves[i].weight, c.weights[i]) << i;
        }
    }
}

TEST(ExternalLearningTest, ForgetReleasesTheLearnerAndTheNextUseMakesOneWithTheSameCounts)
{
    Plugin p;
    CandidateMoves moves = Plugin::moves({p.edge(0, 0), p.edge(0, 1)});
    p.s.predict(moves, *p.start, 0.0);
    p.s.forget();
    // The null handle is what marks the strategy as having no learner; updateDistribution skips
    // the flush then, and the next predict allocates again.
    EXPECT_EQ(p.s.handle, nullptr);
    p.s.updateDistribution();  // no learner: no flush
    p.s.predict(moves, *p.start, 0.0);
    EXPECT_EQ(p.log.take(), "alloc 1 1 0 3\npredict 0 0\npredict 0 1\n"
                            "dealloc\n"
                            "alloc 1 1 0 3\npredict 0 0\npredict 0 1\n");
    // The log still works after the strategy is gone, as it holds its own reference to the
    // library. From here on p.s dangles and must not be used.
    p.made.reset();
    EXPECT_EQ(p.log.take(), "dealloc\n");
}

TEST(ExternalLearningTest, CopiesCloneALearnerOnlyWhenThereIsOne)
{
    Plugin p;
    // Before the first use there is nothing to clone, so the copy starts without a learner and the
    // plug-in is not called.
    const std::unique_ptr<learning::AbstractLearningStrategy> early = p.s.copy();
    EXPECT_EQ(dynamic_cast<ExternalLearning&>(*early).handle, nullptr);
    EXPECT_EQ(p.log.take(), "");

    p.sample(p.edge(0, 0), 1.0);
    std::unique_ptr<learning::AbstractLearningStrategy> late = p.s.copy();
    auto& copied = dynamic_cast<ExternalLearning&>(*late);
    EXPECT_NE(copied.handle, nullptr);
    EXPECT_NE(copied.handle, p.s.handle);
    // The clone knows actions by number only, so the copy must keep the same numbering or its
    // learned values would belong to other edges.
    EXPECT_EQ(copied.edgeIndex, p.s.edgeIndex);
    late.reset();
    // One dealloc is logged, for the clone; the original's learner lives on.
    EXPECT_EQ(p.log.take(), "alloc 1 1 0 3\nsample 0 (0)() -> ()() = 1\nclone\ndealloc\n");
}

TEST(ExternalLearningTest, SwapExchangesLearnersWithItsOwnKindOnly)
{
    Plugin p;
    p.sample(p.edge(0, 0), 1.0);
    void* const learned = p.s.handle;
    std::unique_ptr<learning::AbstractLearningStrategy> other = p.s.copy();
    // Forgetting leaves the copy without a learner, so the swap moves the only one across and its
    // direction shows in both handles.
    other->forget();
    p.s.swap(*other);
    EXPECT_EQ(p.s.handle, nullptr);
    EXPECT_EQ(dynamic_cast<ExternalLearning&>(*other).handle, learned);

    auto cloud = learning_test::strategyOf<learning::NaiveCloud>(*p.m.system);
    try {
        p.s.swap(*cloud);
        // Reached only if swap did not throw.
        FAIL() << "swapped with another kind";
    } catch (const Bug& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid strategy type");
    }
}

TEST(ExternalLearningTest, ThePluginTextGoesIntoTheStrategyFileAndNoTextFailsIt)
{
    Plugin p;
    std::ostringstream first;
    p.s.writeRegressors(first, {});
    EXPECT_EQ(first.str(), "{\"learner\":\"test\",\"states\":0}\n");
    // Printing does not make a learner: the plug-in is called with a null one and still has to
    // supply text.
    EXPECT_EQ(p.log.take(), "print null\n");

    p.sample(p.edge(0, 0), 1.0);
    std::ostringstream file;
    p.s.write(file);
    // The plug-in's text goes between the braces of "regressors" unchanged, hence the doubled
    // opening brace.
    EXPECT_NE(file.str().find("\"regressors\":{{\"learner\":\"test\",\"states\":1}\n\n\t}\n}"), std::string::npos);

    p.log.printNull();
    std::ostringstream none;
    p.s.writeRegressors(none, {});
    // Missing text is reported through the state of the stream, so a caller has to check it after
    // writing.
    EXPECT_TRUE(none.bad());
}

TEST(ExternalLearningTest, RestrictTransitionKeepsTheMovesOfBestWeight)
{
    Plugin p;
    Edge* const one = p.edge(0, 0);
    Edge* const ten = p.edge(0, 1);
    const auto allows = [&](Edge* e) { return p.allows(e); };
    // Nothing numbered yet: the listed weights, 1 each.
    EXPECT_TRUE(allows(one));
    EXPECT_TRUE(allows(ten));
    EXPECT_FALSE(allows(nullptr));
    // With nothing numbered the plug-in is not asked, and no learner is made for the question.
    EXPECT_EQ(p.log.take(), "");

    p.sample(one, 1.0);
    p.sample(ten, 10.0);
    p.s.setDeterministic(true);
    EXPECT_TRUE(allows(one));
    // Equal weights allowed both edges before; now the means 1 and 10 separate them and only the
    // cheaper one is kept.
    EXPECT_FALSE(allows(ten));
    // Restricting symbolic states asks for weights too, but does not count as a prediction.
    EXPECT_EQ(p.s.predictionCount, 0u);

    // Numbered without a learner: every weight 0.
    p.s.forget();
    // Drops the calls logged so far, so the next look shows only what the restriction does.
    p.log.take();
    // At weight 0 throughout, the dearer edge ties for best again, although it was refused while
    // the learner existed.
    EXPECT_TRUE(allows(ten));
    EXPECT_EQ(p.log.take(), "");
}

// P: "go" on an uncontrollable edge U (A to B) and on a controllable C (A to B), then a
// controllable unlabeled D (A to A). Waiting is a candidate in A, as U may move and the
// invariant bounds the delay.
const char* const REPRESENTED =
    "<nta><declaration>clock x;</declaration><template><name>P</name>"
    "<location id=\"a\"><name>A</name><label kind=\"invariant\">x &lt;= 5</label></location>"
    "<location id=\"b\"><name>B</name></location><init ref=\"a\"/>"
    "<transition controllable=\"false\" action=\"go\"><source ref=\"a\"/><target ref=\"b\"/></transition>"
    "<transition action=\"go\"><source ref=\"a\"/><target ref=\"b\"/></transition>"
    "<transition><source ref=\"a\"/><target ref=\"a\"/></transition>"
    "</template><system>system P;</system></nta>";

TEST(ExternalLearningTest, AMoveIsKnownByItsRepresentativeUnderTheNumberOfItsListedEdge)
{
    Plugin p(REPRESENTED, false, "");
    p.s.setStateVariables({}, {});
    p.s.setPointVariables({}, {});
    Edge* const u = p.edge(0, 0);
    Edge* const c = p.edge(0, 1);
    Edge* const d = p.edge(0, 2);
    // The rest depends on this: C shares its action with U, which stands for both.
    ASSERT_EQ(Edge::actionRepresentative(c), u);

    // The trainers name the representative: it is C's number, 0.
    p.s.addSample({.from = key({1}), .value = 1.0, .action = actionOf(u)}, &defaultOptions());
    // Only C, D and waiting are numbered, as 0, 1 and 2, which gives the count 3. The
    // uncontrollable U has no number of its own, so a sample naming it is filed under C.
    EXPECT_EQ(p.log.take(), "alloc 1 1 0 3\nsample 0 (1)() -> ()() = 1\n");
    CandidateMoves moves = Plugin::moves({c, d, nullptr});
    p.s.predict(moves, *p.start, 0.0);
    EXPECT_EQ(p.log.take(), "predict 0 0\npredict 0 1\npredict 0 2\n");

    // The highest weight wins even in a minimising learner, since weights are preferences and not
    // costs: 3 against 1 and 1 leaves only C, and raising waiting to 5 then leaves only waiting.
    p.log.force(0, 3.0);
    p.log.force(1, 1.0);
    p.log.force(2, 1.0);
    const auto allows = [&](Edge* e) { return p.allows(e); };
    EXPECT_TRUE(allows(c));
    EXPECT_FALSE(allows(d));
    EXPECT_FALSE(allows(nullptr));
    p.log.force(2, 5.0);
    EXPECT_TRUE(allows(nullptr));
    EXPECT_FALSE(allows(c));
}

}  // namespace
}  // namespace external_learning_test
