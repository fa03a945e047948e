// The stand-in learners: RefinementTree's per-action regression trees and the model-based
// M-learners over one partition per state. Trees only grow: a split leaf becomes an inner
// node in place, so node numbers that other learners hold (the M-learners' successors)
// stay valid.
#include "learning/kavlin/learners.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <utility>
#include <vector>

namespace kavlin {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Value iteration stops after this many sweeps even if values still move (cycles with a
// discount close to 1 converge slowly; the next batch goes on from there).
constexpr int MAX_SWEEPS = 100;

bool listed(const uint64_t* actions, uint64_t count, uint64_t action)
{
    // A count of 0 means no restriction. Otherwise the actions must be in ascending order, as the
    // binary search relies on it.
    return count == 0 || std::binary_search(actions, actions + count, action);
}

double better(bool minimise, double a, double b)
{
    return minimise ? std::min(a, b) : std::max(a, b);
}

void tabs(std::ostream& os, int indent)
{
    for (int i = 0; i < indent; ++i) {
        os << '\t';
    }
}

void printValue(std::ostream& os, double v)
{
    // NaN and both infinities come out as the same quoted string, since JSON has no number for
    // them.
    if (std::isfinite(v)) {
        os << v;
    } else {
        os << "\"inf\"";
    }
}

// The per-action object of both learners: {"n" : value-or-tree, ...} at the indentation, at
// 16 significant digits (left so for the rest of the stream, as the table printer does).
template <class Actions, class PrintAction>
void printActions(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& numbers, const Actions& actions,
                  PrintAction&& printAction)
{
    // Waiting (identity 0) first, then by number, not by identity: an edge's identity is its
    // address, whose order is the allocator's.
    std::vector<std::pair<uint64_t, uint64_t>> order;
    // The lookup inserts: an action missing from the map is added to it with number 0.
    for (const uint64_t action : actions) {
        order.emplace_back(numbers[action], action);
    }
    // False sorts before true, so the pair's first part puts identity 0 in front whatever its
    // number is; actions with equal numbers keep the order they came in.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
        return std::pair(a.second != 0, a.first) < std::pair(b.second != 0, b.first);
    });
    os.precision(16);
    tabs(os, indent);
    os << '{';
    bool first = true;
    for (const auto& [number, action] : order) {
        os << (first ? "\n" : ",\n");
        first = false;
        tabs(os, indent);
        os << '"' << number << "\" : ";
        printAction(action);
    }
    os << '\n';
    tabs(os, indent);
    os << '}';
}

}  // namespace

// RefinementTree

const RefinementTree::ActionTree* RefinementTree::find(uint64_t action) const
{
    // The trees are kept in ascending order of action, which update preserves by inserting at the
    // lower bound.
    const auto at = std::lower_bound(trees.begin(), trees.end(), action,
                                     [](const ActionTree& t, uint64_t a) { return t.action < a; });
    return at != trees.end() && at->action == action ? &*at : nullptr;
}

uint32_t RefinementTree::leafOf(const ActionTree& tree, const double* point, uint64_t n)
{
    uint32_t at = 0;
    // A negative var marks a leaf. Children are appended after their parent, so the node number
    // rises with each step and the descent ends.
    while (tree.nodes[at].var >= 0) {
        const Node& node = tree.nodes[at];
        at = detail::goesLow(point, n, node.var, node.bound) ? node.low : node.high;
    }
    return at;
}

qvar_t RefinementTree::lookup(uint64_t action, const double* point, uint64_t n) const
{
    const ActionTree* tree = find(action);
    if (tree == nullptr) {
        return qvar_t{NaN, 0.0, 0.0};
    }
    const Node& leaf = tree->nodes[leafOf(*tree, point, n)];
    // A split can leave a child without updates; it answers like an action that was not tried,
    // with NaN and a count of 0.
    if (leaf.updates == 0) {
        return qvar_t{NaN, 0.0, 0.0};
    }
    return qvar_t{leaf.value.mean, static_cast<double>(leaf.updates), leaf.value.variance};
}

double RefinementTree::getBestQ(const double* point, bool minimise, const uint64_t* actions, uint64_t count) const
{
    // Unbounded: the caller passes the point it has, whose length the trees grew on.
    constexpr uint64_t any = std::numeric_limits<uint64_t>::max();
    // When no listed action has a finite value here, this start value is returned: plus infinity
    // when minimising, minus infinity when maximising.
    double best = minimise ? infinity : -infinity;
    for (const ActionTree& tree : trees) {
        if (!listed(actions, count, tree.action)) {
            continue;
        }
        const Node& leaf = tree.nodes[leafOf(tree, point, point == nullptr ? 0 : any)];
        if (leaf.updates != 0 && std::isfinite(leaf.value.mean)) {
            best = better(minimise, best, leaf.value.mean);
        }
    }
    return best;
}

