// The owning pointer of function bodies: ownership, replacement, release and moves.
#include "modeldoc/deferred_ptr.h"

#include <gtest/gtest.h>

#include <memory>

using QORL::deferred_ptr;

namespace {

// Checks when a deferred_ptr deletes what it holds, by counting destructor runs as the pointer is
// moved, replaced, reset and released. The counters live in the test and the objects only refer to
// them, so the counts can still be read once an object is gone.
struct body_t
{
    explicit body_t(int& deaths) : deaths(deaths) {}
    virtual ~body_t() { ++deaths; }
    int& deaths;
};

// Deleting one of these through a body_t pointer raises both counters, since the base destructor
// runs after this one. It relies on the base destructor being virtual.
struct external_body_t : body_t
{
    external_body_t(int& deaths, int& ownDeaths) : body_t(deaths), ownDeaths(ownDeaths) {}
    ~external_body_t() override { ++ownDeaths; }
    int& ownDeaths;
};

}  // namespace

TEST(DeferredPtr, OwnsAndDeletesOnce)
{
    int deaths = 0;
    {
        deferred_ptr<body_t> p(new body_t(deaths));
        EXPECT_TRUE(p);
        EXPECT_EQ(&p->deaths, &deaths);
        deferred_ptr<body_t> moved(std::move(p));
        EXPECT_FALSE(p);
        EXPECT_TRUE(moved);
        deferred_ptr<body_t> assigned;
        assigned = std::move(moved);
        // Neither the move construction nor the move assignment may delete the object; that
        // happens once, when assigned leaves the scope.
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}

TEST(DeferredPtr, ReplacingDeletesTheOldBody)
{
    int deaths = 0, externalDeaths = 0;
    deferred_ptr<body_t> p;
    EXPECT_TRUE(p == nullptr);
    p.reset(new body_t(deaths));
    p.reset(new external_body_t(deaths, externalDeaths));
    // Only the first object has died; the one just handed over is alive.
    EXPECT_EQ(deaths, 1);
    p = deferred_ptr<body_t>(std::make_unique<body_t>(deaths));
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(externalDeaths, 1);  // deleted as its own class
    p.reset();
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(p.get(), nullptr);
}

TEST(DeferredPtr, ReleaseGivesUpOwnership)
{
    int deaths = 0;
    deferred_ptr<body_t> p(new body_t(deaths));
    std::unique_ptr<body_t> taken(p.release());
    EXPECT_FALSE(p);
    // The pointer is empty after the release, so this reset must not touch the object that taken
    // now owns.
    p.reset();
    EXPECT_EQ(deaths, 0);
    taken.reset();
    EXPECT_EQ(deaths, 1);
}
