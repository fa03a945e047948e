// The strategy file of learned strategies: a JSON text naming the actions, the state and point
// variables and the location names of the model, then one regressor per learned discrete
// state. The frame is written here (AbstractLearningStrategy::write); each strategy writes
// its regressors (writeRegressors) with the helpers below.
//
// Actions: the controllable edges that do not receive on a channel, the system's static
// processes in order and each process's edges in order, numbered 0, 1, ...; the wait move
// (identity 0) gets the next number. Regressors know a move by the representative of its
// edge's action, which may be an edge that is not listed: a representative takes the number
// of the first listed edge it stands for, unless it is listed itself.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

class Edge;
class System;

namespace learning {

// Action identity (an edge's address, 0 for waiting) to its number in the file.
using ActionNumbers = std::map<uint64_t, uint64_t>;

// Whether the edge is an action of the file: controllable and not receiving.
bool isFileAction(const Edge& edge);
// The edges of the file's actions in their order.
std::vector<Edge*> fileActionEdges(const System& system);
// The numbers of the listed edges, the wait move and the representatives of the listed
// edges' actions.
ActionNumbers numberActions(const std::vector<Edge*>& listed);

// The number of an action a regressor holds; Bug when the file has none for it.
uint64_t fileActionNumber(const ActionNumbers& numbers, uint64_t action);
// The Bug of a regressor action without a number.
[[noreturn]] void throwUnknownFileAction();

// The file numbers of a regressor's entries in the order they are written, each with its
// entry's position: waiting first (its identity, 0, is the lowest), then by number (equal
// numbers in entry order). Regressors keep their entries in identity order, which for edges
// follows where they happen to sit in memory; written by number, the file does not.
// Bug for an entry whose action has no number.
template <class Entries, class ActionOf>
std::vector<std::pair<uint64_t, size_t>> inFileOrder(const ActionNumbers& numbers, const Entries& entries,
                                                     ActionOf&& actionOfEntry)
{
    std::vector<std::tuple<bool, uint64_t, size_t>> order;
    order.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint64_t action = actionOfEntry(entries[i]);
        order.emplace_back(action != 0, fileActionNumber(numbers, action), i);
    }
    std::sort(order.begin(), order.end());
    std::vector<std::pair<uint64_t, size_t>> written;
    written.reserve(order.size());
    for (const auto& [edge, number, i] : order) {
        written.emplace_back(number, i);
    }
    return written;
}

// The text with ", \ and control characters escaped as JSON wants them; other bytes
// unchanged. No quotes around it.
void writeJsonEscaped(std::ostream& os, std::string_view text);
// count tab characters.
void writeTabs(std::ostream& os, int count);

}  // namespace learning
