/* Preloaded into another OpenGL program (LD_PRELOAD) to measure it as
 * frame_bench measures ours: at every buffer swap it appends one line to the
 * file named by FRAME_COUNTER_LOG,
 *     <monotonic seconds> <process CPU seconds, user + system> <draw calls> <triangles>
 * the last two counted since the start. Draw calls are glDrawArrays,
 * glDrawElements, glDrawRangeElements and glBegin ... glEnd; triangles are
 * counted from their primitive modes and vertex counts (immediate-mode
 * vertices through the common glVertex calls).
 *
 * FRAME_COUNTER_HOME, when set, is the home folder the program is told it
 * has (its settings are kept apart from the user's). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

/* Counts an OpenGL program's frames, draw calls and triangles from inside its own process. Each
   wrapped entry point looks up the next library's function once with dlsym(RTLD_NEXT), keeps it in
   a static pointer, counts, and passes the call on. Array and element draws add to two running
   totals directly. glBegin resets a vertex count that the glVertex wrappers raise, and glEnd turns
   that count into one draw. After each real glXSwapBuffers, a line with the time, the process CPU
   and both totals is appended to the log, while getpwuid is wrapped only to report another home
   folder. */
typedef unsigned int GLenum;
typedef int GLint;
typedef int GLsizei;
typedef unsigned int GLuint;
typedef float GLfloat;
typedef double GLdouble;

/* These are the primitive modes counted; a draw in any other mode still counts as a draw, but adds
   no triangles. */
enum {
  kTriangles = 0x0004,
  kTriangleStrip = 0x0005,
  kTriangleFan = 0x0006,
  kQuads = 0x0007,
  kQuadStrip = 0x0008,
  kPolygon = 0x0009
};

static uint64_t g_draws, g_triangles;
static GLenum g_begin_mode;
static uint64_t g_begin_vertices;
/* -2 means the log has not been opened yet; -1 means FRAME_COUNTER_LOG is unset or failed to open,
   so every later sample is dropped. */
static int g_log = -2;

static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }

/* Leftover vertices that complete no primitive are dropped. With 7 vertices: triangles give 7/3 =
   2, a strip or fan gives 5, quads give 7/4*2 = 2, and a quad strip gives (7-2)/2*2 = 4. */
static uint64_t TrianglesOf(GLenum mode, uint64_t n) {
  switch (mode) {
    case kTriangles: return n / 3;
    case kTriangleStrip:
    case kTriangleFan:
    case kPolygon: return n >= 3 ? n - 2 : 0;
    case kQuads: return n / 4 * 2;
    case kQuadStrip: return n >= 4 ? (n - 2) / 2 * 2 : 0;
    default: return 0;
  }
}

static void Drawn(GLenum mode, uint64_t n) {
  ++g_draws;
  g_triangles += TrianglesOf(mode, n);
}

static void WriteSample(void) {
  /* The log is opened at the first swap and its descriptor reused afterwards; O_APPEND places
     every line at the file's current end. */
  if (g_log == -2) {
    const char* path = getenv("FRAME_COUNTER_LOG");
    g_log = path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
  }
  if (g_log < 0) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  /* This is user plus system time summed over all the process's threads, in seconds. */
  const double cpu = (double)usage.ru_utime.tv_sec + (double)usage.ru_utime.tv_usec * 1e-6 +
                     (double)usage.ru_stime.tv_sec + (double)usage.ru_stime.tv_usec * 1e-6;
  char line[128];
  int length = snprintf(line, sizeof line, "%.6f %.6f %llu %llu\n", (double)now.tv_sec + (double)now.tv_nsec * 1e-9,
                        cpu, (unsigned long long)g_draws, (unsigned long long)g_triangles);
  /* A short or failed write is ignored; the (void)! form only silences the unused-result warning. */
  if (length > 0) (void)!write(g_log, line, (size_t)length);
}

void glXSwapBuffers(void* display, unsigned long drawable) {
  static void (*next)(void*, unsigned long);
  if (!next) next = (void (*)(void*, unsigned long))Next("glXSwapBuffers");
  /* The sample is taken after the real swap returns, so its time marks the frame as presented. */
  next(display, drawable);
  WriteSample();
}

void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
  static void (*next)(GLenum, GLint, GLsizei);
  if (!next) next = (void (*)(GLenum, GLint, GLsizei))Next("glDrawArrays");
  Drawn(mode, (uint64_t)count);
  next(mode, first, count);
}

void glDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  static void (*next)(GLenum, GLsizei, GLenum, const void*);
  if (!next) next = (void (*)(GLenum, GLsizei, GLenum, const void*))Next("glDrawElements");
  Drawn(mode, (uint64_t)count);
  next(mode, count, type, indices);
}

void glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const void* indices) {
  static void (*next)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*);
  if (!next) next = (void (*)(GLenum, GLuint, GLuint, GLsizei, GLenum, const void*))Next("glDrawRangeElements");
  Drawn(mode, (uint64_t)count);
  next(mode, start, end, count, type, indices);
}

void glBegin(GLenum mode) {
  static void (*next)(GLenum);
  if (!next) next = (void (*)(GLenum))Next("glBegin");
  g_begin_mode = mode;
  g_begin_vertices = 0;
  next(mode);
}

void glEnd(void) {
  static void (*next)(void);
  if (!next) next = (void (*)(void))Next("glEnd");
  /* The whole glBegin block counts as one draw, made of the vertices counted since glBegin. */
  Drawn(g_begin_mode, g_begin_vertices);
  next();
}

/* Defines a wrapper with the given parameter list that counts one immediate-mode vertex and
   forwards the same arguments unchanged. */
#define COUNT_VERTEX(name, params, args)                       \
  void name params {                                          \
    static void(*next) params;                                \
    if (!next) next = (void(*) params)Next(#name);            \
    ++g_begin_vertices;                                       \
    next args;                                                \
  }

COUNT_VERTEX(glVertex2f, (GLfloat x, GLfloat y), (x, y))
COUNT_VERTEX(glVertex2i, (GLint x, GLint y), (x, y))
COUNT_VERTEX(glVertex2d, (GLdouble x, GLdouble y), (x, y))
COUNT_VERTEX(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
COUNT_VERTEX(glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z))
COUNT_VERTEX(glVertex3fv, (const GLfloat* v), (v))
COUNT_VERTEX(glVertex3dv, (const GLdouble* v), (v))
COUNT_VERTEX(glVertex2fv, (const GLfloat* v), (v))

struct passwd* getpwuid(uid_t uid) {
  static struct passwd* (*next)(uid_t);
  if (!next) next = (struct passwd * (*)(uid_t)) Next("getpwuid");
  struct passwd* entry = next(uid);
  const char* home = getenv("FRAME_COUNTER_HOME");
  /* The environment string itself is stored in the returned entry, so the program sees that folder
     as the user's home. */
  if (entry && home) entry->pw_dir = (char*)home;
  return entry;
}
