// The device's calls as text, for a device that records them (the fake
// device): nothing is formatted unless it does.
#include <cstdarg>
#include <cstdio>

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

void DeviceBase::Log(const char* format, ...) {
  if (!IsRecording()) return;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Record(text);
}

HRESULT DeviceBase::Created(const std::string& call, HRESULT result, const void* resource) {
  if (SUCCEEDED(result))
    Log("%s -> %p", call.c_str(), resource);
  else
    Log("%s -> failed", call.c_str());
  return result;
}

void DeviceBase::RecordDrawCall(const DrawRequest& request, const char* format, ...) {
  if (!IsRecording()) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  RecordDraw(text, request);
}

}  // namespace platform::d3d8
