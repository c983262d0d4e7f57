// The field library. Texts live in malloc'd buffers the field owns; every
// changing function expects an initialised field (field_init or all bytes
// zero) and keeps the invariants: a text field either has no text and
// capacity 0, or a NUL-terminated text shorter than its capacity, and no
// capacity exceeds 16 bits. Requests that would break them are refused.
#include "field.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMaxCapacity = 4 * kFieldMaxTextChars + 1;   // 65533

bool has_text(const field* f) { return f != nullptr && f->type == FIELD_TEXT && f->text != nullptr; }

// Frees a text the field owns and leaves it without text.
void drop_text(field* f) {
  if (has_text(f)) std::free(f->text);
  if (f->type == FIELD_TEXT) {
    f->text = nullptr;
    f->capacity = 0;
  }
}

// Makes f a text field owning a new buffer of `capacity` bytes holding the
// empty text; without a buffer when the capacity is invalid or memory is out.
void give_empty_buffer(field* f, int capacity) {
  drop_text(f);
  f->type = FIELD_TEXT;
  std::memset(f->payload, 0, sizeof f->payload);
  f->capacity = 0;
  if (capacity <= 0 || capacity > kMaxCapacity) return;
  char* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(capacity)));
  if (buffer == nullptr) return;
  buffer[0] = '\0';
  f->text = buffer;
  f->capacity = static_cast<uint16_t>(capacity);
}

// Capacity for a text of n characters, or 0 when it does not fit 16 bits.
int capacity_for(long long n) {
  if (n <= 0 || n > kFieldMaxTextChars) return 0;
  return static_cast<int>(4 * n + 1);
}

// Length of a field's text, never reading beyond its buffer.
std::size_t text_length(const field* f) {
  if (!has_text(f)) return 0;
  if (f->capacity == 0) return std::strlen(f->text);
  const void* end = std::memchr(f->text, '\0', f->capacity);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - f->text)
                        : static_cast<std::size_t>(f->capacity) - 1;
}

const char* text_or_empty(const field* f) { return has_text(f) ? f->text : ""; }

template <typename T>
int three_way(T a, T b) {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

// Ordering of two fields of one type: <0, 0, >0. Callers check the types.
int compare_same_type(const field* a, const field* b) {
  switch (a->type) {
    case FIELD_NUMBER:
      return three_way(a->number, b->number);
    case FIELD_TEXT: {
      std::size_t limit = a->capacity < b->capacity ? a->capacity : b->capacity;
      return std::strncmp(text_or_empty(a), text_or_empty(b), limit);
    }
    default:
      return three_way(a->integer, b->integer);
  }
}

}  // namespace

int cmp_int(int32_t a, int32_t b) { return three_way(a, b); }
int cmp_byte(int32_t a, int32_t b) {
  return three_way(static_cast<uint32_t>(a) & 0xFFu, static_cast<uint32_t>(b) & 0xFFu);
}

int field_strlen(const field* f) {
  if (!has_text(f)) return -1;
  return static_cast<int>(text_length(f));
}

int field_find(const field* haystack, const field* needle, int offset) {
  if (!has_text(haystack) || !has_text(needle)) return -1;
  const std::size_t length = text_length(haystack);
  if (offset < 0 || static_cast<std::size_t>(offset) > length) return -1;
  const char* hit = std::strstr(haystack->text + offset, needle->text);
  if (hit == nullptr) return -1;
  return static_cast<int>(hit - haystack->text) + 1;
}

double field_to_number(const field* f) {
  if (!has_text(f)) return 0.0;
  return std::strtod(f->text, nullptr);
}

int field_strcmp(const field* a, const field* b) {
  // A field without text compares as the empty text.
  return std::strcmp(text_or_empty(a), text_or_empty(b));
}

int field_less(const field* a, const field* b) {
  if (a == nullptr || b == nullptr || a->type != b->type) return 0;
  return compare_same_type(a, b) < 0 ? 1 : 0;
}

int field_equal(const field* a, const field* b) {
  if (a == nullptr || b == nullptr || a->type != b->type) return 0;
  if (a->type == FIELD_NUMBER) return a->number == b->number ? 1 : 0;   // NaN is unequal
  return compare_same_type(a, b) == 0 ? 1 : 0;
}

int field_less_equal(const field* a, const field* b) {
  if (a == nullptr || b == nullptr || a->type != b->type) return 0;
  if (a->type == FIELD_NUMBER) return a->number <= b->number ? 1 : 0;
  return compare_same_type(a, b) <= 0 ? 1 : 0;
}

