// Leak-checker settings of test programs that draw through OpenGL (the
// device tests, and the whole-program runs of the game's tests); linked into
// each such program as an object library.
//
// Mesa's drivers keep a few allocations for the life of the process; they are
// the driver's, not ours, and are left out by the name of the library that
// made them. The tests keep the driver loaded to the end of the process
// (tests/support/gl_driver.h), so that the leak check still finds those
// names. And the leak checker of this toolchain can crash reading the dynamic
// thread-local storage that the GL driver sets up on the main thread: these
// programs do not scan thread-local storage, and leave out the allocations
// that only thread-local storage holds: the loader's, SDL's, and the C
// library's blocks of thread-specific values (pthread_setspecific).

// Runs while the sanitizer starts, before its interceptors and shadow memory
// exist: not instrumented.
extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __lsan_default_options() {
  return "use_tls=0";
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
         "leak:pthread_setspecific\n"
         "leak:libSDL2-2.0.so\n";
}
