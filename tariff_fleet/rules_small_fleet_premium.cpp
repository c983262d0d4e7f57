// Fleet tariff group (not built yet: contracts of this group are not priced
// by their own tariff and fall through to the common rules).
#include "rules.h"

bool rules_small_fleet_premium(fleet_call&) { return true; }
