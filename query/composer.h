// `Composer`: the observer composition of a scenario query. It readies the parsed model for
// an observer of the chart (translator.h) and adds the observer automaton and process.
#pragma once

#include <memory>

#include "query/translator.h"

class Composer : public Translator {
public:
    Composer(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario, std::shared_ptr<System> system);
    ~Composer() override;
};
