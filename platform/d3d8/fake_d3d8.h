#pragma once
// The recording fake device for tests of the engine code above the device.
// It keeps CPU copies of every resource (a Clear fills the render target's
// copy; draws change no pixels), logs every device call as text, and offers
// the hooks of DeviceBase (device loss, failing resets). What its adapters
// offer (modes, formats, capabilities, failing device creation) is an
// AdapterConfig the test writes.
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_base.h"
#include "platform/d3d8/direct3d.h"

namespace platform::d3d8 {

struct FakeCall {
  std::string text;               // e.g. "SetRenderState(137, 0)"
  std::vector<uint8_t> vertices;  // draws: vertices 0 .. end of the valid range
  std::vector<uint32_t> indices;  // indexed draws: the indices drawn
};

class FakeDevice : public DeviceBase {
 public:
  FakeDevice(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD behaviour_flags,
             UINT row_padding);

  const std::vector<FakeCall>& calls() const { return calls_; }
  // Texts of the calls whose text starts with prefix (all calls for "").
  std::vector<std::string> CallTexts(const std::string& prefix = "") const;
  size_t CountCalls(const std::string& prefix) const;
  void ClearCalls();
  // The heap bytes the log holds: its records, with the texts, vertices and
  // indices of those in use and of the cleared ones kept for reuse.
  size_t HeldBytes() const;
  // Empties the log and gives back all it holds, records kept for reuse too.
  void ReleaseCalls();

 protected:
  void Record(const char* text) override;
  void RecordDraw(const char* text, const DrawRequest& request) override;

 private:
  // The next entry of the log, reusing the buffers of a cleared one: whole
  // races clear the log every frame and would otherwise allocate anew for
  // every call of every frame.
  FakeCall& NextCall(const char* text);

  std::vector<FakeCall> calls_;
  std::vector<FakeCall> spare_calls_;
};

// One adapter as a typical card of the time: the standard modes of a
// 1024 x 768 desktop, the formats of the OpenGL device, 2-sample multisampling.
AdapterConfig FakeAdapter();

// A Direct3D object whose devices are FakeDevices. Locked rows carry
// row_padding extra bytes so code that ignores the pitch shows up.
IDirect3D8* CreateFakeDirect3D8(std::vector<AdapterConfig> adapters, UINT row_padding = 16);

FakeDevice* AsFakeDevice(IDirect3DDevice8* device);

// While set, Direct3DCreate8 returns what the override returns.
void SetDirect3DCreate8Override(std::function<IDirect3D8*(UINT sdk_version)> override_function);

}  // namespace platform::d3d8
