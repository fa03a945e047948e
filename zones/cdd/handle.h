// cdd_handle: a diagram value that holds one reference on its node for as long as it points
// to it, with the set operations of diagrams on handles.
//
// A null handle (the default) holds no diagram: it is what an operation gives when a node
// could not be made, and every operation on a null handle gives a null handle again, so a
// failure is never mistaken for a set.
#pragma once

#include <cstdint>

#include "zones/bound.h"
#include "zones/cdd/value.h"

class cdd_handle
{
public:
    cdd_handle() noexcept = default;
    // Stores v and takes a reference (none for cdd_null).
    static cdd_handle fromNode(cdd_value v) { return cdd_handle(v); }
    // The diagram of a closed DBM (cdd_from_dbm_raw), with a reference.
    static cdd_handle fromDbm(const dbm::raw_bound_t* dbm, uint32_t n);
    static cdd_handle makeTrue();
    static cdd_handle makeFalse();

    // Copies the value and takes a reference.
    cdd_handle(const cdd_handle& other) : cdd_handle(other.value_) {}
    cdd_handle(cdd_handle&& other) noexcept : value_(other.value_) { other.value_ = cdd_null; }
    cdd_handle& operator=(const cdd_handle& other)
    {
        assign(other);
        return *this;
    }
    cdd_handle& operator=(cdd_handle&& other) noexcept;
    ~cdd_handle() { release(); }

    // Nothing when both hold the same value; otherwise releases the old value and takes a
    // reference on the new one.
    void assign(const cdd_handle& other);
    // Releases the reference and becomes null.
    void release() noexcept;

    cdd_value value() const { return value_; }
    bool isNull() const { return value_ == cdd_null; }
    bool isFalse() const;
    bool isTrue() const;

    // Complement, conjunction, union and difference; not reduced.
    cdd_handle operator!() const { return cdd_handle(cdd_not(value_)); }
    friend cdd_handle operator&(const cdd_handle& a, const cdd_handle& b);
    friend cdd_handle operator|(const cdd_handle& a, const cdd_handle& b);
    friend cdd_handle operator-(const cdd_handle& a, const cdd_handle& b);
    // The reduced equal diagram (cdd_reduce).
    cdd_handle reduced() const;

    // Same value; for reduced diagrams that is the same set.
    friend bool operator==(const cdd_handle& a, const cdd_handle& b) { return a.value_ == b.value_; }

private:
    explicit cdd_handle(cdd_value v);

    cdd_value value_ = cdd_null;
};
