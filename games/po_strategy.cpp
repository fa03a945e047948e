// zarn::POStrategy: the strategy nodes built from the solved set graph, and their text.
#include "games/po_strategy.h"

#include <algorithm>

#include "games/po_set_graph.h"
#include "games/po_successor.h"
#include "model/system.h"
#include "pipeline/abstract_job.h"
#include "pipeline/errors.h"

namespace zarn {

namespace {

// Partition numbers are small masks: spread them over the top bits, which pick the bucket.
uint32_t partitionHash(int32_t partition)
{
    // The unsigned cast makes the product wrap instead of overflowing. Partitions 1 and 2 give
    // 0x9E3779B1 and 0x3C6EF362, which already differ in their top bits.
    return static_cast<uint32_t>(partition) * 0x9E3779B1u;
}

size_t slotIndex(int32_t action)
{
    // The waiting move, -1, gets index 0 and action 0 gets index 1. The list markers -2 and -3
    // must not come here: they would turn into huge indexes.
    return static_cast<size_t>(action + 1);
}

// The set whose moves the controller plays in the set: itself, or, for a set that an undecided
// set still stands for (never explored), that set's (each set its moves lead to stands for
// where they lead from the covered set).
POObservationSet* played(POObservationSet* set)
{
    // Covers may be chained, so the walk goes on until a set without the flag. It needs openCover
    // to be set on every flagged set.
    while ((set->flags & SET_COVERED) != 0) {
        set = set->openCover;
    }
    return set;
}

}  // namespace

POStrategy::POStrategy(std::shared_ptr<System> system, std::shared_ptr<AbstractJob> job)
    : system(std::move(system)), job(std::move(job))
{
    // The member is read because the parameter of the same name has been moved from. For 5 actions
    // this makes 6 slots, for -1 to 4; without a system the table stays empty.
    if (this->system != nullptr)
        actionSlots.assign(static_cast<size_t>(this->system->layout().actionCount) + 1, nullptr);
}

// The graph's sets are still alive here: the strategy shares the graph.
POStrategy::~POStrategy() = default;

namespace {

constexpr const char* NOT_PLAYABLE = "A partially observable strategy cannot be followed.";

}  // namespace

// Zone operations throw a different error from the play operations below, in line with
// isZoneStable answering false.
void POStrategy::delay(SymbolicState& /*state*/)
{
    throw pipeline::UnstableZoneStrategyUnsupported();
}

bool POStrategy::restrictTransition(SymbolicState& /*state*/, const Transition& /*transition*/)
{
    throw pipeline::UnstableZoneStrategyUnsupported();
}

bool POStrategy::delayInterval(const ConcreteState& /*state*/, const Edge* /*edge*/, double& /*lower*/,
                               double& /*upper*/)
{
    throw pipeline::QueryError(NOT_PLAYABLE);
}

std::pair<Edge*, double> POStrategy::nextMove(const ConcreteState& /*state*/, double /*bound*/)
{
    throw pipeline::QueryError(NOT_PLAYABLE);
}

double POStrategy::nextDelay(const ConcreteState& /*state*/)
{
    throw pipeline::QueryError(NOT_PLAYABLE);
}

bool POStrategy::isGoal(const ConcreteState& /*state*/)
{
    throw pipeline::QueryError(NOT_PLAYABLE);
}

pipeline::ActionWindow POStrategy::actionInterval(const ConcreteState& /*state*/, const Transition& /*transition*/)
{
    throw pipeline::QueryError(NOT_PLAYABLE);
}

void POStrategy::printResult(std::ostream& out)
{
    POObservationSet* const initial = setGraph != nullptr ? setGraph->getInitial() : nullptr;
    if (initial == nullptr) return;
    const char* heading = nullptr;
    // The two flags choose one of four texts, and each branch first checks that the graph agrees
    // about the initial set, printing a single line if it does not. The safety branches ask
    // isLosing and the others isWinning, so an undecided set passes the "not lose" and "can't win"
    // checks.
    if (!safety && winning) {
        if (!setGraph->isWinning(initial)) {
            out << "Initset is not winning.";
            return;
        }
        // On a second print build finds the existing node and adds nothing. Nodes are looked up by
        // set and not by kind, so the two flags must keep their values between prints.
        root = buildWin(initial);
        heading = "Displaying the strategies to win:\n\n";
    } else if (safety && winning) {
        if (setGraph->isLosing(initial)) {
            out << "Initset is losing.";
            return;
        }
        root = buildNotLose(initial);
        heading = "Displaying the strategies to not lose:\n\n";
    } else if (safety) {
        if (!setGraph->isLosing(initial)) {
            out << "Initset is not losing.";
            return;
        }
        root = buildLose(initial);
        heading = "Displaying strategies that you lose:\n\n";
    } else {
        if (setGraph->isWinning(initial)) {
            out << "Initset is winning.";
            return;
        }
        root = buildCannotWin(initial);
        heading = "Displaying strategies that you can't win:\n\n";
    }
    out << heading;
    printNodes(out);
}

POStrategy::Node* POStrategy::findNode(const POObservationSet* set) const
{
    const uint32_t hash = partitionHash(set->partition);
    for (base::HashTable::Node* n = nodesBySet.bucket(nodesBySet.bucketOf(hash)); n != nullptr; n = n->next) {
        auto* node = static_cast<Node*>(n);
        // Sets with the same partition share a hash, so the set's address is what identifies the
        // node.
        if (node->hash == hash && node->set == set) return node;
    }
    return nullptr;
}

POStrategy::Node* POStrategy::build(Build kind, POObservationSet* set)
{
    if (Node* found = findNode(set)) return found;

    // Depth first without recursion (set graphs may be deep): a frame per node whose
    // successors are being built, numbered in the order a recursive build would number them.
    struct Frame
    {
        Build successors;
        std::vector<Pending> pending;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto open = [&](Build k, POObservationSet* s) {
        Frame frame{k == Build::CANNOT_WIN ? Build::WIN : k, {}, 0};
        // makeNode fills the frame's pending list, so it has to run before the frame is moved onto
        // the stack.
        Node* node = makeNode(k, s, frame.pending);
        stack.push_back(std::move(frame));
        return node;
    };

    Node* const first = open(kind, set);
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.pending.size()) {
            stack.pop_back();
            continue;
        }
        // Copied, along with the kind below, because open pushes onto the stack, which may
        // reallocate and leave top dangling.
        const Pending pending = top.pending[top.next++];
        const Build successors = top.successors;
        Node* target = findNode(pending.target);
        // makeNode enters a node in nodesBySet before its successors are built, so a cycle in the
        // set graph meets the existing node here and the build ends.
        if (target == nullptr) target = open(successors, pending.target);
        // The choice pointer is still good after more nodes were made: neither a deque growing at
        // its end nor a forward_list moves its elements. The target may still lack its own
        // successors; only its address is needed.
        pending.choice->successors.push_back(target);
    }
    return first;
}

