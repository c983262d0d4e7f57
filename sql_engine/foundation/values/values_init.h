// The values layer's part of the library's load-time work: one relocation
// hook for every static cell of the layer (shared types, NULLs, small
// integers, TRUE and FALSE, pi, the empty values), then the shared instances,
// made here once so that no two threads race to make them. Idempotent; tests
// call it after foundationInitialize().
#pragma once

namespace lomasql {

int valuesInitialize();  // 1, or 0 when a shared instance cannot be made

}  // namespace lomasql
