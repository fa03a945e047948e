// Message endpoints and ignore loops: the observer tells the chart's messages apart by their
// channel and by the numbers of the two processes, which the model's edges store in "src"
// (the sender) and "dst" (the receiver); communication the chart does not talk about is
// received by self-loops on every location of the observer that is not committed.
#include <string>
#include <vector>

#include "compiler/compiler.h"
#include "model/expression_analyser.h"
#include "query/composer.h"

using QORL::expression_t;

std::vector<expression_t> Translator::collectSynchronisations()
{
    std::vector<expression_t> collected;
    const auto collect = [&](const expression_t& sync) {
        if (!containsSameOperand(collected, sync)) collected.push_back(sync);
    };
    for (const QORL::instance_t& process : document.processes) {
        for (const QORL::edge_t& edge : process.templ->edges) {
            if (edge.sync.empty()) continue;
            const expression_t sync = instantiate(edge.sync, process);
            const expression_t channel = sync[0];
            if (channel.getSize() > 1 && channel[1].getType().is(QORL::RANGE)) {
                // One entry per element the index may select (c[i] with a select i : int[0,2]).
                const auto range = compiler->analyser->getRange(channel[1]);
                for (std::int64_t v = range.low; v <= range.high; ++v) {
                    expression_t element = sync.cloneDeep();
                    element[0][1] = newConstant(static_cast<std::int32_t>(v));
                    collect(element);
                }
            } else {
                collect(sync);
            }
        }
    }
    return collected;
}

bool Translator::isNewEndpointPair(const QORL::message_t& message,
                                   const std::vector<const QORL::message_t*>& list) const
{
    const auto number = [this](const QORL::instance_line_t* line) {
        return line == nullptr || line->uid.empty() ? 0 : processNumber(line->uid.getName());
    };
    for (const QORL::message_t* other : list) {
        if (number(other->src) == number(message.src) && number(other->dst) == number(message.dst)) return false;
    }
    return true;
}

void Translator::addIgnoreLoops()
{
    for (const expression_t& sync : collectSynchronisations()) {
        const expression_t channel = sync[0];
        if (!isMessageChannel(channel)) continue;
        const std::string text = channel.toString();
        std::vector<const QORL::message_t*> pairs;
        for (const QORL::message_t& message : chart().messages) {
            if (message.label.empty() || message.label.getSize() == 0) continue;
            if (instantiate(message.label[0], *scenario).toString() == text && isNewEndpointPair(message, pairs))
                pairs.push_back(&message);
        }
        for (const QORL::location_t& location : openTemplate().locations) {
            if (location.uid.getType().is(QORL::COMMITTED)) continue;
            expression_t guard;
            for (const QORL::message_t* message : pairs) {
                guard = joinGuard(guard, expression_t::createUnary(QORL::NOT, makeEndpointGuard(*message),
                                                                   QORL::position_t::unknown(), QORL::type_t()));
            }
            const std::string name = location.uid.getName();
            addObserverEdge(name, name, guard, expression_t::createSync(channel, 0, QORL::position_t::unknown()),
                            pairs.empty() ? expression_t() : makeSrcDstReset());
        }
    }
}

void Composer::recordMessageEndpoints()
{
    for (QORL::instance_t& process : document.processes) {
        const std::int32_t number = processNumber(process.uid.getName());
        for (QORL::edge_t& edge : process.templ->edges) {
            if (edge.sync.empty()) continue;
            if (!isMessageChannel(instantiate(edge.sync[0], process))) continue;
            // Edges on the observer's copy channels are relays, not messages.
            const QORL::symbol_t channel = edge.sync.getSymbol();
            if (!channel.empty() && hasCopySuffix(channel.getName())) continue;
            edge.assign = addAssign(edge.assign, edge.sync.getSync() == 1 ? srcName : dstName, number);
        }
    }
}
