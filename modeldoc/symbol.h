// Declared names of a parsed model: the shared handle `symbol_t`.
//
// A symbol is one declared name with its type, its source position and an untyped pointer to
// the document record that declares it (not owned; null for parameters and type names).
// Symbols are made by frames (frame.h). Handles compare and order by record identity, never
// by name: two separately declared x are different symbols.
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <string>

#include "modeldoc/internal/node_ref.h"
#include "modeldoc/position.h"

namespace QORL {

class type_t;
class frame_t;
class expression_t;

class symbol_t
{
public:
    struct symbol_data;

    symbol_t() noexcept = default;

    bool empty() const noexcept { return !data; }

    const std::string& getName() const noexcept;
    /// Changes the text only; frames that index the symbol keep their old entry.
    void setName(std::string name) const;
    type_t getType() const;
    /// Replaces the type, e.g. to wrap a location's type in COMMITTED.
    void setType(type_t type) const;
    const position_t& getPosition() const noexcept;
    /// The declaring record (variable_t, function_t, instance_t, location_t, ...), or null.
    void* getData() const noexcept;
    /// The frame that created the symbol or last took it over (moveTo, remove); the empty
    /// frame when that frame no longer exists.
    frame_t getFrame() const;

    friend bool operator==(const symbol_t& a, const symbol_t& b) noexcept { return a.data == b.data; }
    friend bool operator!=(const symbol_t& a, const symbol_t& b) noexcept { return a.data != b.data; }
    /// Orders by record address: arbitrary but stable while the records live.
    friend bool operator<(const symbol_t& a, const symbol_t& b) noexcept { return a.data < b.data; }

private:
    friend struct std::hash<symbol_t>;
    friend class frame_t;
    explicit symbol_t(internal::node_ref<symbol_data> record) noexcept : data(std::move(record)) {}

    internal::node_ref<symbol_data> data;
};

}  // namespace QORL

// Hashes the record identity that == compares.
template <>
struct std::hash<QORL::symbol_t>
{
    size_t operator()(const QORL::symbol_t& s) const noexcept { return std::hash<const void*>{}(s.data.get()); }
};

#include "modeldoc/frame.h"
#include "modeldoc/type.h"

namespace QORL {

struct symbol_t::symbol_data : internal::ref_counted
{
    position_t position;
    std::weak_ptr<frame_t::frame_data> frame;  // not owning
    type_t type;
    void* user = nullptr;     // not owning
    internal::text_ref name;  // shared with the index of each frame that holds the symbol
};

inline const std::string& symbol_t::getName() const noexcept
{
    assert(data);
    return data->name.str();
}

inline const position_t& symbol_t::getPosition() const noexcept
{
    assert(data);
    return data->position;
}

inline void* symbol_t::getData() const noexcept
{
    assert(data);
    return data->user;
}

}  // namespace QORL
