#include "corvane/render/d3d_failure.h"

#include "corvane/foundation/error.h"
#include "platform/d3d8/d3dx8.h"

void D3DFailure(const char* source, int line, HRESULT result) {
  // Only the file's own name: the message has 256 bytes in all.
  const char* name = source;
  for (const char* c = source; *c; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  char text[255];
  D3DXGetErrorStringA(result, text, sizeof text);
  Error("%s (%d) : D3DFAIL : %s", name, line, text);
}
