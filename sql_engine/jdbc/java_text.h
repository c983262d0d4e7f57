// Text between Java and the engine. The engine keeps text in code page 850;
// Java's text is read as its UTF-16 units (GetStringRegion, a stretch at a
// time into a buffer on the stack: no copy made by the VM, nothing to
// release). A character that code page 850 cannot hold (the euro sign,
// characters beyond the Basic Multilingual Plane, U+0000, which would cut the
// engine's NUL-terminated text short) is refused with SQLSTATE 22021, never
// replaced (U+0080-U+009F, the C1 controls, among them); the controls below
// U+0080 and DEL are the code page's own bytes and stored as such. Engine
// text goes to Java through newJavaString (java_exceptions.h), the exact
// inverse for every code-page byte.
#pragma once

#include <jni.h>

#include <cstddef>

namespace lomasql {

class String;

// Appends the code-page form of UTF-16 units to out. Returns true; false at
// the first unit the code page cannot hold (a surrogate, half of a character
// beyond the Basic Multilingual Plane, among them), with *refused set to that
// unit and out holding the text before it.
bool codePageFromUtf16(const jchar* units, size_t count, String& out, char32_t* refused);

// The modified UTF-8 bytes of a Java string for the length of one native
// call, unconverted (URLs, catalog names, column names); null for a null
// string or when the VM cannot give them (its exception is then pending).
class JavaUtfChars {
 public:
  JavaUtfChars(JNIEnv* env, jstring text)
      : env_(env), text_(text), chars_(text != nullptr ? env->GetStringUTFChars(text, nullptr) : nullptr) {}
  ~JavaUtfChars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
  }
  JavaUtfChars(const JavaUtfChars&) = delete;
  JavaUtfChars& operator=(const JavaUtfChars&) = delete;
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_;
};

// Reads a Java string into out (replacing its text) in the code page; false,
// with no exception thrown, when a character cannot be stored (*refused,
// when given, is set to its unit).
bool codePageFromJava(JNIEnv* env, jstring text, String& out, char32_t* refused = nullptr);

// Reads a Java string into out (replacing its text) in the code page.
// 1 on success; 0 with a Java exception thrown: 805 "invalid argument" for a
// null string, 816 (22021) naming the first character that cannot be stored.
int readJavaText(JNIEnv* env, jstring text, String& out);

}  // namespace lomasql
