// Mesa's drivers keep a few allocations for the life of the process (driver
// option caches, LLVM state). They are the driver's, not ours: leave them out
// of the leak report of this test program.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\n"
         "leak:kms_swrast_dri.so\n"
         "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libglapi.so\n"
         "leak:libLLVM\n";
}
