// Code page 850, the engine's text encoding, to UTF-16 for Java strings
// (NewString): engine texts must never reach NewStringUTF as raw bytes; and
// back, for text that comes from Java. Every byte is the code page's own
// character, so that other programs reading the files see the same letters.
#pragma once

namespace lomasql {

char16_t cp850ToUnicode(unsigned char c);
// The code-page byte of a Unicode character, or -1 when the engine's code
// page has no such character. The exact inverse of cp850ToUnicode: every
// byte comes back as itself.
int unicodeToCp850(char32_t c);

}  // namespace lomasql