POStrategy::Choice* POStrategy::slot(Node& node, int32_t action)
{
    // Taken by reference so that the assignment below records the new choice in the table. Actions
    // 3, 5, 3 give the choices 5, 3: the third call returns the first one's choice.
    Choice*& choice = actionSlots[slotIndex(action)];
    if (choice == nullptr) {
        node.choices.push_front(Choice{action, {}});
        choice = &node.choices.front();
    }
    return choice;
}

POStrategy::Node* POStrategy::makeNode(Build kind, POObservationSet* set, std::vector<Pending>& pending)
{
    // The deque keeps node addresses stable, which nodesBySet, root and the successor lists all
    // depend on.
    Node& node = nodes.emplace_back();
    node.set = set;
    node.id = nextNodeId++;
    node.hash = partitionHash(set->partition);
    nodesBySet.insert(&node);

    // Swapped only after the node is filed: the node keeps its own set, hence its own
    // observations, while the moves come from the set that stands for it.
    set = played(set);
    const POEdgeList& edges = setGraph->outgoing(set);
    if (kind == Build::WIN || kind == Build::NOT_LOSE) {
        const std::vector<int32_t> actions =
            kind == Build::WIN
                ? std::vector<int32_t>(setGraph->winningActions(set).begin(), setGraph->winningActions(set).end())
                : safeActions(set);
        // The slots are filled first, so the loop below follows every edge of a chosen action,
        // wherever it leads, and skips edges whose slot is null.
        for (int32_t action : actions) slot(node, action);
        for (POSetEdge* edge : edges) {
            if (Choice* choice = actionSlots[slotIndex(edge->action)]) pending.push_back({edge->to, choice});
        }
    } else {
        for (POSetEdge* edge : edges) {
            // Here the target decides edge by edge, and an action gets a choice only once one of
            // its edges is followed.
            const bool follow = kind == Build::LOSE ? setGraph->isLosing(edge->to) : !setGraph->isWinning(edge->to);
            if (follow) pending.push_back({edge->to, slot(node, edge->action)});
        }
    }
    // The next node needs a table of nulls, or its edges would be added to this node's choices.
    // Clearing through the choices touches just the slots that were used.
    for (const Choice& choice : node.choices) actionSlots[slotIndex(choice.action)] = nullptr;
    // The last edge's target is therefore built first: if node 0 has new targets A then B, B
    // becomes node 1, and all that is first reached through B is numbered before A.
    std::reverse(pending.begin(), pending.end());
    return &node;
}

