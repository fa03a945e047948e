// The clock decision diagram package in one include: values, the node store, conjunction
// and its derived operations, reduction, conversions from and to DBMs, and the handle.
#pragma once

#include "zones/cdd/apply.h"
#include "zones/cdd/dbm_conversion.h"
#include "zones/cdd/handle.h"
#include "zones/cdd/node.h"
#include "zones/cdd/reduce.h"
#include "zones/cdd/store.h"
#include "zones/cdd/value.h"
