// The error state of one kernel call: a result code and a German message.
// Contract: every writer formats, sets the code and copies at most 400
// characters, so a later write replaces an earlier one and byte 400 is NUL.
// Messages are Windows-1252 bytes; write non-ASCII letters as byte escapes.
#pragma once

#include <cstdint>

inline constexpr int kMessageBytes = 401;     // 400 characters and a NUL
inline constexpr int kMessageChars = 400;

// Result codes shared by all kernels.
enum result_code : int32_t {
  RC_OK = 0,
  RC_TABLE_ACCESS = 1,
  RC_DIVISION_BY_ZERO = 2,
  RC_OUTPUT_NOT_COMPUTED = 3,
  RC_OPERAND_NOT_COMPUTED = 4,
  RC_NEGATIVE_RADICAND = 5,
  RC_LOG_NON_POSITIVE = 6,
  RC_POWER_OF_NEGATIVE = 7,
  RC_INPUT_FILE = 10,
  RC_TOO_FEW_INPUTS = 11,
  RC_OUTPUT_FILE = 12,
  RC_TOO_FEW_OUTPUTS = 13,
  RC_PLAUSIBILITY_SINGLE = 20,
  RC_PLAUSIBILITY = 21,
  RC_UNKNOWN_TRANSLATION_ENTRY = 30,
  RC_UNKNOWN_TRANSLATION_VALUE = 31,
  RC_OUT_OF_MEMORY = 38,
};

struct error_record {
  int32_t code = 0;
  char message[kMessageBytes] = {};
};

// Message texts (Windows-1252). The format arguments are cut as the
// formats say, so no formatted text reaches 400 characters.
namespace msg {
inline constexpr const char* kTableAccess = "Fehler bei Tabellenzugriff in '%.200s'.";
inline constexpr const char* kDivisionByZero = "Division durch Null in Formel '%.200s'.";
inline constexpr const char* kOutputNotComputed = "Ausgabe Variable %d (%.200s) und folgende nicht berechnet.";
inline constexpr const char* kOperandNotComputed = "Nicht berechnete Variable (%.200s) in Ausdruck.";
inline constexpr const char* kNegativeRadicand = "Negativer Radikand in Formel '%.200s'.";
inline constexpr const char* kLogNonPositive = "Logarithmus einer nicht positiven Zahl in Formel '%.200s'.";
inline constexpr const char* kPowerOfNegative = "Potenzierung einer negativen Zahl in Formel '%.200s'.";
inline constexpr const char* kInputFile = "Eingabedatei '%.200s' kann nicht ge\xf6" "ffnet werden.";
inline constexpr const char* kTooFewInputs = "Nicht gen\xfcgend Eingabeargumente.";
inline constexpr const char* kTooFewOutputs = "Nicht gen\xfcgend Platz f\xfcr Ausgabeargumente.";
inline constexpr const char* kUnknownTranslationEntry = "Unbekannter Uebersetzungseintrag '%.160s' in Feld '%.160s'.";
inline constexpr const char* kUnknownTranslationValue = "Unbekannter Uebersetzungswert '%ld' in Feld '%.160s'.";
inline constexpr const char* kOutOfMemory = "Nicht genuegend Speicher (im Heap). Angefordert: '%.11s' fuer %.50s.";
}  // namespace msg

// Formats `format` with its arguments, sets `code` and copies the text into
// the record (at most 400 characters, rest of the buffer NUL). Never pass a
// rule text as `format`: use error_set_text for fixed texts.
void error_set(error_record* error, int32_t code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Sets `code` and copies the fixed text `text` as it stands.
void error_set_text(error_record* error, int32_t code, const char* text);

// Copies the record's 401 message bytes to `message` (the caller's buffer
// of at least 401 bytes).
void error_copy_message(const error_record& error, char* message);
