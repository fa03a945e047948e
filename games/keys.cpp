// The interned game keys and stage names.
#include "games/keys.h"

namespace zarn::key::slot {

// Gives each game key its one array and each game stage its registration name. The const arrays
// would be local to this unit by default; the extern declarations in the header give them external
// linkage, so that all senders and receivers see the same address for a key.
const char ZARNSTATESET[] = "zarn:ZARNSTATESET";
const char STORESTRATEGY[] = "zarn:STORESTRATEGY";
const char BACKPROPAGATEALL[] = "zarn:BACKPROPAGATEALL";
const char ZARNCOOPERATE[] = "zarn:ZARNCOOPERATE";
const char ZARNFORWARDSEARCH[] = "zarn:ZARNFORWARDSEARCH";
const char ZARNBACKWARDSEARCH[] = "zarn:ZARNBACKWARDSEARCH";
const char ZARNDEFAULTSEARCH[] = "zarn:ZARNDEFAULTSEARCH";
const char ZARNFORCE_EXPLORE_ALL[] = "zarn:ZARNFORCE_EXPLORE_ALL";
const char ZARNBUCHI[] = "zarn:ZARNBUCHI";
const char ZARNGOALCOUNTER[] = "zarn:ZARNGOALCOUNTER";
const char ZARNWINCOUNTER[] = "zarn:ZARNWINCOUNTER";
const char POZARNSTATESTORAGE[] = "zarn:POZARNSTATESTORAGE";
const char POZARNSETGRAPH[] = "zarn:POZARNSETGRAPH";
const char POZARNPWLIST[] = "zarn:POZARNPWLIST";
const char POUNREACHABLE[] = "zarn:POUNREACHABLE";
const char POOPENCOVERS[] = "zarn:POOPENCOVERS";

}  // namespace zarn::key::slot

namespace zarn::name {

// The shared state set has no text here, because STATE_SET in the header aliases the pipeline's
// own entry.
const char AUNTIL_BACKWARD[] = "zarn-auntil-backward";
const char AWEAK_BACKWARD[] = "zarn-aweak-backward";
const char WAITING_LIST[] = "zarn-waiting-list";
const char PO_WAITING_LIST[] = "PO-zarn-waiting-list";

}  // namespace zarn::name
