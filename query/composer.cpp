// The passes of the observer composition.
#include "query/composer.h"

#include <utility>

Composer::Composer(QORL::Document& document, Compiler* compiler, QORL::instance_t* scenario,
                   std::shared_ptr<System> system)
    : Translator(document, compiler, scenario, std::move(system))
{
}

Composer::~Composer() = default;

void Composer::buildObserver()
{
    prepareScenario();
    // The name must be settled before the template begins, since splitMonitoredEmissions later
    // compares against it to skip the observer's own template.
    QORL::symbol_t taken;
    while (lookupSymbol(observerTemplateName, taken)) observerTemplateName += "_o";
    beginTemplateFrom(chart(), observerTemplateName);
    chartSymbols = localCorrespondence(chart(), *currentTemplate);
    buildCutLocations();
    addIgnoreLoops();
    addColdExits();
    if (chart().hasPrechart) {
        addPrechartResets();
        if (chart().isInvariantChart()) addInvariantRestarts();
    }
    addErrorLocation();
    procEnd();

    // Each clash adds another ending: with obsTA and obsTA_o both taken, the name becomes
    // obsTA_o_o.
    std::string name = "obsTA";
    while (lookupSymbol(name, taken)) name += "_o";
    document.observerName = name;
    // renameObserverChannels and guardCommittedEmissions reach the observer's edges through this
    // member, so it must be set before they run.
    observer = addInstance(name, observerTemplateName, ownArguments(*scenario), scenario->unbound);
}
