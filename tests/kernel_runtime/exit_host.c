/* A C host of a kernel library that calls it while the process ends:
 *   exit_host LIBRARY CONTRACT atexit   - main calls once and returns; a handler
 *                                         registered with atexit before that call
 *                                         calls again during exit
 *   exit_host LIBRARY CONTRACT threads  - threads call in a loop while main
 *                                         prints a line and calls exit(0)
 * Every call must give the first call's answer; the host ends with status 0
 * unless a call failed (3) or the set-up did (2). */
#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int32_t (*tarvo_msg_fn)(const double*, int32_t, double*, int32_t, char*, int32_t);

static tarvo_msg_fn tarvo_msg;
static double contract[121];
static int32_t first_code;
static double first_out[3];
static atomic_int calls_made;

/* One call, compared with the first; a different answer ends the process at
 * once, without running exit handlers. */
static void call_and_compare(void) {
  double out[3] = {0, 0, 0};
  char message[401];
  int32_t code = tarvo_msg(contract, 121, out, 3, message, 401);
  if (code != first_code || memcmp(out, first_out, sizeof out) != 0) {
    static const char text[] = "a call during exit answered differently\n";
    (void)!write(2, text, sizeof text - 1);
    _exit(3);
  }
  ++calls_made;
}

static void call_at_exit(void) {
  call_and_compare();
  printf("call at exit: code %d\n", (int)first_code);
}

static void* call_in_a_loop(void* unused) {
  (void)unused;
  for (;;) call_and_compare();
  return NULL;
}

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  tarvo_msg = (tarvo_msg_fn)dlsym(library, "tarvo_msg");
  FILE* file = fopen(argv[2], "r");
  if (tarvo_msg == NULL || file == NULL) return 2;
  for (int i = 0; i < 121; ++i) {
    if (fscanf(file, "%lf", &contract[i]) != 1) return 2;
  }
  fclose(file);

  const int at_exit = strcmp(argv[3], "atexit") == 0;
  if (at_exit && atexit(call_at_exit) != 0) return 2;
  char message[401];
  first_code = tarvo_msg(contract, 121, first_out, 3, message, 401);
  printf("first call: code %d\n", (int)first_code);
  if (at_exit) return 0;

  for (int t = 0; t < 4; ++t) {
    pthread_t thread;
    if (pthread_create(&thread, NULL, call_in_a_loop, NULL) != 0) return 2;
  }
  while (calls_made < 200) sched_yield();
  printf("main exits\n");
  exit(0);
}
