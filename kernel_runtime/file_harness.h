// Stand-alone file harness: runs a kernel outside the Java host from text
// files in the current directory ("kin.txt" -> "kout.txt", typed fields
// "kin2.txt" -> "kout2.txt"). On a failure the readers write a report into
// "kout.txt" and end the process with status 10, 11 or 12; a writer whose
// file cannot be opened or written completely ends it with status 12.
#pragma once

#include <cstdio>

#include "field.h"

int read_inputs(int n, double* in);
int write_outputs(int n, const double* out, int code, const char* message);
int write_field_outputs(int n, const field* out, int code, const char* message);

// A reader's failure: writes the report (no outputs, `code`, `message`)
// into "kout.txt", closes `file` when given and ends the process with
// status `code`.
[[noreturn]] void harness_fail(std::FILE* file, int code, const char* message);
// harness_fail with code 10 and the message naming `file_name`.
[[noreturn]] void harness_input_file_missing(const char* file_name);

// The stand-alone program of a kernel: reads, runs the model, writes.
// `typed` selects the field files, read by `read_fields` (the kernel's typed
// reader, field_reader.h). The text buffers of the typed inputs come from
// the reader (reader_allocates: the harness releases the inputs after the
// model), or the harness gives every input field one of
// kFieldTextCapacityLimit bytes before reading (harness_provides: the
// reader copies a text into it, and the harness owns and frees them).
// Returns the process exit status.
#include "model_interface.h"
using field_inputs_reader = int (*)(int n, field* in);
enum class harness_text_buffers : uint8_t { reader_allocates, harness_provides };
int run_file_harness(calc_model_fn model, calc_model_fields_fn model_fields, bool typed,
                     field_inputs_reader read_fields, harness_text_buffers buffers);
