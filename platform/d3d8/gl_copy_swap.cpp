/*
 * Shows the current GLX drawable's back buffer by copying it to the front, either whole or as
 * rectangles, through GLX_MESA_copy_sub_buffer. The entry point is looked up once for a display
 * and cached per thread. It returns false, with nothing copied, so the caller can swap instead.
 */
#include "platform/d3d8/gl_copy_swap.h"

#include <GL/glx.h>

#include <cstring>

namespace platform::d3d8 {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);

// Whether a space-separated list of names holds `name` as a whole word.
bool ListHolds(const char* list, const char* name) {
  const size_t length = std::strlen(name);
  for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length) {
    // A match counts only when a space or either end of the list bounds it, so a name that
    // prefixes a longer extension name is not taken; the scan then resumes past the match.
    const bool starts = at == list || at[-1] == ' ';
    const bool ends = at[length] == ' ' || at[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}

// The copy for one display, looked up once per display.
CopySubBuffer CopyFor(Display* display) {
  // The cache holds one display per thread: a call with a different display looks the entry point
  // up again and replaces the cached pair.
  thread_local Display* looked_up = nullptr;
  thread_local CopySubBuffer copy = nullptr;
  if (display != looked_up) {
    looked_up = display;
    copy = nullptr;
    if (ListHolds(glXQueryExtensionsString(display, DefaultScreen(display)), "GLX_MESA_copy_sub_buffer"))
      copy = reinterpret_cast<CopySubBuffer>(
          glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
  }
  return copy;
}

}  // namespace

bool ShowBackBufferByCopy(int width, int height, const std::vector<RECT>* part) {
  Display* display = glXGetCurrentDisplay();
  const GLXDrawable drawable = glXGetCurrentDrawable();
  if (!display || !drawable || !glXGetCurrentContext() || width <= 0 || height <= 0) return false;
  const CopySubBuffer copy = CopyFor(display);
  if (!copy) return false;
  // A rectangle's y is height minus its bottom. With height 480 and a rectangle from top 10 to
  // bottom 30, the copy starts 450 rows up and is 20 rows tall.
  if (!part) {
    copy(display, drawable, 0, 0, width, height);
    return true;
  }
  // GLX counts rows from the bottom.
  for (const RECT& rect : *part) copy(display, drawable, rect.left, height - rect.bottom, rect.right - rect.left, rect.bottom - rect.top);
  return true;
}

}  // namespace platform::d3d8
