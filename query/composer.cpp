// The passes of the observer composition.
#include "query/composer.h"

#include <utility>

Composer::Composer(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario,
                   std::shared_ptr<System> system)
    : Translator(document, compiler, scenario, std::move(system)) {}

Composer::~Composer() = default;
