// The thread's watch over long kernel work.
#include "zones/work_watch.h"

namespace dbm {

namespace {

thread_local work_watch* current = nullptr;

}  // namespace

scoped_work_watch::scoped_work_watch(work_watch& watch) : previous(current)
{
    current = &watch;
}

scoped_work_watch::~scoped_work_watch()
{
    current = previous;
}

void pollWorkWatch()
{
    if (work_watch* watch = current) {
        watch->poll();
    }
}

}  // namespace dbm
