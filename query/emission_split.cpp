// Splitting of monitored emissions: an emission c! from A to B on a channel of the chart's
// messages becomes A -> N (the emission, guarded by mayFire, which it lowers) and N -> B (a
// relay on c's copy, which raises mayFire again), N a new committed location with B's
// invariant. The observer receives the relay at once, before any other monitored emission.
//
// The relay must emit on the element the emission used. Its channel expression names the
// storage behind reference parameters, and an index that reads a select variable or anything
// that may change before the relay (a variable) is handed over in a fresh template variable,
// assigned before the emission's own update runs. An emission whose edge leaves a branchpoint
// is refused: its guard is the entering edge's, so mayFire could not hold it back.
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/format.hpp>

#include "query/composer.h"
#include "query/messages.h"

using QORL::expression_t;
using QORL::symbol_t;
using QORL::type_t;

namespace {

/// The array dimensions of the channel expression, outermost subscript first: pointers to the
/// index slots of a deep copy, and the size type of each dimension.
struct Subscript
{
    expression_t* index;
    type_t size;
};

std::vector<Subscript> subscripts(expression_t& channel, const type_t& declared)
{
    std::vector<expression_t*> slots;  // last dimension first
    for (expression_t* node = &channel; !node->empty() && node->getKind() == QORL::ARRAY && node->getSize() == 2;
         node = &(*node)[0])
        slots.push_back(&(*node)[1]);
    std::vector<type_t> sizes;  // first dimension first
    for (type_t t = declared.strip(); t.getKind() == QORL::ARRAY; t = t.get(0).strip()) sizes.push_back(t.get(1));
    std::vector<Subscript> result;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const std::size_t dimension = slots.size() - 1 - i;
        result.push_back({slots[i], dimension < sizes.size() ? sizes[dimension] : type_t()});
    }
    return result;
}

/// Whether the index may have another value when the relay fires: it reads a select variable
/// of the edge or a symbol that is not constant.
bool mayChange(const expression_t& index, const QORL::frame_t& select)
{
    std::set<symbol_t> read;
    index.collectReadSymbols(read, false);
    for (const symbol_t& symbol : read) {
        if (symbol.empty()) return true;
        if (!select.empty() && select.getIndexOfSymbol(symbol) >= 0) return true;
        if (!symbol.getType().isConstant()) return true;
    }
    return false;
}

}  // namespace

void Composer::splitMonitoredEmissions()
{
    declareBoolVariable(mayFireName, true);

    // Everything is collected first, so that the edges added below are never split.
    std::vector<std::vector<QORL::edge_t>> collected;
    for (QORL::instance_t& process : document.processes) {
        std::vector<QORL::edge_t>& edges = collected.emplace_back();
        QORL::template_t& templ = *process.templ;
        if (templ.uid.getName() == observerTemplateName || !templ.isTA) continue;
        for (const QORL::edge_t& edge : templ.edges) {
            if (edge.sync.empty() || edge.sync.getSync() != 1) continue;
            if (!isMessageChannel(instantiate(edge.sync[0], process))) continue;
            if (edge.src == nullptr) {
                throw std::logic_error(
                    (boost::format(query::msg::Monitored_emission_out_of_a_branchpoint) % templ.uid.getName()).str());
            }
            edges.push_back(edge);
        }
    }

    auto list = collected.begin();
    for (QORL::instance_t& process : document.processes) {
        QORL::template_t& templ = *process.templ;
        std::int32_t counter = 0;
        std::int32_t handed = 0;
        for (const QORL::edge_t& split : *list) {
            // The committed location between the two halves.
            std::string name = numberedName("o_id", counter);
            symbol_t taken;
            while (templ.frame.resolve(name, taken)) name = "o_" + name;
            const expression_t invariant = split.dst != nullptr ? split.dst->invariant : expression_t();
            templ.addLocation(name, invariant, expression_t(), QORL::position_t::unknown());
            symbol_t middle;
            if (!templ.frame.resolve(name, middle)) throw std::logic_error(query::msg::Unresolved_symbol);
            middle.setType(middle.getType().createPrefix(QORL::COMMITTED));
            ++counter;

            // The relay's channel: the storage behind reference parameters, on the copy.
            const expression_t sync = instantiateReferences(split.sync, process);
            const symbol_t channel = sync.findSymbol();
            const symbol_t copy = ensureChannel(sync, channel.getName() + suffix);
            expression_t relay = sync.cloneDeepReplacing(channel, copy);
            expression_t handOver;
            for (const Subscript& subscript : subscripts(relay[0], channel.getType())) {
                if (!mayChange(*subscript.index, split.select)) continue;
                std::string variable = numberedName("o_index", handed++);
                while (templ.frame.resolve(variable, taken)) variable = "o_" + variable;
                const type_t type = subscript.size.empty() ? type_t::createPrimitive(QORL::INT) : subscript.size;
                document.addVariable(templ, type, variable, expression_t(), QORL::position_t::unknown());
                symbol_t stored;
                templ.frame.resolve(variable, stored);
                const expression_t target = expression_t::createIdentifier(stored, QORL::position_t::unknown());
                handOver = joinUpdate(handOver, expression_t::createBinary(QORL::ASSIGN, target, *subscript.index,
                                                                           position, target.getType()));
                *subscript.index = target;
            }

            // First half: the emission itself, with the edge's own selects, guard and update.
            expression_t update = split.assign;
            if (!handOver.empty())
                update = update.empty() || update.getKind() == QORL::CONSTANT ? handOver : joinUpdate(handOver, update);
            QORL::edge_t* first = templ.addEdge(split.src->uid, middle, false, "SKIP");
            first->sync = split.sync;
            first->assign = addBoolAssign(update, mayFireName, false);
            first->guard = addFlagTest(split.guard, mayFireName, true);
            first->select = split.select.empty() ? QORL::frame_t::createChildFrame(frames.back()) : split.select;

            // Second half: the relay into the original target.
            const symbol_t& target = split.dst != nullptr ? split.dst->uid : split.dstBranchpoint->uid;
            QORL::edge_t* second = templ.addEdge(middle, target, false, "SKIP");
            second->guard = newConstant(1);
            second->assign = makeBoolAssign(mayFireName, true);
            second->sync = relay;
            second->select = QORL::frame_t::createChildFrame(frames.back());

            removeEdgesNumbered(templ, split.nr);
        }
        ++list;
    }
}
