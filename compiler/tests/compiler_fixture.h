// A compiler over a model text, with hand-made layouts of global declarations for tests that
// need cells of known values: each helper creates the declaration's variables again in the
// System and moves its node's size, bounds and offset onto them.
#pragma once

#include "compiler/compiler.h"
#include "model/system.h"
#include "typecheck/model_loading.h"
#include "vm/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace compiler_testing {

class CompilerTest : public ::testing::Test
{
protected:
    // Loads the declarations followed by a one-location process, and compiles. Code emitted
    // afterwards is kept as the emitter writes it (the optimiser has tests of its own).
    void load(const std::string& declarations)
    {
        loadDocument(declarations);
        compiler->compile(0);
        compiler->program->optimising = false;
    }

    // Loads the declarations followed by a one-location process into a new compiler, which
    // compiles nothing yet.
    void loadDocument(const std::string& declarations)
    {
        const std::string text = declarations + "\nprocess P() { int local; state a; init a; } system P;";
        // Thrown, not asserted: the test body must not go on without a compiler.
        if (!QORL::loadModelText(text.c_str(), doc, true)) {
            throw std::runtime_error("model does not load: " +
                                     (doc.errors.empty() ? std::string() : doc.errors.front().message));
        }
        compiler = std::make_unique<Compiler>(doc);
    }

    // Loads a whole model text (declarations, processes and system line) into a new compiler;
    // throws when the model has errors.
    void loadModel(const std::string& text)
    {
        if (!QORL::loadModelText(text.c_str(), doc, true)) {
            if (doc.errors.empty()) {
                throw std::runtime_error("model does not load");
            }
            // The message and the text from the fault on.
            const auto& error = doc.errors.front();
            throw std::runtime_error("model does not load: " + error.message + " at \"" +
                                     text.substr(std::min<size_t>(error.position.start, text.size())) + "\"");
        }
        compiler = std::make_unique<Compiler>(doc);
    }

    // Compiles as the model checker does: with clock limit 0, then with the clock count of
    // the first System, keeping the second.
    std::shared_ptr<System> compileTwice()
    {
        const std::shared_ptr<System> first = compiler->compile(0);
        const auto clocks = static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size());
        return compiler->compile(clocks);
    }

    QORL::expression_t parse(const std::string& text)
    {
        QORL::expression_t e = QORL::loadExpressionText(text.c_str(), doc, true);
        EXPECT_FALSE(e.empty()) << text;
        EXPECT_TRUE(doc.errors.empty()) << text << ": " << (doc.errors.empty() ? "" : doc.errors.front().message);
        return e;
    }

    Symbol& global(const std::string& name)
    {
        for (const std::shared_ptr<Symbol>& child : compiler->rootSymbol->children) {
            if (child->name == name) {
                return *child;
            }
        }
        throw std::logic_error("no global " + name);
    }

    // One integer state variable per cell, the first at the node's absolute offset.
    void layoutCells(Symbol& node, int32_t cells, int32_t initial = 0)
    {
        System& system = *compiler->system;
        node.setAbsoluteOffset(static_cast<int32_t>(system.layout().variables.size()));
        node.size = cells;
        for (int32_t i = 0; i < cells; ++i) {
            system.makeStateVariable(node.name, -1000, 1000, initial + i, false);
        }
    }

    Symbol& layoutInt(const std::string& name, int32_t initial = 0)
    {
        Symbol& node = global(name);
        layoutCells(node, 1, initial);
        return node;
    }

    // An array of one-cell elements with the given index bounds.
    Symbol& layoutArray(const std::string& name, int32_t lower, int32_t upper)
    {
        Symbol& node = global(name);
        node.arrayLower = lower;
        node.arrayUpper = upper;
        node.children.front()->size = 1;
        layoutCells(node, upper - lower + 1);
        return node;
    }

    // A record whose fields are one cell each, at offsets 0, 1, ...
    Symbol& layoutRecord(const std::string& name)
    {
        Symbol& node = global(name);
        int32_t offset = 0;
        for (const std::shared_ptr<Symbol>& field : node.children) {
            field->size = 1;
            field->offset = offset++;
        }
        layoutCells(node, offset);
        return node;
    }

    Symbol& layoutDouble(const std::string& name)
    {
        Symbol& node = global(name);
        System& system = *compiler->system;
        node.setAbsoluteOffset(static_cast<int32_t>(system.layout().variables.size()));
        node.size = 1;
        system.makeFPVariable(name, false, 0.0);
        return node;
    }

    // A constant cell (a constant, or a channel holding its number).
    Symbol& layoutConstant(const std::string& name, int32_t number)
    {
        Symbol& node = global(name);
        System& system = *compiler->system;
        node.setAbsoluteOffset(static_cast<int32_t>(system.layout().variables.size()));
        node.size = 1;
        system.makeConstantVariable(number, false);
        return node;
    }

    Program& program() { return *compiler->program; }

    // The code words from address on.
    std::vector<int32_t> codeFrom(int32_t address) const
    {
        const std::vector<int32_t>& code = compiler->program->code;
        return {code.begin() + address, code.end()};
    }

    static int32_t op(Opcode opcode) { return static_cast<int32_t>(opcode); }

    QORL::Document doc;
    std::unique_ptr<Compiler> compiler;
};

}  // namespace compiler_testing
