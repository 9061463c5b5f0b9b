/*
 * A fake device that logs calls for tests, plus a hook that lets Direct3DCreate8 be overridden.
 * Record and RecordDraw append to calls_ through NextCall. NextCall reuses records that ClearCalls
 * moved into spare_calls_, so their string and vector buffers are used again. CallTexts,
 * CountCalls, HeldBytes and ClearCalls take the device lock. CreateFakeDirect3D8 gives Direct3D a
 * factory that makes FakeDevices, and a mutex-guarded override function stands in for Direct3D
 * object creation while set.
 */
#include "platform/d3d8/fake_d3d8.h"

#include <mutex>

namespace platform::d3d8 {

FakeDevice::FakeDevice(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window,
                       DWORD behaviour_flags, UINT row_padding)
    : DeviceBase(direct3d, adapter, config, focus_window, behaviour_flags, row_padding, true) {}

FakeCall& FakeDevice::NextCall(const char* text) {
  if (spare_calls_.empty()) {
    calls_.emplace_back();
  } else {
    // A reused record brings its buffers along; clearing the vectors keeps their capacity.
    calls_.push_back(std::move(spare_calls_.back()));
    spare_calls_.pop_back();
  }
  FakeCall& call = calls_.back();
  call.text.assign(text);
  call.vertices.clear();
  call.indices.clear();
  return call;
}

void FakeDevice::Record(const char* text) { NextCall(text); }

void FakeDevice::RecordDraw(const char* text, const DrawRequest& request) {
  FakeCall& call = NextCall(text);
  if (request.vertices) {
    // Copies bytes from vertex 0 to vertex_end. For example, vertex_end 3 with stride 24 copies 72
    // bytes.
    call.vertices.assign(request.vertices, request.vertices + size_t(request.vertex_end) * request.stride);
  }
  if (request.indices) {
    // Indices of either width are stored widened to 32 bits.
    call.indices.resize(request.element_count);
    for (UINT i = 0; i < request.element_count; ++i)
      call.indices[i] = request.indices32 ? static_cast<const uint32_t*>(request.indices)[i]
                                          : static_cast<const uint16_t*>(request.indices)[i];
  }
}

std::vector<std::string> FakeDevice::CallTexts(const std::string& prefix) const {
  // mutex() is not const, hence the cast.
  DeviceLock lock(const_cast<FakeDevice*>(this)->mutex());
  std::vector<std::string> texts;
  for (const FakeCall& call : calls_)
    if (call.text.compare(0, prefix.size(), prefix) == 0) texts.push_back(call.text);
  return texts;
}

size_t FakeDevice::CountCalls(const std::string& prefix) const { return CallTexts(prefix).size(); }

void FakeDevice::ClearCalls() {
  DeviceLock lock(mutex());
  // Records keep their buffers for NextCall to reuse.
  for (FakeCall& call : calls_) spare_calls_.push_back(std::move(call));
  calls_.clear();
}

size_t FakeDevice::HeldBytes() const {
  DeviceLock lock(const_cast<FakeDevice*>(this)->mutex());
  // Counts every allocated slot of both vectors, used or not.
  size_t bytes = (calls_.capacity() + spare_calls_.capacity()) * sizeof(FakeCall);
  for (const std::vector<FakeCall>* log : {&calls_, &spare_calls_}) {
    for (const FakeCall& call : *log) {
      // A short text lives inside the string itself.
      if (call.text.capacity() > std::string().capacity()) bytes += call.text.capacity() + 1;
      bytes += call.vertices.capacity() + call.indices.capacity() * sizeof(uint32_t);
    }
  }
  return bytes;
}

void FakeDevice::ReleaseCalls() {
  DeviceLock lock(mutex());
  // Swapping with empty vectors frees their storage, which clear would keep.
  std::vector<FakeCall>().swap(calls_);
  std::vector<FakeCall>().swap(spare_calls_);
}

AdapterConfig FakeAdapter() {
  AdapterConfig config = StandardAdapter(1024, 768);
  config.description = "Fake Display Adapter";
  config.multisample_types = {D3DMULTISAMPLE_2_SAMPLES};
  return config;
}

IDirect3D8* CreateFakeDirect3D8(std::vector<AdapterConfig> adapters, UINT row_padding) {
  return new Direct3D(std::move(adapters),
                      [row_padding](Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window,
                                    DWORD flags) -> DeviceBase* {
                        return new FakeDevice(direct3d, adapter, config, focus_window, flags, row_padding);
                      });
}

// Null for any device that is not a FakeDevice.
FakeDevice* AsFakeDevice(IDirect3DDevice8* device) { return dynamic_cast<FakeDevice*>(device); }

namespace {

std::mutex override_mutex;
std::function<IDirect3D8*(UINT)>& OverrideFunction() {
  static std::function<IDirect3D8*(UINT)> function;
  return function;
}

}  // namespace

void SetDirect3DCreate8Override(std::function<IDirect3D8*(UINT)> override_function) {
  std::lock_guard<std::mutex> lock(override_mutex);
  OverrideFunction() = std::move(override_function);
}

// Used by Direct3DCreate8: the override's object, or null when none is set.
bool CreateThroughOverride(UINT sdk_version, IDirect3D8** created) {
  std::lock_guard<std::mutex> lock(override_mutex);
  // Without an override the function returns false and leaves *created untouched.
  if (!OverrideFunction()) return false;
  *created = OverrideFunction()(sdk_version);
  return true;
}

}  // namespace platform::d3d8
