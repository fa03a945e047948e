// Scopes of a parsed model: the shared handle `frame_t`.
//
// A frame is an ordered list of symbols, an index from names to the last symbol added under
// each name (a hash table of positions in the list), and a non-owning link to the enclosing
// frame. Lookups by name walk up the chain;
// within a frame a later declaration of a name shadows the earlier one, which stays reachable
// by index. Whoever builds a child frame keeps its parent alive while the child is used (a
// link to a parent that is gone reads as "no parent").
#pragma once

#include <cassert>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "modeldoc/internal/node_ref.h"
#include "modeldoc/position.h"

namespace QORL {

class symbol_t;
class type_t;

/// Thrown by frame_t::getParent on a root frame; carries no text of its own.
class NoParentException : public std::exception
{};

class frame_t
{
public:
    struct frame_data;
    using iterator = std::vector<symbol_t>::iterator;
    using const_iterator = std::vector<symbol_t>::const_iterator;

    /// The empty frame handle (no frame at all); use createFrame for a new scope.
    frame_t() noexcept = default;

    static frame_t createFrame();
    static frame_t createChildFrame(const frame_t& parent);

    bool empty() const noexcept { return !data; }

    std::uint32_t getSize() const noexcept;
    /// Symbol i; the index is checked by assert only (debug builds).
    symbol_t getSymbol(std::int32_t i) const;
    symbol_t& operator[](std::int32_t i) const noexcept;
    symbol_t& at(std::int32_t i) const noexcept { return (*this)[i]; }
    iterator begin() noexcept;
    iterator end() noexcept;
    const_iterator begin() const noexcept;
    const_iterator end() const noexcept;

    /// Index of the last symbol added under the name in this frame only; -1 when absent.
    std::int32_t getIndexOf(const std::string& name) const;
    /// Index of the first slot holding the same symbol record; -1 when absent.
    std::int32_t getIndexOfSymbol(const symbol_t& symbol) const;
    /// Finds the name here or in an ancestor; leaves out unchanged when not found.
    bool resolve(const std::string& name, symbol_t& out) const;
    bool hasParent() const;
    /// Throws NoParentException for a root frame.
    frame_t getParent() const;

    /// Creates a symbol owned by this frame; a non-empty name shadows earlier ones.
    symbol_t addSymbol(const std::string& name, type_t type, position_t position, void* user = nullptr);
    /// Appends an existing symbol; its frame link is left as it was.
    void add(const symbol_t& symbol);
    /// Appends every symbol of another frame, in order; adding a frame to itself does nothing.
    void addAll(const frame_t& other);
    /// Moves every symbol into the target (their frame link follows) and empties this frame;
    /// moving a frame into itself does nothing.
    void moveTo(const frame_t& target);
    /// Removes every occurrence of the symbol and rebuilds the name index.
    void remove(const symbol_t& symbol);

    friend bool operator==(const frame_t& a, const frame_t& b) noexcept { return a.data == b.data; }
    friend bool operator!=(const frame_t& a, const frame_t& b) noexcept { return a.data != b.data; }

private:
    friend class symbol_t;
    explicit frame_t(std::shared_ptr<frame_data> record) noexcept : data(std::move(record)) {}
    /// The symbol's name as it shares it with the frames that index it.
    static const internal::text_ref& nameOf(const symbol_t& symbol) noexcept;

    std::shared_ptr<frame_data> data;
};

}  // namespace QORL

#include "modeldoc/symbol.h"

namespace QORL {

struct frame_t::frame_data
{
    std::weak_ptr<frame_data> parent;  // not owning; expired or null for a root frame
    std::vector<symbol_t> symbols;
    /// The name each symbol was indexed under when added (shared with the symbol; a symbol
    /// renamed later keeps its entry under this name); empty for unnamed symbols.
    std::vector<internal::text_ref> keys;
    /// Open addressing over the names of `keys`: the position of the last symbol added under
    /// each name, or -1 for a free slot. The capacity is zero or a power of two, at most half used.
    std::vector<std::int32_t> slots;
    std::uint32_t indexed = 0;  // names in `slots`

    /// Position of the last symbol indexed under the name, or -1.
    std::int32_t find(std::string_view name) const noexcept;
    /// Appends the symbol, indexed under its current name when it has one.
    void append(const symbol_t& symbol);
    void clear() noexcept;
};

inline std::uint32_t frame_t::getSize() const noexcept
{
    assert(data);
    return static_cast<std::uint32_t>(data->symbols.size());
}

inline symbol_t& frame_t::operator[](std::int32_t i) const noexcept
{
    assert(data && i >= 0 && static_cast<std::size_t>(i) < data->symbols.size());
    return data->symbols[static_cast<std::size_t>(i)];
}

}  // namespace QORL
