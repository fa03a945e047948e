// The property keys that only the timed-game solvers exchange through `setProperty`, and the
// names under which the game checker registers its stages. A key is the address of its text:
// receivers compare keys by pointer, never by content, so senders pass these objects and a
// copy of the same text elsewhere is not a key.
#pragma once

#include "pipeline/filter_names.h"

namespace zarn::key {

extern const char ZARNSTATESET[];            // the game graph (zarn::ZarnStateSet*)
extern const char STORESTRATEGY[];           // the strategy to fill, or null
extern const char BACKPROPAGATEALL[];        // bool*
extern const char ZARNCOOPERATE[];           // bool*
extern const char ZARNFORWARDSEARCH[];       // uint8_t*: the forward search order
extern const char ZARNBACKWARDSEARCH[];      // uint8_t*: the backward search order
extern const char ZARNDEFAULTSEARCH[];       // int32_t*: 1 for safety and weak-until objectives
extern const char ZARNFORCE_EXPLORE_ALL[];   // bool*
extern const char ZARNBUCHI[];               // bool*
extern const char ZARNGOALCOUNTER[];         // base::PointerSet* of goal nodes, or null
extern const char ZARNWINCOUNTER[];          // base::PointerSet* of winning goal nodes, or null
extern const char POZARNSTATESTORAGE[];      // the partial-observability state storage
extern const char POZARNSETGRAPH[];          // the partial-observability set graph
extern const char POZARNPWLIST[];            // the partial-observability passed/waiting list

}  // namespace zarn::key

namespace zarn::name {

// The shared game graph; the registry of stage names holds it with the other names.
inline constexpr const char* STATE_SET = pipeline::name::ZARN_STATE_SET;
extern const char AUNTIL_BACKWARD[];
extern const char AWEAK_BACKWARD[];
extern const char WAITING_LIST[];
extern const char PO_WAITING_LIST[];

}  // namespace zarn::name
