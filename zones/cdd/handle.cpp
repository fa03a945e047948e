// The reference-holding handle of decision diagrams.
#include "zones/cdd/handle.h"

#include "zones/cdd/apply.h"
#include "zones/cdd/dbm_conversion.h"
#include "zones/cdd/reduce.h"
#include "zones/cdd/store.h"

// Pairs one reference with each non-null handle: construction takes it, release gives it back. The
// operators pass raw values to the diagram functions and wrap the result at once in a new handle,
// whose reference keeps the node through later collections.
cdd_handle::cdd_handle(cdd_value v) : value_(v)
{
    cdd_ref(v);
}

cdd_handle cdd_handle::fromDbm(const dbm::raw_bound_t* dbm, uint32_t n)
{
    return cdd_handle(cdd_from_dbm_raw(dbm, n));
}

cdd_handle cdd_handle::makeTrue()
{
    return cdd_handle(cdd_true);
}
cdd_handle cdd_handle::makeFalse()
{
    return cdd_handle(cdd_false);
}

cdd_handle& cdd_handle::operator=(cdd_handle&& other) noexcept
{
    // Without this test a self-move would release the diagram and leave the handle null.
    if (this != &other) {
        release();
        value_ = other.value_;
        // The reference moves with the value, so no count changes; other must forget it or its
        // destructor would drop it again.
        other.value_ = cdd_null;
    }
    return *this;
}

void cdd_handle::assign(const cdd_handle& other)
{
    if (value_ == other.value_) {
        return;
    }
    // Reference first: the old value may be the only holder of the new one.
    cdd_ref(other.value_);
    release();
    value_ = other.value_;
}

void cdd_handle::release() noexcept
{
    cdd_deref(value_);
    // Keeps the destructor from dropping the same reference twice after an explicit release.
    value_ = cdd_null;
}

bool cdd_handle::isFalse() const
{
    return value_ == cdd_false;
}
bool cdd_handle::isTrue() const
{
    return value_ == cdd_true;
}

cdd_handle operator&(const cdd_handle& a, const cdd_handle& b)
{
    return cdd_handle(cdd_and(a.value_, b.value_));
}

cdd_handle operator|(const cdd_handle& a, const cdd_handle& b)
{
    return cdd_handle(cdd_or(a.value_, b.value_));
}

cdd_handle operator-(const cdd_handle& a, const cdd_handle& b)
{
    return cdd_handle(cdd_minus(a.value_, b.value_));
}

cdd_handle cdd_handle::reduced() const
{
    return cdd_handle(cdd_reduce(value_));
}
