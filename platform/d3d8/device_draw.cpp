// What every draw goes through before it reaches the backend: the checks of
// the scene, the vertex format and the indices, and the device's counts.
#include <algorithm>
#include <cstdint>

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

HRESULT DeviceBase::CheckCanDraw() {
  // A format is kept only when SetVertexShader could describe it.
  if (!in_scene_ || fvf_ == 0) return D3DERR_INVALIDCALL;
  return D3D_OK;
}

bool DeviceBase::IndicesInRange(const DrawRequest& request) {
  if (request.indices32) {
    const auto* indices = static_cast<const uint32_t*>(request.indices);
    for (UINT i = 0; i < request.element_count; ++i)
      if (indices[i] < request.vertex_begin || indices[i] >= request.vertex_end) return false;
  } else {
    const auto* indices = static_cast<const uint16_t*>(request.indices);
    for (UINT i = 0; i < request.element_count; ++i)
      if (indices[i] < request.vertex_begin || indices[i] >= request.vertex_end) return false;
  }
  return true;
}

void DeviceBase::PointIntoBoundBuffers(DrawRequest* request, UINT start_index, UINT index_size) {
  VertexBuffer* buffer = streams_[0];
  const UINT stride = stream_strides_[0];
  UINT available = UINT((buffer->size() - size_t(base_vertex_) * stride) / stride);
  request->vertex_end = std::min(request->vertex_end, available);
  request->vertices = buffer->data() + size_t(base_vertex_) * stride;
  request->indices = indices_->data() + size_t(start_index) * index_size;
  request->indices32 = index_size == 4;
  request->vertex_buffer = buffer;
  request->vertex_offset = base_vertex_ * stride;
  request->index_buffer = indices_;
  request->index_offset = start_index * index_size;
}

// The checks every draw needs; indices are checked one by one only when the
// device records or in debug builds (a backend that draws from its own copies
// guards its reads itself).
HRESULT DeviceBase::SubmitDraw(const DrawRequest& request) {
  HRESULT checked = CheckCanDraw();
  if (FAILED(checked)) return checked;
  if (request.stride < layout_.size) return D3DERR_INVALIDCALL;
  if (request.indices && (kCheckEveryIndex || IsRecording()) && !IndicesInRange(request)) return D3DERR_INVALIDCALL;
  PrepareDrawStates(request.type);
  ++draw_count_;
  if (render_target_ == back_buffer_) BackBufferDrawn(request);
  if (request.type >= D3DPT_TRIANGLELIST) triangle_count_ += request.primitive_count;
  return BackendDraw(request);
}

}  // namespace platform::d3d8