void field_init(field* f, uint8_t type) {
  if (f == nullptr) return;
  f->type = type;
  f->capacity = 0;
  // The whole payload is cleared so a text field's pointer is null on
  // 64-bit hosts too.
  if (type == FIELD_NUMBER || type == FIELD_INTEGER || type == FIELD_TEXT) {
    std::memset(f->payload, 0, sizeof f->payload);
  }
}

void field_set_number(double x, field* f) {
  if (f == nullptr) return;
  drop_text(f);
  f->type = FIELD_NUMBER;
  f->capacity = 0;
  f->number = x;
}

field field_make_string(field* f, int n) {
  field copy{};
  if (f == nullptr) return copy;
  const int wanted = capacity_for(n);
  if (n > 0 && !has_text(f)) {
    give_empty_buffer(f, wanted);   // refused (no text) beyond 16 bits
  } else if (n > 0 && f->capacity > wanted && wanted > 0) {
    give_empty_buffer(f, wanted);
  } else {
    // n <= 0, or the field has no more room than asked for: it ends
    // without text.
    if (f->type != FIELD_TEXT) std::memset(f->payload, 0, sizeof f->payload);
    drop_text(f);
    f->type = FIELD_TEXT;
    f->text = nullptr;
    f->capacity = 0;
  }
  copy = *f;
  return copy;
}

field field_from_text(field* f, const char* s) {
  field copy{};
  if (f == nullptr) return copy;
  const std::size_t length = s != nullptr ? std::strlen(s) : 0;
  // A null text, or one too long for a 16-bit capacity, leaves the field
  // a text field without text. The copy is made before the old text is
  // freed, since `s` may be that text.
  char* buffer = nullptr;
  if (s != nullptr && length <= kFieldMaxTextChars) {
    buffer = static_cast<char*>(std::malloc(4 * length + 1));
    if (buffer != nullptr) std::memcpy(buffer, s, length + 1);
  }
  give_empty_buffer(f, 0);
  if (buffer != nullptr) {
    f->text = buffer;
    f->capacity = static_cast<uint16_t>(4 * length + 1);
  }
  copy = *f;
  return copy;
}

void field_dup_text(field* f) {
  if (!has_text(f)) return;
  if (f->capacity == 0) {
    f->text = nullptr;   // a text without capacity is not a valid text
    return;
  }
  const std::size_t length = text_length(f);
  char* buffer = static_cast<char*>(std::malloc(f->capacity));
  if (buffer == nullptr) {
    f->text = nullptr;   // never share a text two fields would both free
    f->capacity = 0;
    return;
  }
  std::memcpy(buffer, f->text, length);
  buffer[length] = '\0';
  f->text = buffer;
}

field* field_free_text(field* f) {
  if (f != nullptr) drop_text(f);
  return f;
}

void field_release(field* f) {
  if (f != nullptr) drop_text(f);   // the pointer is cleared: no double free
}

void field_assign(const field* source, field* target) {
  if (source == nullptr || target == nullptr || source == target) return;
  if (source->type == FIELD_TEXT) {
    if (source->capacity > 0 && source->text != nullptr) {
      // Copy first: the source may share the target's old text.
      const std::size_t length = text_length(source);
      char* buffer = static_cast<char*>(std::malloc(source->capacity));
      if (buffer != nullptr) {
        std::memcpy(buffer, source->text, length);
        buffer[length] = '\0';
      }
      drop_text(target);
      target->type = FIELD_TEXT;
      std::memset(target->payload, 0, sizeof target->payload);
      target->text = buffer;
      target->capacity = buffer != nullptr ? source->capacity : 0;
    } else {
      drop_text(target);
      target->type = FIELD_TEXT;
      std::memset(target->payload, 0, sizeof target->payload);
      target->capacity = 0;
    }
    return;
  }
  drop_text(target);
  target->type = source->type;
  target->capacity = 0;
  if (source->type == FIELD_INTEGER) {
    std::memset(target->payload, 0, sizeof target->payload);
    target->integer = source->integer;
  } else {
    std::memcpy(target->payload, source->payload, sizeof target->payload);
  }
}

