// Bodies of the Driver natives: the driver peer is made, checks URLs,
// connects and recovers; the version numbers; the release of a peer by
// handle (the Connection and Statement destroy natives release the same
// way).
#include "sql_engine/jdbc/jni_natives.h"

#include <memory>
#include <vector>

#include "sql_engine/foundation/store/secret_bytes.h"
#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"
#include "sql_engine/foundation/text/string.h"
#include "sql_engine/jdbc/database_directory.h"
#include "sql_engine/jdbc/driver_url.h"
#include "sql_engine/jdbc/java_text.h"
#include "sql_engine/jdbc/error_chain.h"
#include "sql_engine/jdbc/peer_lookup.h"
#include "sql_engine/jdbc/sql_connection.h"
#include "sql_engine/jdbc/sql_driver.h"

namespace lomasql::jni {
namespace {

// The passphrases a recover was given, in the engine's code page, wiped when
// they go. Each text is read into a block of its final size, so that no
// shorter copy is left behind in freed memory.
class GivenPassphrases {
 public:
  GivenPassphrases() = default;
  GivenPassphrases(const GivenPassphrases&) = delete;
  GivenPassphrases& operator=(const GivenPassphrases&) = delete;
  ~GivenPassphrases() {
    for (const std::unique_ptr<String>& text : texts_) {
      if (text->text() != nullptr) secureWipe(text->text(), text->capacity());
    }
  }

  // Reads the two arrays, of one length; a null table stands for every
  // table without a passphrase of its own. False with a Java exception
  // thrown (805 for arrays of other lengths or a null passphrase).
  bool read(JNIEnv* env, jobjectArray tables, jobjectArray passphrases) {
    if (tables == nullptr || passphrases == nullptr ||
        env->GetArrayLength(tables) != env->GetArrayLength(passphrases)) {
      throwInvalidArgument(env);
      return false;
    }
    const jsize count = env->GetArrayLength(tables);
    for (jsize i = 0; i < count; ++i) {
      auto table = static_cast<jstring>(env->GetObjectArrayElement(tables, i));
      auto passphrase = static_cast<jstring>(env->GetObjectArrayElement(passphrases, i));
      const char* name = nullptr;
      const char* key = nullptr;
      if (passphrase == nullptr) {
        throwInvalidArgument(env);
      } else if (table == nullptr || (name = readText(env, table)) != nullptr) {
        key = readText(env, passphrase);
      }
      if (table != nullptr) env->DeleteLocalRef(table);
      if (passphrase != nullptr) env->DeleteLocalRef(passphrase);
      if (key == nullptr) return false;
      list_.push_back({name, key});
    }
    return true;
  }
  const std::vector<RecoveryPassphrase>& list() const { return list_; }

 private:
  const char* readText(JNIEnv* env, jstring text) {
    // Code page 850 holds a character in one byte: the length in UTF-16
    // units is room enough.
    texts_.push_back(std::make_unique<String>("", static_cast<uint32_t>(env->GetStringLength(text))));
    return readJavaText(env, text, *texts_.back()) != 0 ? texts_.back()->data() : nullptr;
  }

  std::vector<std::unique_ptr<String>> texts_;
  std::vector<RecoveryPassphrase> list_;
};

// The recover natives: the directory of the URL recovered, its failure
// thrown as the chain of its errors.
jboolean recoverDirectory(JNIEnv* env, jobject self, jstring url, const std::vector<RecoveryPassphrase>* passphrases) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return JNI_FALSE;
  }
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDriver);
  if (!peer) return JNI_FALSE;
  JavaUtfChars chars(env, url);
  if (chars.get() == nullptr) return JNI_FALSE;
  SQLErr* errors = nullptr;
  const int ok = static_cast<SQLDriver*>(peer.get())->recover(chars.get(), &errors, passphrases);
  if (throwErrorChain(env, errors) != 0) return JNI_FALSE;
  return ok != 0 ? JNI_TRUE : JNI_FALSE;
}

}  // namespace

jint Driver_constructN(JNIEnv*, jobject) {
  auto* driver = new SQLDriver;
  const jint handle = driver->handle();
  SQLTerm::release(driver);  // Java's reference keeps it
  return handle;
}

jboolean Driver_acceptsURL(JNIEnv* env, jobject self, jstring url) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return JNI_FALSE;
  }
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  if (!driver) return JNI_FALSE;
  JavaUtfChars chars(env, url);
  return chars.get() != nullptr && acceptsUrl(chars.get()) != 0 ? JNI_TRUE : JNI_FALSE;
}

jint Driver_connectN(JNIEnv* env, jobject self, jstring url, jobject) {
  if (url == nullptr) {
    throwInvalidArgument(env);
    return 0;
  }
  PeerRef peer = lookUpPeer(env, self, PeerKind::kDriver);
  if (!peer) return 0;
  JavaUtfChars chars(env, url);
  if (chars.get() == nullptr) return 0;
  SQLErr* refused = nullptr;
  SQLConnection* connection = static_cast<SQLDriver*>(peer.get())->connect(chars.get(), &refused);
  if (throwErrorChain(env, refused) != 0 || connection == nullptr) {
    SQLTerm::release(connection);
    return 0;
  }
  const jint handle = connection->handle();
  SQLTerm::release(connection);
  return handle;
}

jboolean Driver_recoverN(JNIEnv* env, jobject self, jstring url) {
  return recoverDirectory(env, self, url, nullptr);
}

jboolean Driver_recoverWithPassphrasesN(JNIEnv* env, jobject self, jstring url, jobjectArray tables,
                                        jobjectArray passphrases) {
  GivenPassphrases given;
  if (!given.read(env, tables, passphrases)) return JNI_FALSE;
  return recoverDirectory(env, self, url, &given.list());
}

jint Driver_getMajorVersion(JNIEnv* env, jobject self) {
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  return driver ? kDriverMajorVersion : 0;
}

jint Driver_getMinorVersion(JNIEnv* env, jobject self) {
  PeerRef driver = lookUpPeer(env, self, PeerKind::kDriver);
  return driver ? kDriverMinorVersion : 0;
}

// Java lets go of the peer: only Java's reference is dropped, so an object
// that another peer still holds (a driver with live connections, the
// result set of a statement) lives on until that holder lets go.
void Driver_destroy(JNIEnv*, jobject, jint handle) { JNIObject::release(handle); }

}  // namespace lomasql::jni
