// The copy of a result set's row that Java's getters read (the format is
// described with ResultSet.nextRow), for natives other than the result
// set's own.
#pragma once

#include <jni.h>

namespace lomasql {
class SQLResultSet;
}

namespace lomasql::jni {

// With the cursor before the first row: copies that row into the array as
// nextRow would once next() stands on it, the cursor staying where it is.
// The bytes the whole row needs (more than the array holds: the columns that
// did not fit are not copied); -1 when the result has no row; 0 when nothing
// was copied (errors pending, a result read by position, no array): the
// first next() then asks the peer.
// room: the array's length.
jint copyFirstRow(JNIEnv* env, SQLResultSet* resultSet, jbyteArray row, jint room);

}  // namespace lomasql::jni
