// The foundation's part of the library's load-time work, in its fixed order:
// the heap, the character tables, the native-call guard with its relocation
// hook. Idempotent; library load calls it before any later layer's
// initialisation, and tests call it before they use the foundation.
#pragma once

namespace lomasql {

int foundationInitialize();  // 1

}  // namespace lomasql
