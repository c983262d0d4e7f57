// Warning lines of the number and calendar code on the diagnostic stream.
#include "sql_engine/foundation/numbers/number_warnings.h"

#include "sql_engine/foundation/heap/diag_stream.h"

namespace lomasql {

void numberWarning(const char* text) { diag().write(text).endLine(DiagStream::kWarning); }

}  // namespace lomasql
