// A model document (XML) loaded, compiled as the model checker compiles it (clock limit 0,
// then the clock count found) and initialised, for the benchmarks that run compiled models.
#pragma once

#include "compiler/compiler.h"
#include "model/system.h"
#include "modeldoc/document.h"
#include "typecheck/model_loading.h"

#include <memory>
#include <string>

namespace bench_models {

class CompiledDocument
{
public:
    QORL::Document doc;
    std::unique_ptr<Compiler> compiler;
    // Null while nothing is compiled.
    std::shared_ptr<System> system;

    CompiledDocument() = default;
    CompiledDocument(const CompiledDocument&) = delete;
    CompiledDocument& operator=(const CompiledDocument&) = delete;
    ~CompiledDocument()
    {
        if (system != nullptr) {
            system->destruct();
        }
    }

    // False when the document does not load without errors.
    bool load(const std::string& xml)
    {
        if (QORL::loadXmlModelBuffer(xml.c_str(), doc, true, {}) != 0 || doc.hasErrors()) {
            return false;
        }
        compiler = std::make_unique<Compiler>(doc);
        const std::shared_ptr<System> first = compiler->compile(0);
        system = compiler->compile(
            static_cast<int32_t>(first->layout().clocks.size() + first->layout().hybridClocks.size()));
        system->initialise();
        return true;
    }
};

}  // namespace bench_models
