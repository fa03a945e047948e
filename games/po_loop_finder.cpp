// The loops of one observation set's exploration: equal-zone edges recorded per successor,
// then, per action class, the strongly connected components of the edges that count for it.
#include "games/po_loop_finder.h"

#include <algorithm>
#include <cstdint>

#include "games/po_pw_list.h"

namespace zarn {

// The number kept in the entry is only a hint, believed when `nodes` holds this very entry at that
// index. That is why `clear` can drop `nodes` without resetting the entries.
uint32_t POLoopFinder::node(POPWEntry* entry)
{
    // A number from another exploration (one an exception cut short) is not this one's.
    const uint32_t known = entry->loopNode;
    if (known < nodes.size() && nodes[known] == entry) {
        return known;
    }
    const auto made = static_cast<uint32_t>(nodes.size());
    entry->loopNode = made;
    nodes.push_back(entry);
    return made;
}

void POLoopFinder::record(POPWEntry* to, const POActionList& list)
{
    // An empty list names no action, and `front()` below needs at least one element.
    if (source == nullptr || to == nullptr || list.empty()) {
        return;
    }
    Edge edge{};
    edge.from = node(source);
    edge.to = node(to);
    edge.all = list.front() == ALL_ACTIONS;
    edge.delay = delaying != nullptr && *delaying;
    edge.begin = static_cast<uint32_t>(actions.size());
    // The negative marker is left out because `all` already carries it: [ALL_ACTIONS, 3] stores
    // just 3.
    for (int32_t a : list) {
        if (a >= 0) {
            actions.push_back(a);
        }
    }
    edge.end = static_cast<uint32_t>(actions.size());
    edges.push_back(edge);
}

// Tarjan's algorithm, linear in nodes and edges. It reads `firstEdge` and `order`, so `looping`
// must build them first.
template <typename Counts>
bool POLoopFinder::hasLoop(Counts counts)
{
    constexpr uint32_t none = UINT32_MAX;
    const auto n = static_cast<uint32_t>(nodes.size());
    number.assign(n, none);
    lowest.assign(n, 0);
    component.assign(n, none);
    open.clear();
    path.clear();
    uint32_t counter = 0;
    uint32_t components = 0;
    // Without recursion: `path` holds the search path with the next edge of each node; a
    // node stays in `open` until its component is known.
    for (uint32_t start = 0; start < n; ++start) {
        if (number[start] != none) {
            continue;
        }
        number[start] = lowest[start] = counter++;
        open.push_back(start);
        path.emplace_back(start, firstEdge[start]);
        while (!path.empty()) {
            const uint32_t v = path.back().first;
            const uint32_t k = path.back().second;
            if (k < firstEdge[v + 1]) {
                // Advanced before the edge is followed, so the search resumes at the next edge
                // once the target's subtree is done.
                ++path.back().second;
                const Edge& edge = edges[order[k]];
                if (!counts(edge)) {
                    continue;
                }
                const uint32_t w = edge.to;
                if (number[w] == none) {
                    number[w] = lowest[w] = counter++;
                    open.push_back(w);
                    path.emplace_back(w, firstEdge[w]);
                } else if (component[w] == none) {
                    lowest[v] = std::min(lowest[v], number[w]);
                }
                continue;
            }
            path.pop_back();
            // Nothing v reaches is older and still open, so v and all above it in `open` form one
            // component.
            if (lowest[v] == number[v]) {
                uint32_t w = none;
                do {
                    w = open.back();
                    open.pop_back();
                    component[w] = components;
                } while (w != v);
                ++components;
            }
            // Does what a return from recursion would: the parent inherits the lowest number its
            // child reached.
            if (!path.empty()) {
                const uint32_t u = path.back().first;
                lowest[u] = std::min(lowest[u], lowest[v]);
            }
        }
    }
    for (const Edge& edge : edges) {
        // Both ends in one component means a path leads back, so the edge lies on a cycle; an edge
        // from a node to itself counts too.
        if (!edge.delay && counts(edge) && component[edge.from] == component[edge.to]) {
            return true;
        }
    }
    return false;
}

POActionList POLoopFinder::looping()
{
    POActionList result;
    if (edges.empty()) {
        return result;
    }
    // The edges by source, for the searches.
    const auto n = static_cast<uint32_t>(nodes.size());
    // Counts go one slot up so that the running sum gives start offsets. Sources 0, 2, 0 give
    // counts [0, 2, 0, 1], offsets [0, 2, 2, 3] and `order` [0, 2, 1].
    firstEdge.assign(n + 1, 0);
    for (const Edge& edge : edges) {
        ++firstEdge[edge.from + 1];
    }
    for (uint32_t v = 0; v < n; ++v) {
        firstEdge[v + 1] += firstEdge[v];
    }
    order.resize(edges.size());
    {
        std::vector<uint32_t> next(firstEdge.begin(), firstEdge.end() - 1);
        for (uint32_t k = 0; k < edges.size(); ++k) {
            order[next[edges[k].from]++] = k;
        }
    }
    // If all edges together close no cycle, no action's subset can, which saves a search per
    // action.
    if (!hasLoop([](const Edge&) { return true; })) {
        return result;
    }

    auto names = [this](const Edge& edge, int32_t a) {
        const bool listed =
            std::find(actions.begin() + edge.begin, actions.begin() + edge.end, a) != actions.begin() + edge.end;
        // An explicit list counts when it names a, a complement list when it does not.
        return listed != edge.all;
    };
    // Sorted as a copy, since the edges index into `actions` by position.
    std::vector<int32_t> named(actions.begin(), actions.end());
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());

    POActionList kept;
    for (int32_t a : named) {
        const bool loops = hasLoop([&](const Edge& edge) { return names(edge, a); });
        (loops ? result : kept).push_back(a);
    }
    const bool othersLoop = hasLoop([](const Edge& edge) { return edge.all; });
    if (othersLoop) {
        // Every action loops but those kept.
        kept.push_front(ALL_ACTIONS);
        // With one discrete self-loop under [ALL_ACTIONS, 3], action 3 is kept and the answer is
        // [ALL_ACTIONS, 3]; `result` is dropped, as the complement form covers its actions.
        return kept;
    }
    return result;
}

void POLoopFinder::clear()
{
    // With no source, `record` ignores successors until `setSource` is called again.
    source = nullptr;
    nodes.clear();
    edges.clear();
    actions.clear();
}

}  // namespace zarn
