// Frames: declaring symbols, looking names up through the parent chain, and moving symbols
// between frames.
#include "modeldoc/frame.h"

#include <utility>

namespace QORL {

frame_t frame_t::createFrame() { return frame_t(std::make_shared<frame_data>()); }

frame_t frame_t::createChildFrame(const frame_t& parent) {
    frame_t child = createFrame();
    child.data->parent = parent.data;
    return child;
}

symbol_t frame_t::getSymbol(std::int32_t i) const { return (*this)[i]; }

frame_t::iterator frame_t::begin() noexcept { return data->symbols.begin(); }
frame_t::iterator frame_t::end() noexcept { return data->symbols.end(); }
frame_t::const_iterator frame_t::begin() const noexcept { return data->symbols.cbegin(); }
frame_t::const_iterator frame_t::end() const noexcept { return data->symbols.cend(); }

std::int32_t frame_t::getIndexOf(const std::string& name) const {
    assert(data);
    auto it = data->mapping.find(name);
    return it == data->mapping.end() ? -1 : it->second;
}

std::int32_t frame_t::getIndexOfSymbol(const symbol_t& symbol) const {
    assert(data);
    for (std::size_t i = 0; i < data->symbols.size(); ++i)
        if (data->symbols[i] == symbol)
            return static_cast<std::int32_t>(i);
    return -1;
}

bool frame_t::resolve(const std::string& name, symbol_t& out) const {
    std::shared_ptr<frame_data> frame = data;
    while (frame) {
        auto it = frame->mapping.find(name);
        if (it != frame->mapping.end()) {
            out = frame->symbols[static_cast<std::size_t>(it->second)];
            return true;
        }
        frame = frame->parent.lock();
    }
    return false;
}

bool frame_t::hasParent() const {
    assert(data);
    return !data->parent.expired();
}

frame_t frame_t::getParent() const {
    assert(data);
    std::shared_ptr<frame_data> parent = data->parent.lock();
    if (!parent)
        throw NoParentException();
    return frame_t(std::move(parent));
}

namespace {

void appendSymbol(frame_t::frame_data& frame, const symbol_t& symbol, const std::string& name) {
    frame.symbols.push_back(symbol);
    if (!name.empty())
        frame.mapping[name] = static_cast<std::int32_t>(frame.symbols.size() - 1);
}

}  // namespace

symbol_t frame_t::addSymbol(const std::string& name, type_t type, position_t position, void* user) {
    assert(data);
    auto record = std::make_shared<symbol_t::symbol_data>();
    record->frame = data;
    record->type = std::move(type);
    record->user = user;
    record->name = name;
    record->position = position;
    symbol_t symbol(std::move(record));
    appendSymbol(*data, symbol, name);
    return symbol;
}

void frame_t::add(const symbol_t& symbol) {
    assert(data);
    appendSymbol(*data, symbol, symbol.getName());
}

void frame_t::addAll(const frame_t& other) {
    assert(data && other.data);
    if (other.data == data)
        return;  // appending a frame to itself would read the vector it grows
    for (const symbol_t& symbol : other.data->symbols)
        add(symbol);
}

void frame_t::moveTo(const frame_t& target) {
    assert(data && target.data);
    if (target.data == data)
        return;  // moving into itself would empty the frame it appends to
    for (const symbol_t& symbol : data->symbols) {
        target.data->symbols.push_back(symbol);
        if (!symbol.getName().empty())
            target.data->mapping[symbol.getName()] = static_cast<std::int32_t>(target.data->symbols.size() - 1);
        symbol.data->frame = target.data;
    }
    data->symbols.clear();
    data->mapping.clear();
}

void frame_t::remove(const symbol_t& symbol) {
    assert(data);
    std::vector<symbol_t> old = std::move(data->symbols);
    data->symbols.clear();
    data->mapping.clear();
    for (const symbol_t& s : old) {
        if (s == symbol)
            continue;
        appendSymbol(*data, s, s.getName());
        s.data->frame = data;
    }
}

}  // namespace QORL
