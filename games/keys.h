// The property keys that only the timed-game solvers exchange through `setProperty`, and the
// names under which the game checker registers its stages. A key is the address of its text:
// receivers compare keys by pointer, never by content, so senders pass these objects and a
// copy of the same text elsewhere is not a key. Each is a typed `pipeline::Key` (see
// pipeline/keys.h): send and received carry the value's type.
#pragma once

#include "base/options.h"
#include "pipeline/filter_names.h"
#include "pipeline/keys.h"

namespace base {
class PointerSet;
}

namespace zarn {
class ZarnStateSet;
class Strategy;
class POZarnStateStorage;
class POZarnSetGraph;
class POStatePWList;
}  // namespace zarn

namespace zarn::key {

// The interned entries themselves.
namespace slot {
extern const char ZARNSTATESET[];
extern const char STORESTRATEGY[];
extern const char BACKPROPAGATEALL[];
extern const char ZARNCOOPERATE[];
extern const char ZARNFORWARDSEARCH[];
extern const char ZARNBACKWARDSEARCH[];
extern const char ZARNDEFAULTSEARCH[];
extern const char ZARNFORCE_EXPLORE_ALL[];
extern const char ZARNBUCHI[];
extern const char ZARNGOALCOUNTER[];
extern const char ZARNWINCOUNTER[];
extern const char POZARNSTATESTORAGE[];
extern const char POZARNSETGRAPH[];
extern const char POZARNPWLIST[];
extern const char POUNREACHABLE[];
extern const char POOPENCOVERS[];
}  // namespace slot

using pipeline::Key;

inline constexpr Key<ZarnStateSet> ZARNSTATESET{slot::ZARNSTATESET};  // the game graph
inline constexpr Key<Strategy> STORESTRATEGY{slot::STORESTRATEGY};    // to fill, or null
inline constexpr Key<const bool> BACKPROPAGATEALL{slot::BACKPROPAGATEALL};
inline constexpr Key<const bool> ZARNCOOPERATE{slot::ZARNCOOPERATE};
// The forward and backward search orders.
inline constexpr Key<const decltype(Options::searchOrder)> ZARNFORWARDSEARCH{slot::ZARNFORWARDSEARCH};
inline constexpr Key<const decltype(Options::backwardsOrder)> ZARNBACKWARDSEARCH{slot::ZARNBACKWARDSEARCH};
// 1 for safety and weak-until objectives.
inline constexpr Key<const int32_t> ZARNDEFAULTSEARCH{slot::ZARNDEFAULTSEARCH};
inline constexpr Key<const bool> ZARNFORCE_EXPLORE_ALL{slot::ZARNFORCE_EXPLORE_ALL};
inline constexpr Key<const bool> ZARNBUCHI{slot::ZARNBUCHI};
// The goal nodes and the winning goal nodes, or null.
inline constexpr Key<base::PointerSet> ZARNGOALCOUNTER{slot::ZARNGOALCOUNTER};
inline constexpr Key<base::PointerSet> ZARNWINCOUNTER{slot::ZARNWINCOUNTER};
// The partial-observability state storage, set graph and passed/waiting list.
inline constexpr Key<POZarnStateStorage> POZARNSTATESTORAGE{slot::POZARNSTATESTORAGE};
inline constexpr Key<POZarnSetGraph> POZARNSETGRAPH{slot::POZARNSETGRAPH};
inline constexpr Key<POStatePWList> POZARNPWLIST{slot::POZARNPWLIST};
// True when no reachable state decides the partially observable game: none is to be avoided
// (safety, weak until) or in the goal (reachability, until).
inline constexpr Key<const bool> POUNREACHABLE{slot::POUNREACHABLE};
// Whether a partially observable game leaves unexplored the sets an undecided set stands for
// (games/po_open_covers.h); on unless sent false.
inline constexpr Key<const bool> POOPENCOVERS{slot::POOPENCOVERS};

}  // namespace zarn::key

namespace zarn::name {

// The shared game graph; the registry of stage names holds it with the other names.
inline constexpr const char* STATE_SET = pipeline::name::ZARN_STATE_SET;
extern const char AUNTIL_BACKWARD[];
extern const char AWEAK_BACKWARD[];
extern const char WAITING_LIST[];
extern const char PO_WAITING_LIST[];

}  // namespace zarn::name
