// Bodies of the natives of the Java class com.loma.sql.SQL for the bound of
// the page cache under the table files, in kilobytes. The bound is
// process-wide, like the cache; the cache has its own lock, so the JNI
// contract list runs these outside the native-call guard.
#include "sql_engine/jdbc/jni_natives.h"

#include <algorithm>
#include <cstdint>

#include "sql_engine/foundation/store/page_cache.h"

namespace lomasql::jni {

namespace {
// Below this a scan's own pages would push each other out.
constexpr int32_t kMinPageCacheKB = 256;
constexpr int32_t kPageKB = static_cast<int32_t>(page_cache::kPageSize / 1024);
}  // namespace

jint SQL_getPageCacheKB(JNIEnv*, jclass) {
  const uint64_t kilobytes = uint64_t{page_cache::capacity()} * kPageKB;
  return static_cast<jint>(std::min<uint64_t>(kilobytes, INT32_MAX));
}

// Clamped to at least kMinPageCacheKB, rounded up to whole pages.
void SQL_setPageCacheKB(JNIEnv*, jclass, jint kilobytes) {
  const int64_t wanted = std::max<int64_t>(kilobytes, kMinPageCacheKB);
  page_cache::setCapacity(static_cast<uint32_t>((wanted + kPageKB - 1) / kPageKB));
}

}  // namespace lomasql::jni
