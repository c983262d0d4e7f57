// Code page 850, the engine's text encoding, to UTF-16 for Java strings
// (NewString): engine texts must never reach NewStringUTF as raw bytes; and
// back, for text that comes from Java.
#pragma once

namespace lomasql {

char16_t cp850ToUnicode(unsigned char c);
// The code-page byte of a Unicode character, or -1 when code page 850 has no
// such character. Inverse of cp850ToUnicode: every byte comes back as itself.
int unicodeToCp850(char32_t c);

}  // namespace lomasql