void RefinementTree::update(uint64_t action, const double* point, uint64_t n, double target, double,
                            const propts_t& options)
{
    auto at = std::lower_bound(trees.begin(), trees.end(), action,
                               [](const ActionTree& t, uint64_t a) { return t.action < a; });
    if (at == trees.end() || at->action != action) {
        // A new action begins with a single node, a root that is also a leaf.
        at = trees.insert(at, ActionTree{action, std::vector<Node>(1)});
    }
    ActionTree& tree = *at;
    const uint32_t leaf = leafOf(tree, point, n);
    Node& node = tree.nodes[leaf];
    // The count is set afresh from updates before each target is added, capped at alpha: with
    // alpha 20 and 50 updates so far, the target is added to a value that counts as 20. The field
    // updates keeps the full number, which lookup reports.
    node.value.count = static_cast<double>(std::min(node.updates, options.alpha));
    ++node.updates;
    node.value += target;
    // The leaf's value has taken the target by now; what is skipped is the buffering for a later
    // split. A leaf at the depth limit cannot split, and a target that is not finite would spoil
    // the means a split is chosen by.
    if (n == 0 || point == nullptr || node.depth >= detail::MAX_DEPTH || !std::isfinite(target)) {
        return;
    }
    detail::SampleBuffer::Sample sample;
    sample.target = target;
    if (node.samples.add(point, n, sample)) {
        const detail::SplitChoice choice = detail::bestSplit(node.samples, options);
        if (choice.found) {
            // This may move the nodes, so node must not be used afterwards.
            split(tree, leaf, choice);
        }
    }
}

void RefinementTree::split(ActionTree& tree, uint32_t leaf, const detail::SplitChoice& choice)
{
    const auto low = static_cast<uint32_t>(tree.nodes.size());
    // The children are appended before parent is bound, because growing the vector may move its
    // nodes. Nothing below grows it again, so parent and child stay valid to the end.
    tree.nodes.resize(tree.nodes.size() + 2);
    Node& parent = tree.nodes[leaf];
    parent.var = choice.var;
    parent.bound = choice.bound;
    parent.low = low;
    parent.high = low + 1;
    // Each part starts from the samples on its side: their mean and spread, counted as
    // that many updates.
    detail::Moments moments[2];
    const detail::SampleBuffer& samples = parent.samples;
    const uint64_t n = samples.dimensions();
    for (const int side : {0, 1}) {
        Node& child = tree.nodes[low + static_cast<uint32_t>(side)];
        child.depth = parent.depth + 1;
        for (uint32_t i = 0; i < samples.size(); ++i) {
            // The same test as in leafOf, so a sample lands in the child that a lookup of its
            // point will reach.
            const bool isLow = detail::goesLow(samples.point(i), n, choice.var, choice.bound);
            if (isLow == (side == 0)) {
                moments[side].add(samples.sample(i).target);
                if (child.depth < detail::MAX_DEPTH) {
                    child.samples.add(samples.point(i), n, samples.sample(i));
                }
            }
        }
        // Targets 2 and 4 on one side give that child mean 3 and 2 updates. The count can stay 0
        // here, since update sets it from updates before adding the next target.
        child.value = qvar_t{moments[side].mean, 0.0, moments[side].variance()};
        child.updates = static_cast<uint64_t>(moments[side].count);
    }
    // Released last, since both children are filled from this buffer. The parent is an inner node
    // now and buffers no more samples.
    parent.samples.release();
}

uint64_t RefinementTree::leafCount() const
{
    uint64_t leaves = 0;
    for (const ActionTree& tree : trees) {
        for (const Node& node : tree.nodes) {
            leaves += node.var < 0 ? 1 : 0;
        }
    }
    return leaves;
}

void RefinementTree::printNode(std::ostream& os, const ActionTree& tree, uint32_t at)
{
    const Node& node = tree.nodes[at];
    if (node.var < 0) {
        // A leaf without updates goes out as NaN, which printValue writes as the quoted string.
        printValue(os, node.updates != 0 ? node.value.mean : NaN);
        return;
    }
    os << "{\"var\":" << node.var << ",\"bound\":" << node.bound << ",\"low\":";
    printNode(os, tree, node.low);
    os << ",\"high\":";
    printNode(os, tree, node.high);
    os << '}';
}