void field_substr(const field* source, field* target, int first, int last) {
  if (!has_text(source) || target == nullptr) return;
  const long long source_length = static_cast<long long>(text_length(source));
  // Positions outside the source's text are clamped to it.
  const long long from = first < 1 ? 1 : first;
  const long long to = last > source_length ? source_length : last;
  const long long n = to - from + 1;
  if (!has_text(target)) {
    if (n <= 0) return;
    // A fresh target gets room for 4 * (last - first) + 1 bytes; for
    // first = last that is one byte, so the result is the empty text.
    const long long room = 4 * (static_cast<long long>(last) - first) + 1;
    give_empty_buffer(target, room > kMaxCapacity ? 0 : static_cast<int>(room));
    if (!has_text(target)) return;
  }
  if (n <= 0) {
    target->text[0] = '\0';
    return;
  }
  // Never write beyond the target's buffer: the copy is cut to its room.
  std::size_t count = static_cast<std::size_t>(n);
  if (count > static_cast<std::size_t>(target->capacity) - 1) count = target->capacity - 1;
  std::memmove(target->text, source->text + (from - 1), count);
  target->text[count] = '\0';
}

void field_concat(const field* a, const field* b, field* target) {
  if (!has_text(a) || !has_text(b) || target == nullptr) return;
  const std::size_t length_a = text_length(a);
  const std::size_t length_b = text_length(b);
  if (!has_text(target)) {
    field_make_string(target, static_cast<int>(a->capacity) + static_cast<int>(b->capacity));
    if (!has_text(target)) return;   // refused: the capacity would not fit 16 bits
  }
  // Built aside first: a or b may be the target itself.
  const std::size_t room = static_cast<std::size_t>(target->capacity) - 1;
  const std::size_t take_a = length_a < room ? length_a : room;
  const std::size_t take_b = length_b < room - take_a ? length_b : room - take_a;
  char* joined = static_cast<char*>(std::malloc(take_a + take_b + 1));
  if (joined == nullptr) return;
  std::memcpy(joined, a->text, take_a);
  std::memcpy(joined + take_a, b->text, take_b);
  joined[take_a + take_b] = '\0';
  std::memcpy(target->text, joined, take_a + take_b + 1);
  std::free(joined);
}

void field_append(const field* source, field* target) {
  if (source == nullptr || source->type != FIELD_TEXT || target == nullptr) return;
  // Captured before the target changes: the source may be the target.
  const std::size_t source_length = text_length(source);
  const int source_capacity = source->capacity;
  char* source_copy = nullptr;
  if (has_text(source)) {
    source_copy = static_cast<char*>(std::malloc(source_length + 1));
    if (source_copy == nullptr) return;
    std::memcpy(source_copy, source->text, source_length);
    source_copy[source_length] = '\0';
  }
  if (!has_text(target)) {
    give_empty_buffer(target, source_capacity > 0 ? source_capacity : 1);
    if (!has_text(target)) {
      std::free(source_copy);
      return;
    }
  }
  const std::size_t target_length = text_length(target);
  const std::size_t needed = target_length + source_length + 1;
  if (needed > target->capacity) {
    std::size_t grown = static_cast<std::size_t>(target->capacity) + source_capacity;
    if (grown < needed) grown = needed;   // capacities that understate their texts
    if (grown > static_cast<std::size_t>(kMaxCapacity)) {
      std::free(source_copy);   // refused: would not fit 16 bits
      return;
    }
    char* buffer = static_cast<char*>(std::malloc(grown));
    if (buffer == nullptr) {
      std::free(source_copy);
      return;
    }
    std::memcpy(buffer, target->text, target_length + 1);
    std::free(target->text);
    target->text = buffer;
    target->capacity = static_cast<uint16_t>(grown);
  }
  if (source_copy != nullptr) {
    std::memcpy(target->text + target_length, source_copy, source_length + 1);
    std::free(source_copy);
  }
}

void field_from_number(double x, int decimals, field* target) {
  if (target == nullptr) return;
  if (target->type != FIELD_TEXT || target->capacity == 0 || target->text == nullptr) {
    field_make_string(target, 20);
  }
  const int precision = decimals < 0 ? 0 : decimals;
  const int length = std::snprintf(nullptr, 0, "%.*f", precision, x);
  if (length < 0) return;
  if (has_text(target) && length < target->capacity) {
    std::snprintf(target->text, target->capacity, "%.*f", precision, x);
    return;
  }
  // The number does not fit: the field grows rather than cut digits, or is
  // left without text if even 16 bits cannot hold it.
  give_empty_buffer(target, capacity_for(length));
  if (has_text(target)) std::snprintf(target->text, target->capacity, "%.*f", precision, x);
}

void field_noop1() {}
void field_noop2() {}

double field_payload_double(const field* f) {
  double x = 0.0;
  if (f != nullptr) std::memcpy(&x, f->payload, sizeof x);
  return x;
}

void field_store_output(field* f, double x) {
  if (f == nullptr) return;
  f->type = FIELD_NUMBER;
  std::memcpy(f->payload, &x, sizeof x);
}
