// The partial-observability fixture: tests/models/po_choice.xml compiled (optionally with
// more global declarations), a state storage and a set graph over it, and states of the
// model built from its initial state.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "games/keys.h"
#include "games/po_set_graph.h"
#include "games/po_state_storage.h"
#include "model/expression.h"
#include "model/location.h"
#include "model/process.h"
#include "model/symbolic_eval_context.h"
#include "model/symbolic_state.h"
#include "model/system.h"
#include "model/tests/clock_testing.h"
#include "pipeline/keys.h"
#include "tests/support/paths.h"
#include "typecheck/model_loading.h"

namespace po_testing {

// The model text with declarations added to the global ones.
inline std::string poChoiceText(const std::string& declarations)
{
    std::ifstream file(tolmar_test::sourcePath("tests/models/po_choice.xml"));
    std::stringstream text;
    text << file.rdbuf();
    std::string model = text.str();
    const std::string global = "<declaration>clock x;";
    const size_t at = model.find(global);
    if (at == std::string::npos) {
        throw std::runtime_error("po_choice.xml has no global clock declaration");
    }
    model.insert(at + global.size(), " " + declarations);
    return model;
}

// The compiler is kept beside the document: the system may refer to what it built. The
// model's "meta" declarations take meta slots of the state; with stateMeta the system gets
// one more ("m'") by hand.
inline std::shared_ptr<System> compilePoChoice(const std::string& declarations, QORL::Document& doc,
                                               std::unique_ptr<Compiler>& compiler, bool stateMeta)
{
    const std::string text = poChoiceText(declarations);
    if (QORL::loadXmlModelBuffer(text.c_str(), doc, true, {}) != 0 || !doc.errors.empty()) {
        throw std::runtime_error("po_choice.xml does not load");
    }
    compiler = std::make_unique<Compiler>(doc);
    const std::shared_ptr<System> first = compiler->compile(0);
    const std::shared_ptr<System> system =
        compiler->compile(static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
    if (stateMeta) {
        system->makeStateMetaVariable("m'", 0, 10, 0);
    }
    system->initialise();
    return system;
}

class POTest : public ::testing::Test
{
protected:
    // Compiles the model with the declarations; called by the constructor with none.
    void load(const std::string& declarations, bool stateMeta = false)
    {
        release();
        graph.reset();
        storage.reset();
        if (system) {
            system->destruct();
        }
        system.reset();
        compiler.reset();
        doc = std::make_unique<QORL::Document>();
        system = compilePoChoice(declarations, *doc, compiler, stateMeta);
        storage = std::make_shared<zarn::POZarnStateStorage>();
        pipeline::send(*storage, pipeline::key::SYSTEM, system.get());
        graph = std::make_shared<zarn::POZarnSetGraph>();
        pipeline::send(*graph, zarn::key::POZARNSTATESTORAGE, storage.get());
    }

    POTest() { load(""); }

    ~POTest() override
    {
        release();
        graph.reset();
        storage.reset();
        if (system) {
            system->destruct();
        }
    }

    Location* location(const std::string& name) const
    {
        for (Location* l : system->layout().processes.front()->locations) {
            if (l->name == name) {
                return l;
            }
        }
        throw std::runtime_error("no location " + name);
    }

    // The initial state in the named location with the partition number; after a delay when
    // delayed (the zone x >= 0 instead of x == 0). Released by the fixture.
    SymbolicState& state(const std::string& where = "Init", int32_t partition = 0, bool delayed = false)
    {
        SymbolicState* s = system->createInitialState();
        s->setLocation(0, location(where));
        s->poCounter = partition;
        if (delayed) {
            s->delay();
        }
        states.push_back(s);
        return *s;
    }

    // A conjunction of simple clock conditions ("x >= 2 && y < 5", clocks x and y, operators
    // < <= == >= >) as a clock expression.
    std::shared_ptr<Expression> compile(const std::string& text)
    {
        std::vector<ClockConstraint> terms;
        std::istringstream in(text);
        std::string name, op, sep;
        int32_t bound = 0;
        while (in >> name >> op >> bound) {
            int32_t c = 0;
            for (size_t i = 0; i < system->layout().clocks.size(); ++i) {
                if (system->layout().clocks[i]->getName() == name) {
                    c = static_cast<int32_t>(i);
                }
            }
            EXPECT_NE(c, 0) << name;
            if (op == "<" || op == "<=" || op == "==") {
                terms.push_back(model_testing::term(c, 0, bound, op == "<"));
            }
            if (op == ">" || op == ">=" || op == "==") {
                terms.push_back(model_testing::term(0, c, -bound, op == ">"));
            }
            in >> sep;
        }
        return std::make_shared<ClockExpr>(terms);
    }

    // A pooled state after a delay from the initial one, restricted to the clock condition,
    // with the partition number; the caller owns it.
    SymbolicState* delayedWhere(const std::string& condition, int32_t partition = 0)
    {
        SymbolicState* s = system->createInitialState();
        s->delay();
        s->poCounter = partition;
        SymbolicEvalContext context(s);
        compile(condition)->evaluate(context);
        return s;
    }

    void release()
    {
        for (SymbolicState* s : states) {
            s->release();
        }
        states.clear();
    }

    std::unique_ptr<QORL::Document> doc;
    std::unique_ptr<Compiler> compiler;
    std::shared_ptr<System> system;
    std::shared_ptr<zarn::POZarnStateStorage> storage;
    std::shared_ptr<zarn::POZarnSetGraph> graph;
    std::vector<SymbolicState*> states;
};

}  // namespace po_testing