void RefinementTree::print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions) const
{
    std::vector<uint64_t> order;
    for (const ActionTree& tree : trees) {
        order.push_back(tree.action);
    }
    // The actions come from the trees themselves, so find does not return null here.
    printActions(os, indent, actions, order, [&](uint64_t action) { printNode(os, *find(action), 0); });
}

// The M-learners

namespace detail {

template <class Self>
uint32_t MLearner<Self>::leafOf(const double* point, uint64_t n) const
{
    uint32_t at = 0;
    // One partition serves all actions of the state; the actions differ in the models held at its
    // leaves.
    while (nodes[at].var >= 0) {
        const Node& node = nodes[at];
        at = goesLow(point, n, node.var, node.bound) ? node.low : node.high;
    }
    return at;
}

template <class Self>
const typename MLearner<Self>::ActionModel* MLearner<Self>::model(uint32_t leaf, uint64_t action) const
{
    const std::vector<ActionModel>& models = nodes[leaf].models;
    // The models of a leaf are sorted by action, as modelFor inserts them. The pointer returned
    // holds until a model is inserted in this leaf or the nodes grow.
    const auto at = std::lower_bound(models.begin(), models.end(), action,
                                     [](const ActionModel& m, uint64_t a) { return m.action < a; });
    return at != models.end() && at->action == action ? &*at : nullptr;
}

template <class Self>
typename MLearner<Self>::ActionModel& MLearner<Self>::modelFor(uint32_t leaf, uint64_t action)
{
    std::vector<ActionModel>& models = nodes[leaf].models;
    auto at = std::lower_bound(models.begin(), models.end(), action,
                               [](const ActionModel& m, uint64_t a) { return m.action < a; });
    if (at == models.end() || at->action != action) {
        // Inserting shifts the later models, so a reference from an earlier call for the same leaf
        // may be stale after this.
        at = models.insert(at, ActionModel{});
        at->action = action;
    }
    return *at;
}

template <class Self>
qvar_t MLearner<Self>::lookup(uint64_t action, const double* point, uint64_t n) const
{
    const ActionModel* m = model(leafOf(point, n), action);
    if (m == nullptr) {
        return qvar_t{NaN, 0.0, 0.0};
    }
    // The value includes the discounted future, while count and variance describe the steps' own
    // values alone.
    return qvar_t{m->value, m->step.count, m->step.variance()};
}

template <class Self>
uint32_t MLearner<Self>::moveSet(const uint64_t* actions, uint64_t count)
{
    for (uint32_t i = 0; i < moveSets.size(); ++i) {
        const std::vector<uint64_t>& set = moveSets[i];
        // Sets are compared element by element, so the same moves in another order would get a
        // second number. The binary search in nodeValue needs them ascending.
        if (set.size() == count && std::equal(set.begin(), set.end(), actions)) {
            return i;
        }
    }
    // Sets are appended and not removed, so the numbers held by successors keep their meaning. An
    // empty set stands for no restriction.
    moveSets.emplace_back(actions, actions + count);
    return static_cast<uint32_t>(moveSets.size() - 1);
}

template <class Self>
double MLearner<Self>::nodeValue(uint32_t at, bool minimise, uint32_t moves) const
{
    const Node& node = nodes[at];
    // A successor recorded as a leaf may have been split since. Its value is then the mean of its
    // parts, weighted by the samples each has seen: with 3 and 1 samples and values 10 and 20,
    // 0.75 * 10 + 0.25 * 20 = 12.5. Parts without any samples count half each.
    if (node.var >= 0) {
        const double low = static_cast<double>(nodes[node.low].samplesSeen);
        const double high = static_cast<double>(nodes[node.high].samplesSeen);
        const double share = low + high > 0.0 ? low / (low + high) : 0.5;
        return share * nodeValue(node.low, minimise, moves) + (1.0 - share) * nodeValue(node.high, minimise, moves);
    }
    const std::vector<uint64_t>& available = moveSets[moves];
    double best = minimise ? infinity : -infinity;
    for (const ActionModel& m : node.models) {
        if (std::isfinite(m.value) &&
            (available.empty() || std::binary_search(available.begin(), available.end(), m.action))) {
            best = better(minimise, best, m.value);
        }
    }
    // A leaf where no available action has a finite value yet counts as 0, so that no infinity
    // spreads through the backups.
    return std::isfinite(best) ? best : 0.0;
}

template <class Self>
double MLearner<Self>::backup(const ActionModel& m, const std::vector<Self>& regressors, bool minimise) const
{
    double future = 0.0;
    if (discount != 0.0 && m.step.count > 0.0) {
        for (const Successor& s : m.next) {
            // Index 0 stands for an unknown successor. It adds no future value, but its steps
            // still count in the divisor.
            if (s.index != 0 && s.index < regressors.size()) {
                const MLearner& to = regressors[s.index];
                future += static_cast<double>(s.count) / m.step.count * to.nodeValue(s.node, minimise, s.moves);
            }
        }
    }
    // Example: four steps of mean 5, three of them to a node worth 8 and one to an unknown
    // successor, with discount 0.5, give 5 + 0.5 * (3/4 * 8) = 8.
    return m.step.mean + discount * future;
}

template <class Self>
double MLearner<Self>::addSample(uint64_t n, const double* fromPoint, const double* toPoint, const uint64_t* actions,
                                 uint64_t count, uint64_t action, uint64_t toIndex, double value,
                                 std::vector<Self>& regressors, bool minimise, double, const propts_t& options)
{
    // Kept in the learner because valueIteration calls backup later without any options.
    discount = options.discount;
    const bool toKnown = toIndex != 0 && toIndex < regressors.size();
    // The successor's leaf is found before this learner changes (it may be this one).
    const uint32_t toNode = toKnown ? regressors[toIndex].leafOf(toPoint, toPoint == nullptr ? 0 : n) : 0;
    // The set is numbered in the successor's learner, whose nodeValue will look it up there.
    const uint32_t toMoves = toKnown ? regressors[toIndex].moveSet(actions, count) : 0;
    const uint32_t leaf = leafOf(fromPoint, fromPoint == nullptr ? 0 : n);
    {
        // This reference lives in a block of its own: the split further down moves nodes and
        // clears the leaf's models.
        ActionModel& m = modelFor(leaf, action);
        m.step.add(value);
        // With an unknown successor the node and the move set are 0 as well, so all such steps
        // share one entry.
        const uint64_t recorded = toKnown ? toIndex : 0;
        const auto to = std::find_if(m.next.begin(), m.next.end(), [&](const Successor& s) {
            return s.index == recorded && s.node == toNode && s.moves == toMoves;
        });
        if (to == m.next.end()) {
            m.next.push_back(Successor{recorded, toNode, 1, toMoves});
        } else {
            ++to->count;
        }
        // Called after both the step and its successor are counted, since backup divides the one
        // count by the other.
        m.value = backup(m, regressors, minimise);
    }
    ++nodes[leaf].samplesSeen;
    // Read before a split can happen, as splitting removes the models of this leaf.
    const double result = model(leaf, action)->value;
    // The step is already in the model at this point; without a point, at the depth limit or with
    // a value that is not finite it is just not buffered for splitting.
    if (n == 0 || fromPoint == nullptr || nodes[leaf].depth >= MAX_DEPTH || !std::isfinite(value)) {
        return result;
    }
    SampleBuffer::Sample sample;
    sample.group = action;
    sample.reward = value;
    sample.toIndex = toKnown ? toIndex : 0;
    sample.toNode = toNode;
    sample.toMoves = toMoves;
    // The split is chosen by reward plus discounted successor value as estimated now: reward 2,
    // discount 0.5 and a successor worth 10 give 7. It is not refreshed when that estimate
    // changes; split rebuilds the models from the reward and the successor instead.
    sample.target = value + (toKnown ? discount * regressors[toIndex].nodeValue(toNode, minimise, toMoves) : 0.0);
    if (nodes[leaf].samples.add(fromPoint, n, sample)) {
        const SplitChoice choice = bestSplit(nodes[leaf].samples, options);
        if (choice.found) {
            split(leaf, choice, regressors, minimise);
        }
    }
    return result;
}

template <class Self>
void MLearner<Self>::split(uint32_t leaf, const SplitChoice& choice, const std::vector<Self>& regressors, bool minimise)
{
    const auto low = static_cast<uint32_t>(nodes.size());
    // Done before any reference is taken, since growth may move the nodes. The modelFor calls
    // below insert into a child's models and leave the nodes where they are.
    nodes.resize(nodes.size() + 2);
    Node& parent = nodes[leaf];
    parent.var = choice.var;
    parent.bound = choice.bound;
    parent.low = low;
    parent.high = low + 1;
    const SampleBuffer& samples = parent.samples;
    const uint64_t n = samples.dimensions();
    // Each part starts from the steps buffered on its side.
    for (uint32_t i = 0; i < samples.size(); ++i) {
        const SampleBuffer::Sample& s = samples.sample(i);
        const uint32_t child = goesLow(samples.point(i), n, choice.var, choice.bound) ? low : low + 1;
        Node& part = nodes[child];
        part.depth = nodes[leaf].depth + 1;
        // The parts count the buffered steps, so their weights in nodeValue start from the
        // buffer's shares.
        ++part.samplesSeen;
        ActionModel& m = modelFor(child, s.group);
        // The plain reward goes in, not the target: backup adds the future itself, which would
        // otherwise count twice.
        m.step.add(s.reward);
        const auto to = std::find_if(m.next.begin(), m.next.end(), [&](const Successor& x) {
            return x.index == s.toIndex && x.node == s.toNode && x.moves == s.toMoves;
        });
        if (to == m.next.end()) {
            m.next.push_back(Successor{s.toIndex, s.toNode, 1, s.toMoves});
        } else {
            ++to->count;
        }
        if (part.depth < MAX_DEPTH) {
            part.samples.add(samples.point(i), n, s);
        }
    }
    // The loop set the depth of parts that got a sample; this covers a part that got none.
    nodes[low].depth = nodes[low + 1].depth = nodes[leaf].depth + 1;
    nodes[leaf].samples.release();
    // An inner node keeps no models, so valueIteration and print, which pass over all nodes, meet
    // those of leaves alone.
    nodes[leaf].models.clear();
    for (const uint32_t child : {low, low + 1}) {
        for (ActionModel& m : nodes[child].models) {
            // Valued once all steps are in, because the shares of the successors depend on the
            // final counts.
            m.value = backup(m, regressors, minimise);
        }
    }
}

template <class Self>
void MLearner<Self>::valueIteration(std::vector<Self>& regressors, bool minimise)
{
    for (int sweep = 0; sweep < MAX_SWEEPS; ++sweep) {
        bool moved = false;
        for (Self& learner : regressors) {
            MLearner& self = learner;
            for (Node& node : self.nodes) {
                for (ActionModel& m : node.models) {
                    // Values are replaced in place, so later backups in the same sweep already use
                    // the new ones.
                    const double v = self.backup(m, regressors, minimise);
                    // The tolerance is relative above 1 and absolute below: 0.001 for a value of
                    // 1000, 0.000001 for 0.1. Written as a negation, the test also lets NaN
                    // through to the next line, where a value that was and stays without a finite
                    // number does not count as movement.
                    if (!(std::fabs(v - m.value) <= 1e-6 * std::max(1.0, std::fabs(v)))) {
                        moved = moved || std::isfinite(v) || std::isfinite(m.value);
                    }
                    m.value = v;
                }
            }
        }
        if (!moved) {
            return;
        }
    }
}

template <class Self>
uint64_t MLearner<Self>::leafCount() const
{
    uint64_t leaves = 0;
    for (const Node& node : nodes) {
        leaves += node.var < 0 ? 1 : 0;
    }
    return leaves;
}

template <class Self>
void MLearner<Self>::printNode(std::ostream& os, uint32_t at, uint64_t action) const
{
    const Node& node = nodes[at];
    if (node.var < 0) {
        const ActionModel* m = model(at, action);
        // An action not taken in this part of the partition prints as NaN does.
        printValue(os, m != nullptr ? m->value : NaN);
        return;
    }
    os << "{\"var\":" << node.var << ",\"bound\":" << node.bound << ",\"low\":";
    printNode(os, node.low, action);
    os << ",\"high\":";
    printNode(os, node.high, action);
    os << '}';
}

template <class Self>
void MLearner<Self>::print(std::ostream& os, int indent, std::map<uint64_t, uint64_t>& actions,
                           const std::vector<Self>&) const
{
    std::vector<uint64_t> order;
    for (const Node& node : nodes) {
        for (const ActionModel& m : node.models) {
            order.push_back(m.action);
        }
    }
    // std::unique drops equal neighbours only, so the actions gathered from several leaves are
    // sorted first.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    // Each action is printed over the whole shared partition, starting at the root.
    printActions(os, indent, actions, order, [&](uint64_t action) { printNode(os, 0, action); });
}

// The member templates are defined in this source file, so the two learners are instantiated here
// for the others to link against.
template class MLearner<MLearning>;
template class MLearner<SimpleMLearning>;

}  // namespace detail

}  // namespace kavlin
