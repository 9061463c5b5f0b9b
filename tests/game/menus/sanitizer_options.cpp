// Leak-checker settings of the game's test program, for the front-end runs,
// which draw through OpenGL (the same settings as the platform tests').
//
// Mesa's drivers keep a few allocations for the life of the process; they are
// the driver's, not ours. And the leak checker of this toolchain can crash
// reading the dynamic thread-local storage that the GL driver sets up on the
// main thread; processes that run OpenGL tests therefore do not scan
// thread-local storage, and leave out the loader's and SDL's allocations that
// only thread-local storage holds.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Shadow memory does not exist yet either: these functions are not
// instrumented.
#define BEFORE_SANITIZER __attribute__((no_sanitize("address", "undefined")))

BEFORE_SANITIZER bool StartsWith(const char* text, const char* prefix) {
  while (*prefix)
    if (*text++ != *prefix++) return false;
  return true;
}

BEFORE_SANITIZER bool Contains(const char* text, const char* part) {
  for (; *text; ++text)
    if (StartsWith(text, part)) return true;
  return false;
}

// True when this process runs the whole-program tests (the front end, the
// screens after a race, the program entry's runs, the failure reports, the
// menus' behaviour, the obstacle race) or other OpenGL tests (named
// "GlDevice"): no test
// filter (all tests) or a filter that names them. This runs while the
// sanitizer starts, before its interceptors work: raw system calls and no
// library calls.
BEFORE_SANITIZER bool RunsOpenGLTests() {
  static char command_line[4096];
  long file = syscall(SYS_openat, AT_FDCWD, "/proc/self/cmdline", O_RDONLY);
  if (file < 0) return true;
  long length = syscall(SYS_read, file, command_line, sizeof command_line - 1);
  syscall(SYS_close, file);
  if (length <= 0) return true;
  command_line[length] = 0;
  bool filtered = false, names_gl = false;
  for (long start = 0; start < length;) {
    const char* argument = command_line + start;
    if (StartsWith(argument, "--gtest_filter=")) {
      filtered = true;
      names_gl = Contains(argument, "FRONT_END") || Contains(argument, "POST_RACE") || Contains(argument, "GlDevice") ||
                 Contains(argument, "PROGRAM_ENTRY") || Contains(argument, "PLAYER_TOLD") ||
                 Contains(argument, "MENU_BEHAVIOUR") || Contains(argument, "RACE_OBSTACLE");
    }
    while (start < length && command_line[start]) ++start;
    ++start;
  }
  return !filtered || names_gl;
}

}  // namespace

// The front-end runs start the whole sound and window stack, whose plug-in
// libraries are unloaded before the leak check and leave allocations it can
// no longer attribute; leaks are not checked in those processes (memory
// errors still are).
extern "C" BEFORE_SANITIZER const char* __lsan_default_options() {
  return RunsOpenGLTests() ? "use_tls=0:detect_leaks=0" : "";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:kms_swrast_dri.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:libLLVM\n"
         "leak:_dl_map_object_deps\n"
         "leak:add_to_global_resize\n"
         "leak:_dlerror_run\n"
         "leak:_dl_exception_create\n"
         "leak:libSDL2-2.0.so\n"
         "leak:libpulse.so\n";
}
