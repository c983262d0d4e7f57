// The warnings of the number and calendar code (severity 102: the caller goes
// on). Contract: the text is written as one line on the diagnostic stream.
#pragma once

namespace lomasql {

void numberWarning(const char* text);

}  // namespace lomasql
