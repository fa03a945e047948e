// The channel priority relation of a system: a bit matrix over the default entry (index 0)
// and the channels (index = id), filled from the model's declarations, then closed and
// checked for cycles.
#include "model/system.h"

#include <boost/format.hpp>

#include <cassert>

namespace {

// Side of the square priority matrix.
size_t matrixSide(const std::vector<bool>& priorities, size_t channels)
{
    const size_t n = channels + 1;
    assert(priorities.size() == n * n && "the priority matrix is sized for the channels");
    (void)priorities;
    return n;
}

}  // namespace

void System::addChannelPriorities(const std::vector<int32_t>& higher, const std::vector<int32_t>& lower)
{
    const size_t n = matrixSide(layout_.priorities, size());
    for (int32_t h : higher) {
        for (int32_t l : lower) {
            assert(h >= 0 && static_cast<size_t>(h) < n && l >= 0 && static_cast<size_t>(l) < n);
            layout_.priorities[static_cast<size_t>(h) * n + static_cast<size_t>(l)] = true;
        }
    }
}

void System::addDefaultChannelPriorities(const std::vector<bool>& named)
{
    const size_t n = matrixSide(layout_.priorities, size());
    assert(named.size() >= n);
    for (size_t i = 1; i < n; ++i) {
        if (!named[i]) {
            continue;
        }
        for (size_t j = 1; j < n; ++j) {
            if (named[j]) {
                continue;
            }
            layout_.priorities[i * n + j] = layout_.priorities[i * n + 0];
            layout_.priorities[j * n + i] = layout_.priorities[0 * n + i];
        }
    }
}

std::string System::priorityEntryName(size_t entry) const
{
    if (entry == 0) {
        return "default";
    }
    if (entry <= channels.size() && !channels[entry - 1].name.empty()) {
        return channels[entry - 1].name;
    }
    return std::to_string(entry);
}

bool System::closeChannelPriorities(std::string& message)
{
    const size_t n = matrixSide(layout_.priorities, size());
    auto bit = [this, n](size_t r, size_t c) { return layout_.priorities[r * n + c]; };

    for (size_t k = 0; k < n; ++k) {
        for (size_t r = 0; r < n; ++r) {
            if (!bit(r, k)) {
                continue;
            }
            for (size_t c = 0; c < n; ++c) {
                if (bit(k, c)) {
                    layout_.priorities[r * n + c] = true;
                }
            }
        }
    }

    // A cycle is reported by two of its members, by name; a channel ordered below itself
    // alone is named twice.
    for (const bool distinct : {true, false}) {
        for (size_t r = 0; r < n; ++r) {
            for (size_t c = 0; c < n; ++c) {
                if ((c != r || !distinct) && bit(r, c) && bit(c, r)) {
                    message = (boost::format("$Inconsistent_priorities_for_channels %1% $and %2%") %
                               priorityEntryName(r) % priorityEntryName(c))
                                  .str();
                    return false;
                }
            }
        }
    }

    // Split the indices into classes: an index ordered against the first of its class
    // starts a class of its own.
    std::vector<size_t> label(n, 0);
    for (size_t p = 0; p + 1 < n; ++p) {
        for (size_t j = p + 1; j < n; ++j) {
            if (label[j] == label[p] && (bit(p, j) || bit(j, p))) {
                label[j] = p + 1;
            }
        }
    }
    for (size_t x = 0; x < n; ++x) {
        for (size_t y = 0; y < n; ++y) {
            if (label[x] != label[y] && !bit(x, y) && !bit(y, x)) {
                return true;
            }
        }
    }
    features_.totalPriorityOrder = true;
    return true;
}
