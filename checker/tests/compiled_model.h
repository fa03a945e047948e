// A model document loaded, type-checked and compiled as the model checker compiles it (clock
// limit 0, then the clock count found), initialised, with the clock bounds of every location
// that extrapolation reads; and state formulas compiled against it. Shared by the search
// tests and the search benchmark (bench/checker_search.cpp).
#pragma once

#include "compiler/compiler.h"
#include "model/extrapolation_info.h"
#include "model/process.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "typecheck/model_loading.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace checker_testing {

class CompiledModel
{
public:
    QORL::Document doc;
    std::unique_ptr<Compiler> compiler;
    std::shared_ptr<System> system;

    // From an XML model file, or from a model text when fromFile is false: XML when it starts
    // with "<", else the textual model format. Throws when the model has errors.
    CompiledModel(const std::string& xml, bool fromFile)
    {
        int read = 0;
        if (fromFile) {
            read = QORL::loadXmlModelFile(xml.c_str(), doc, true, {});
        } else if (xml.rfind('<', 0) == 0) {
            read = QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {});
        } else {
            QORL::loadModelText(xml.c_str(), doc, true);
        }
        if (read != 0 || !doc.errors.empty()) {
            throw std::runtime_error("model does not load" +
                                     (doc.errors.empty() ? std::string() : ": " + doc.errors.front().message));
        }
        compiler = std::make_unique<Compiler>(doc);
        const std::shared_ptr<System> first = compiler->compile(0);
        system = compiler->compile(
            static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
        system->initialise();
        for (const std::shared_ptr<Process>& process : system->layout().processes) {
            process->computeLocationBounds(*system, ExtrapolationInfo());
        }
    }

    ~CompiledModel() { system->destruct(); }
    CompiledModel(const CompiledModel&) = delete;
    CompiledModel& operator=(const CompiledModel&) = delete;

    // A state formula over the model; throws when it does not type-check.
    std::shared_ptr<Expression> formula(const std::string& text)
    {
        const QORL::expression_t e = QORL::loadExpressionText(text.c_str(), doc, true);
        if (!doc.errors.empty()) throw std::runtime_error("formula does not check: " + text);
        return compiler->compileFormula(e, nullptr);
    }
};

}  // namespace checker_testing
