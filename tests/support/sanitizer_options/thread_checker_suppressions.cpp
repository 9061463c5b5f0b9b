// ThreadSanitizer suppressions of the thread tests (build-tsan), linked into
// each of their programs as an object library. Only reports that lie in code
// we do not build ourselves belong here; a report inside the engine or the
// platform layer is a bug to fix.
extern "C" const char* __tsan_default_suppressions() {
  return
      // Mesa's software rasteriser (llvmpipe, in swrast_dri.so, with its
      // LLVM) runs worker threads of its own and synchronises them with its
      // own futex-based fences and queues, which the checker cannot see in
      // the uninstrumented driver: its mutexes are then reported as destroyed
      // while in use, and its buffers as raced.
      "race:swrast_dri.so\n"
      "race:libLLVM\n"
      // The engine's lock is a std::recursive_timed_mutex. Its timed
      // try-lock goes through pthread_mutex_clocklock, which this toolchain's
      // checker does not intercept: a lock taken with a time-out is invisible
      // to it, and the matching unlock is reported as the unlock of an
      // unlocked mutex.
      "mutex:std::recursive_timed_mutex::unlock\n";
}
