// Fleet tariff group (not built yet: contracts of this group are not priced
// by their own tariff and fall through to the common rules).
#include "rules.h"

bool rules_agricultural_premium(fleet_call&) { return true; }
