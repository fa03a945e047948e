// The whole composition and its channel passes: the suffix of the copy channels, the
// observer's synchronisations moved onto the copies, and the committed-step flag.
//
// The observer never synchronises on the model's channels: each monitored emission is relayed
// to it on a copy named channel + suffix. The suffix is fixed before any copy exists, so that
// later passes know copies by the ending alone.
#include <stdexcept>
#include <string>

#include "query/composer.h"
#include "query/messages.h"

using QORL::expression_t;
using QORL::symbol_t;
using QORL::type_t;

void Composer::compose()
{
    buildObserver();
    chooseSuffix();
    // The split declares the copies it relays on before the observer moves onto them.
    splitMonitoredEmissions();
    renameObserverChannels();
    guardCommittedEmissions();
    recordMessageEndpoints();
    // Only now is the observer a process: no pass above treated its edges as the model's.
    symbol_t symbol;
    if (!lookupSymbol(document.observerName, symbol)) throw std::logic_error(query::msg::Unresolved_observer_TA_symbol);
    document.addProcess(*static_cast<QORL::instance_t*>(symbol.getData()), symbol.getPosition());
    DocumentBuilder::procPriority(std::string(document.observerName));
}

bool Composer::suffixInUse() const
{
    for (const QORL::variable_t& variable : document.globals.variables) {
        const type_t type = variable.uid.getType().strip();
        const bool channel = type.getKind() == QORL::CHANNEL ||
                             (type.getKind() == QORL::ARRAY && type.get(0).strip().getKind() == QORL::CHANNEL);
        if (channel && hasCopySuffix(variable.uid.getName())) return true;
    }
    return false;
}

void Composer::chooseSuffix()
{
    for (std::int32_t counter = 0; suffixInUse(); ++counter) suffix = numberedName("_o", counter);
}

void Composer::renameObserverChannels()
{
    for (QORL::edge_t& edge : observer->templ->edges) {
        if (edge.sync.empty()) continue;
        const symbol_t channel = edge.sync.getSymbol();
        if (channel.empty()) continue;
        const symbol_t copy = ensureChannel(edge.sync, channel.getName() + suffix);
        edge.sync = edge.sync.cloneDeepReplacing(channel, copy);
    }
}

namespace {

bool isCommitted(const QORL::location_t* location)
{
    return location != nullptr && location->uid.getType().is(QORL::COMMITTED);
}

}  // namespace

void Composer::guardCommittedEmissions()
{
    declareBoolVariable(nxtCmtName, false);
    for (QORL::edge_t& edge : observer->templ->edges) {
        if (isCommitted(edge.dst))
            edge.assign = addBoolAssign(edge.assign, nxtCmtName, true);
        else if (isCommitted(edge.src))
            edge.assign = addBoolAssign(edge.assign, nxtCmtName, false);
    }
    for (QORL::instance_t& process : document.processes) {
        for (QORL::edge_t& edge : process.templ->edges) {
            if (edge.sync.empty() || edge.sync.getSync() != 1 || !isCommitted(edge.src)) continue;
            const symbol_t channel = edge.sync.getSymbol();
            if (!channel.empty() && hasCopySuffix(channel.getName())) continue;  // a relay
            if (isMessageChannel(instantiate(edge.sync[0], process)))
                edge.guard = addFlagTest(edge.guard, nxtCmtName, false);
        }
    }
}
