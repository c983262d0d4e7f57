// Code page 850, the engine's text encoding, to UTF-16 for Java strings
// (NewString): engine texts must never reach NewStringUTF as raw bytes.
#pragma once

namespace lomasql {

char16_t cp850ToUnicode(unsigned char c);

}  // namespace lomasql
