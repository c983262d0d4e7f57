// Code page 850, the engine's text encoding, to UTF-16 for Java strings
// (NewString): engine texts must never reach NewStringUTF as raw bytes; and
// back, for text that comes from Java. Two characters keep the bytes the
// engine's tables hold them at: '\u00A1' 0xD5 and '\u00F0' 0xAD.
#pragma once

namespace lomasql {

char16_t cp850ToUnicode(unsigned char c);
// The code-page byte of a Unicode character, or -1 when the engine's code
// page has no such character. Inverse of cp850ToUnicode: every byte but
// 0xD0 comes back as itself (0xD0 reads as the eth, which is stored as 0xAD).
int unicodeToCp850(char32_t c);

}  // namespace lomasql
