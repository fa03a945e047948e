// Frames: declaring symbols, looking names up through the parent chain, and moving symbols
// between frames.
#include "modeldoc/frame.h"

#include <functional>
#include <utility>

namespace QORL {

namespace {

std::size_t hashOf(std::string_view name) noexcept
{
    // The same hash must serve storing and searching, since both go through probe and compare its
    // start slot.
    return std::hash<std::string_view>()(name);
}

/// The slot holding the name, or the free slot where it would go; slots must have a free one.
std::size_t probe(const frame_t::frame_data& frame, std::string_view name) noexcept
{
    // The capacity is a power of two, so the mask replaces a modulo: with 8 slots, hash 15 starts
    // at slot 7 and the next step wraps to 0.
    const std::size_t mask = frame.slots.size() - 1;
    for (std::size_t slot = hashOf(name) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t index = frame.slots[slot];
        if (index < 0 || frame.keys[static_cast<std::size_t>(index)].str() == name) return slot;
    }
}

}  // namespace

std::int32_t frame_t::frame_data::find(std::string_view name) const noexcept
{
    // With no slots the mask in probe would wrap around and index an empty vector.
    if (slots.empty()) return -1;
    // A free slot holds -1, which doubles as the "not found" result; an empty name also ends
    // there, because append never indexes one.
    return slots[probe(*this, name)];
}

void frame_t::frame_data::append(const symbol_t& symbol)
{
    const auto index = static_cast<std::int32_t>(symbols.size());
    symbols.push_back(symbol);
    keys.push_back(nameOf(symbol));
    const std::string& name = keys.back().str();
    // Unnamed symbols still get an entry in keys, which keeps keys and symbols parallel.
    if (name.empty()) return;
    // The first named symbol allocates 8 slots; with 4 names indexed, the next named append gives
    // 10 > 8 and doubles them to 16. The free half is what lets probe terminate.
    if (2 * (indexed + 1) > slots.size()) {
        // Grow to keep at most half the slots used; the live entries are those in the slots.
        std::vector<std::int32_t> old = std::move(slots);
        slots.assign(old.empty() ? 8 : 2 * old.size(), -1);
        for (std::int32_t entry : old)
            if (entry >= 0) slots[probe(*this, keys[static_cast<std::size_t>(entry)].str())] = entry;
    }
    std::int32_t& slot = slots[probe(*this, name)];
    // A redeclared name reuses its slot, so only a new name raises the count.
    if (slot < 0) ++indexed;
    slot = index;  // a later declaration shadows the earlier one
}

void frame_t::frame_data::clear() noexcept
{
    // Slots hold positions into the two vectors, so all three are emptied together.
    symbols.clear();
    keys.clear();
    slots.clear();
    indexed = 0;
}

frame_t frame_t::createFrame()
{
    return frame_t(std::make_shared<frame_data>());
}

frame_t frame_t::createChildFrame(const frame_t& parent)
{
    frame_t child = createFrame();
    // An empty parent handle leaves the link null, making the child a root frame.
    child.data->parent = parent.data;
    return child;
}

const internal::text_ref& frame_t::nameOf(const symbol_t& symbol) noexcept
{
    return symbol.data->name;
}

symbol_t frame_t::getSymbol(std::int32_t i) const
{
    return (*this)[i];
}

frame_t::iterator frame_t::begin() noexcept
{
    return data->symbols.begin();
}
frame_t::iterator frame_t::end() noexcept
{
    return data->symbols.end();
}
frame_t::const_iterator frame_t::begin() const noexcept
{
    return data->symbols.cbegin();
}
frame_t::const_iterator frame_t::end() const noexcept
{
    return data->symbols.cend();
}

std::int32_t frame_t::getIndexOf(const std::string& name) const
{
    assert(data);
    return data->find(name);
}

std::int32_t frame_t::getIndexOfSymbol(const symbol_t& symbol) const
{
    assert(data);
    for (std::size_t i = 0; i < data->symbols.size(); ++i)
        if (data->symbols[i] == symbol) return static_cast<std::int32_t>(i);
    return -1;
}

bool frame_t::resolve(const std::string& name, symbol_t& out) const
{
    // Holding a shared pointer keeps each ancestor alive while it is searched; an empty handle
    // skips the loop and yields false.
    std::shared_ptr<frame_data> frame = data;
    while (frame) {
        const std::int32_t index = frame->find(name);
        if (index >= 0) {
            out = frame->symbols[static_cast<std::size_t>(index)];
            return true;
        }
        frame = frame->parent.lock();
    }
    return false;
}

bool frame_t::hasParent() const
{
    assert(data);
    return !data->parent.expired();
}

frame_t frame_t::getParent() const
{
    assert(data);
    // Locking once and testing the result avoids a gap in which the parent could expire between
    // check and use.
    std::shared_ptr<frame_data> parent = data->parent.lock();
    if (!parent) throw NoParentException();
    return frame_t(std::move(parent));
}

symbol_t frame_t::addSymbol(const std::string& name, type_t type, position_t position, void* user)
{
    assert(data);
    internal::node_ref<symbol_t::symbol_data> record(new symbol_t::symbol_data());
    record->frame = data;
    record->type = std::move(type);
    record->user = user;
    record->name = internal::text_ref(name);
    record->position = position;
    symbol_t symbol(std::move(record));
    // The name must be set by now, because append reads it to index the symbol.
    data->append(symbol);
    return symbol;
}

void frame_t::add(const symbol_t& symbol)
{
    assert(data);
    data->append(symbol);
}

void frame_t::addAll(const frame_t& other)
{
    assert(data && other.data);
    if (other.data == data) return;  // appending a frame to itself would read the vector it grows
    for (const symbol_t& symbol : other.data->symbols) add(symbol);
}

void frame_t::moveTo(const frame_t& target)
{
    assert(data && target.data);
    if (target.data == data) return;  // moving into itself would empty the frame it appends to
    for (const symbol_t& symbol : data->symbols) {
        // Moved symbols come last in the target, so they shadow names already declared there.
        target.data->append(symbol);
        symbol.data->frame = target.data;
    }
    data->clear();
}

void frame_t::remove(const symbol_t& symbol)
{
    assert(data);
    // Moving the vector keeps its elements in place, so the argument may refer to a symbol stored
    // in this frame.
    std::vector<symbol_t> old = std::move(data->symbols);
    data->clear();
    for (const symbol_t& s : old) {
        if (s == symbol) continue;
        // Re-appending renumbers the survivors and uncovers shadowed names: with x at 0 and 2,
        // removing the latter makes x resolve to 0 again.
        data->append(s);
        s.data->frame = data;
    }
}

}  // namespace QORL