std::vector<int32_t> POStrategy::safeActions(POObservationSet* set)
{
    // Per action + 1: 0 unseen, 1 safe so far, 2 some edge reaches a losing set.
    std::vector<uint8_t> state(actionSlots.size(), 0);
    std::vector<int32_t> order;
    for (POSetEdge* edge : setGraph->outgoing(set)) {
        uint8_t& s = state[slotIndex(edge->action)];
        // Noted at the first edge only, as the state is nonzero afterwards, so an action cannot
        // appear twice.
        if (s == 0) order.push_back(edge->action);
        // State 2 is final: a later edge to a set that is not losing does not make the action safe
        // again. With edges 4 to a safe set, 7 to a losing one, 7 to a safe one and 2 to a safe
        // one, the result is 4, 2.
        if (s != 2) s = setGraph->isLosing(edge->to) ? 2 : 1;
    }
    std::vector<int32_t> safe;
    for (int32_t action : order) {
        if (state[slotIndex(action)] == 1) safe.push_back(action);
    }
    return safe;
}

void POStrategy::observations(std::ostream& out, uint32_t bits) const
{
    const size_t count = job->compiledCount();
    // Stopping at 32 keeps the shift below the width of the type, and stopping at count skips bits
    // that have no formula. Bits 5 print formulas 0 and 2.
    for (uint32_t i = 0; i < 32 && i < count; ++i) {
        if ((bits & (uint32_t{1} << i)) != 0) out << job->getFormula(i).toString() << "  ";
    }
}

void POStrategy::print(std::ostream& out, const Node& node)
{
    const auto f = static_cast<uint32_t>(node.set->partition);
    out << "Node n° " << node.id << "\n";
    if (node.choices.empty()) {
        out << "  Observations: ";
        observations(out, f);
        out << "\n  End Of Strategy\n\n";
        return;
    }
    for (const Choice& choice : node.choices) {
        out << "  ==> " << system->getActionName(choice.action) << "\n";
        for (const Node* successor : choice.successors) {
            const auto g = static_cast<uint32_t>(successor->set->partition);
            // With f = 6 and g = 3, bit 0 appears (3 & ~6 = 1) and bit 2 disappears (6 & ~3 = 4).
            // When the masks are equal only the GOTO line is printed.
            if ((g & ~f) != 0) {
                out << "    ++ (  ";
                observations(out, g & ~f);
                out << ")\n";
            }
            if ((f & ~g) != 0) {
                out << "    -- (  ";
                observations(out, f & ~g);
                out << ")\n";
            }
            out << "    GOTO " << successor->id << "\n";
        }
        out << "\n";
    }
    // Read from the set whose moves were used in makeNode, so that deadlocks and choices describe
    // the same set. They are shown only when the controller does not win.
    const POActionSet& deadlocks = setGraph->deadlocks(played(node.set));
    if (winning || deadlocks.empty()) return;
    out << "  ==> Deadlocks: ";
    auto action = deadlocks.begin();
    // The marker is recognised only at the front; anywhere else it would be passed to
    // getActionName as an action. The increment below steps over it, and when nothing follows, the
    // text ends with the words just printed.
    if (*action == ALL_ACTIONS) {
        out << "all actions except ";
        if (++action == deadlocks.end()) {
            out << "\n\n";
            return;
        }
    }
    for (; action != deadlocks.end(); ++action) out << system->getActionName(*action) << " ";
    out << "\n\n";
}

void POStrategy::printNodes(std::ostream& out)
{
    // makeNode appends and numbers nodes together, so the listing runs 0, 1, 2 and starts with the
    // initial set's node.
    for (const Node& node : nodes) print(out, node);
}

}  // namespace zarn
