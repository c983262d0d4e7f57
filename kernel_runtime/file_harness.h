// Stand-alone file harness: runs a kernel outside the Java host from text
// files in the current directory ("kin.txt" -> "kout.txt", typed fields
// "kin2.txt" -> "kout2.txt"). On a failure the readers write a report into
// "kout.txt" and end the process with status 10, 11 or 12.
#pragma once

#include "field.h"

int read_inputs(int n, double* in);
int write_outputs(int n, const double* out, int code, const char* message);
int read_field_inputs(int n, field* in);
int write_field_outputs(int n, const field* out, int code, const char* message);

// The stand-alone program of a kernel: reads, runs the model, writes.
// `typed` selects the field files. Returns the process exit status.
#include "model_interface.h"
int run_file_harness(calc_model_fn model, calc_model_fields_fn model_fields, bool typed);
