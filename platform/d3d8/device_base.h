#pragma once
// The device logic both devices share: every state with its Direct3D 8
// default, resources, render targets, argument checks, device loss and the
// one device lock that serialises calls from several threads. A backend adds
// what reaches pixels (clear, draw, present, read-back).
//
// device_base.cpp holds the device's entry points; what they share lies with
// its part: the states (device_states.cpp), the swap chain
// (device_swap_chain.cpp), resources (device_resources.cpp), the draw path
// (device_draw.cpp), the call log (device_call_log.cpp), keeping the back
// buffer (back_buffer_record.cpp), preparing draw states
// (draw_state_warm_up.cpp) and threads (device_threads.cpp).
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d8/back_buffer_record.h"
#include "platform/d3d8/d3d8.h"
#include "platform/d3d8/device_resources.h"
#include "platform/d3d8/draw_state_warm_up.h"
#include "platform/d3d8/vertex_formats.h"

namespace platform::d3d8 {

// The device's lock (recursive), which knows whether another thread is
// waiting for it: a holder doing long work of its own can leave the rest for
// later.
class DeviceMutex {
 public:
  void lock() {
    waiting_.fetch_add(1);
    mutex_.lock();
    waiting_.fetch_sub(1);
  }
  void unlock() { mutex_.unlock(); }
  bool try_lock() { return mutex_.try_lock(); }
  bool Wanted() const { return waiting_.load() > 0; }

 private:
  std::recursive_mutex mutex_;
  std::atomic<int> waiting_{0};
};

class Direct3D;
struct AdapterConfig;

// One draw call reduced to what a backend needs. Vertex i (0-based, relative
// to `vertices`) is valid for i < vertex_end; indexed draws use only vertices
// in [vertex_begin, vertex_end).
struct DrawRequest {
  D3DPRIMITIVETYPE type;
  UINT primitive_count;
  UINT element_count;  // vertices (non-indexed) or indices drawn
  const uint8_t* vertices;
  UINT stride;
  UINT vertex_begin;
  UINT vertex_end;
  const void* indices;  // null for non-indexed draws
  bool indices32;
  DWORD fvf;
  // The device's buffers the data lies in; null for draws from user memory.
  // `vertices` and `indices` then point into their CPU copies.
  VertexBuffer* vertex_buffer = nullptr;
  UINT vertex_offset = 0;  // bytes from the buffer's start to vertex 0
  IndexBuffer* index_buffer = nullptr;
  UINT index_offset = 0;  // bytes from the buffer's start to the first index drawn
};

// Whether draws check every index against the vertex range although nothing
// records them (debug builds).
#ifdef NDEBUG
constexpr bool kCheckEveryIndex = false;
#else
constexpr bool kCheckEveryIndex = true;
#endif

// The identity matrix, every transform's default.
D3DMATRIX IdentityMatrix();

enum class LossState { kOperational, kLost, kNotReset };

class DeviceBase : public IDirect3DDevice8 {
 public:
  DeviceBase(Direct3D* direct3d, UINT adapter, const AdapterConfig& config, HWND focus_window, DWORD behaviour_flags,
             UINT row_padding, bool recording);
  ~DeviceBase() override;

  // Sets up the back buffer and states for the parameters; a backend then
  // adds its own set-up in BackendCreate.
  HRESULT Initialise(D3DPRESENT_PARAMETERS* parameters);

  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty_region) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT GetFrontBuffer(IDirect3DSurface8* destination) override;

  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample, BOOL lockable,
                             IDirect3DSurface8** surface) override;
  HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multisample,
                                    IDirect3DSurface8** surface) override;
  HRESULT CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) override;

  HRESULT SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth_stencil) override;
  HRESULT GetRenderTarget(IDirect3DSurface8** target) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface8** depth_stencil) override;
  HRESULT CopyRects(IDirect3DSurface8* source, const RECT* source_rects, UINT count, IDirect3DSurface8* destination,
                    const POINT* destination_points) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil) override;

  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT8* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT8* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL8* material) override;
  HRESULT GetMaterial(D3DMATERIAL8* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;

  HRESULT SetVertexShader(DWORD handle) override;
  HRESULT GetVertexShader(DWORD* handle) override;
  HRESULT DeleteVertexShader(DWORD handle) override;
  HRESULT SetVertexShaderConstant(DWORD first, const void* data, DWORD count) override;
  HRESULT GetVertexShaderConstant(DWORD first, void* data, DWORD count) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* indices, UINT base_vertex) override;
  HRESULT GetIndices(IDirect3DIndexBuffer8** indices, UINT* base_vertex) override;

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT start_index,
                               UINT primitive_count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) override;
  HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count, UINT primitive_count,
                                 const void* indices, D3DFORMAT index_format, const void* vertices,
                                 UINT stride) override;

  // ---- Test hooks (both devices) ----
  // The device reports lost: Present and Reset fail with D3DERR_DEVICELOST and
  // TestCooperativeLevel answers D3DERR_DEVICELOST `lost_tests` times, then
  // D3DERR_DEVICENOTRESET until a Reset succeeds.
  void SimulateDeviceLoss(UINT lost_tests);
  // The next `count` calls of Reset fail with `result` (before any other check).
  void FailNextResets(UINT count, HRESULT result);
  LossState loss_state() const;
  UINT live_default_pool_resources() const;
  UINT present_count() const { return present_count_; }
  // Draw calls that reached the backend.
  UINT draw_count() const { return draw_count_; }
  // Rectangles copied between surfaces by CopyRects.
  UINT copy_count() const { return copy_count_; }
  // Triangles of the draw calls that reached the backend (lists, strips, fans).
  uint64_t triangle_count() const { return triangle_count_; }

  // ---- Keeping the back buffer (back_buffer_record.cpp) ----
  bool BackBufferKept();
  uint64_t StartBackBufferRecord();
  bool ReadBackBufferRecord(uint64_t record, std::vector<RECT>* drawn);
  bool ClipBackBuffer(const std::vector<RECT>& rects);

  // ---- Threads (device_threads.cpp) ----
  // See ShareDeviceBetweenThreads (device_threads.h).
  void ShareBetweenThreads(bool shared);

  // ---- Preparing draw states (draw_state_warm_up.cpp) ----
  // Combinations of draw states to prepare at the next draws
  // (draw_state_warm_up.h).
  void WarmDrawStates(const std::vector<WarmDraw>& draws);
  UINT warm_draws_made() const { return warm_draws_made_; }
  // The states of a combination: the defaults of a device with a depth
  // buffer, with its own written over them (invalid ones left out).
  static void WarmDrawStates(const WarmDraw& draw, DWORD* render_states,
                             DWORD stage_states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT]);
  void NoteDrawStateKeys(bool on);
  std::vector<DrawStateKey> noted_draw_state_keys() const;

  // ---- Used by the resources ----
  DeviceMutex& mutex() { return mutex_; }
  // `bytes` is what the resource counts against the device's budget.
  void ResourceCreated(ResourceCore* resource, uint64_t bytes = 0);
  void ResourceDestroyed(ResourceCore* resource);

  // What one device hands out is bounded, as a real card's memory is: no
  // side beyond kMaxResourceSide, no buffer beyond kMaxBufferBytes, and all
  // live textures, surfaces and buffers together within kResourceBudgetBytes.
  // A larger request fails (D3DERR_OUTOFVIDEOMEMORY) before anything is
  // allocated, so a hostile size costs nothing.
  static constexpr UINT kMaxResourceSide = 8192;
  static constexpr uint64_t kMaxBufferBytes = uint64_t(64) << 20;
  static constexpr uint64_t kResourceBudgetBytes = uint64_t(1) << 30;
  uint64_t resource_bytes() const { return resource_bytes_; }
  // Tests lower the budget to reach it with small resources.
  void set_resource_budget(uint64_t bytes) { resource_budget_ = bytes; }
  // A lock of a surface whose pixels live on the GPU reads them back first,
  // as does one of a texture level that gave its CPU copy up (false when
  // they cannot be had back); the unlock writes them back unless the lock
  // was read-only.
  bool SurfaceLocking(Surface* surface);
  void SurfaceUnlocked(Surface* surface, bool written);
  // Bytes [begin, end) of a buffer's CPU copy were written.
  void BufferUnlocked(ResourceCore* buffer, UINT begin, UINT end) { BackendBufferUnlocked(buffer, begin, end); }
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // ---- Read by backends ----
  DWORD render_state(DWORD state) const { return render_states_[state]; }
  DWORD stage_state(DWORD stage, DWORD type) const { return stage_states_[stage][type]; }
  const D3DMATRIX& transform(DWORD state) const { return transforms_[TransformSlot(state)]; }
  const D3DVIEWPORT8& viewport() const { return viewport_; }
  const D3DMATERIAL8& material() const { return material_; }
  struct LightSlot {
    D3DLIGHT8 light;
    bool enabled;
  };
  const std::map<DWORD, LightSlot>& lights() const { return lights_; }
  // Changes whenever a light is set, enabled or disabled.
  UINT lights_version() const { return lights_version_; }
  Texture* texture(DWORD stage) const { return textures_[stage]; }
  Surface* render_target() const { return render_target_; }
  Surface* depth_stencil() const { return depth_stencil_; }
  Surface* back_buffer() const { return back_buffer_; }
  Surface* auto_depth_stencil() const { return auto_depth_stencil_; }
  const D3DPRESENT_PARAMETERS& present_parameters() const { return present_parameters_; }
  HWND device_window() const;
  DWORD fvf() const { return fvf_; }
  // The layout of the current vertex format.
  const VertexLayout& layout() const { return layout_; }
  // Rectangles of target pixels holding every pixel a draw in the current
  // vertex format may change: one per triangle of a screen-space triangle
  // list, one for the whole of any other screen-space draw. False when it
  // may reach any pixel (the device transforms it, it draws points, or a
  // position is not finite).
  bool ScreenRectsOf(const DrawRequest& request, std::vector<RECT>* rects) const;

  static void DefaultRenderStates(DWORD* states, bool depth_buffer, bool software_vertex_processing);
  static void DefaultStageStates(DWORD states[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT]);

 protected:
  virtual bool IsRecording() const { return recording_; }
  virtual void Record(const char* /*text*/) {}
  virtual void RecordDraw(const char* text, const DrawRequest& /*request*/) { Record(text); }

  // Backend work. Each runs under the device lock.
  virtual HRESULT BackendCreate() { return D3D_OK; }
  virtual HRESULT BackendReset() { return D3D_OK; }
  virtual void BackendDestroy() {}
  virtual void BackendClear(const RECT& rect, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
  // One checked rectangle of CopyRects; the default copies the CPU pixels.
  virtual void BackendCopyRect(Surface* source, const RECT& rect, Surface* destination, POINT to);
  virtual HRESULT BackendDraw(const DrawRequest& /*request*/) { return D3D_OK; }
  virtual HRESULT BackendPresent() { return D3D_OK; }
  virtual void BackendEndScene() {}
  // The colour target changed; drawing into `previous` has ended.
  virtual void BackendRenderTargetLeft(Surface* /*previous*/) {}
  virtual void BackendShareBetweenThreads(bool /*shared*/) {}
  virtual void BackendReadBack(Surface* /*surface*/) {}
  virtual void BackendWriteBack(Surface* /*surface*/) {}
  // Puts back the pixels of a texture level whose CPU copy was dropped.
  virtual bool BackendRestoreCpuCopy(Surface* /*level*/) { return false; }
  virtual void BackendResourceDestroyed(ResourceCore* /*resource*/) {}
  virtual void BackendBufferUnlocked(ResourceCore* /*buffer*/, UINT /*begin*/, UINT /*end*/) {}
  // Whether the back buffer kept what was drawn into it through the last
  // Present; pixels in memory always do.
  virtual bool BackendBackBufferKept() { return true; }
  // Whether BackendDraw and BackendClear keep to clip_rects() when
  // BackBufferClipped().
  virtual bool BackendClipsDraws() { return false; }
  // Whether the backend prepares draw states, and its draw of one that
  // covers no pixel.
  virtual bool BackendWarmsDrawStates() { return false; }
  virtual void BackendWarmDraw(const DrawRequest& /*request*/) {}
  bool BackBufferClipped() const { return !clip_rects_.empty() && render_target_ == back_buffer_; }
  const std::vector<RECT>& clip_rects() const { return clip_rects_; }
  // For BackendPresent: the only rectangles of the back buffer changed since
  // the last Present, or null when it is to be shown whole.
  const std::vector<RECT>* PresentPart() const;
  // Whether every index of an indexed draw lies in its vertex range.
  static bool IndicesInRange(const DrawRequest& request);

  const AdapterConfig& config() const { return *config_; }

 private:
  // Holds a reference to `value` in `slot`, letting go of the one held.
  template <typename T>
  static void Rebind(T*& slot, T* value) {
    if (value) value->AddRef();
    if (slot) slot->Release();
    slot = value;
  }

  // ---- States (device_states.cpp) ----
  void ResetStates();
  void UnbindAll();
  void SetFullViewport();

  // ---- The swap chain (device_swap_chain.cpp) ----
  bool ValidPresentParameters(D3DPRESENT_PARAMETERS* parameters) const;
  // Sets up a swap chain for checked parameters, with every state at its
  // default; EndSwapChain lets go of it and of everything bound.
  void StartSwapChain(const D3DPRESENT_PARAMETERS& parameters);
  void EndSwapChain();
  HRESULT CreateSwapChainSurfaces();
  void ReleaseSwapChainSurfaces();
  // Copies the frame shown into an A8R8G8B8 surface at least its size.
  void CopyFrontBuffer(Surface* target);

  // ---- The call log (device_call_log.cpp) ----
  // Logs a resource creation with its result.
  HRESULT Created(const std::string& call, HRESULT result, const void* resource);
  // Records a draw call with its arguments; nothing is formatted unless the
  // device records.
  void RecordDrawCall(const DrawRequest& request, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // ---- Drawing (device_draw.cpp) ----
  HRESULT CheckCanDraw();
  // Points an indexed draw's request into the bound stream 0 and indices,
  // from the base vertex and index `start_index` (the checks passed).
  void PointIntoBoundBuffers(DrawRequest* request, UINT start_index, UINT index_size);
  HRESULT SubmitDraw(const DrawRequest& request);

  // ---- Keeping the back buffer (back_buffer_record.cpp) ----
  // A draw into the back buffer: the record and the changes to show note it.
  void BackBufferDrawn(const DrawRequest& request);
  // Adds what a draw into the back buffer may change to the running record.
  void NoteBackBufferDraw(const DrawRequest& request);
  // Whether a clear with these flags clears the back buffer; if so, the
  // changes to show note it, and its rectangles go to NoteBackBufferRect.
  bool ClearsBackBuffer(DWORD flags);
  void NoteBackBufferRect(const RECT& rect);
  // A copy into these pixels of the back buffer.
  void NoteBackBufferCopy(const RECT& into);
  void BackBufferWrittenThroughLock();
  // A new back buffer: no record runs, no clip, and it is shown whole.
  void BackBufferMadeAnew();
  // Presents through the backend; nothing has changed since.
  HRESULT ShowBackBuffer();

  // ---- Preparing draw states (draw_state_warm_up.cpp) ----
  // Before a draw: the combinations waiting are drawn, and the draw's key
  // noted when keys are noted.
  void PrepareDrawStates(D3DPRIMITIVETYPE type);
  void MakeWarmDraws();
  // A small picture of the kind asked for, kept in `made` (none: null).
  Texture* WarmPictureOf(const WarmPicture& picture, std::vector<Texture*>* made);

  mutable DeviceMutex mutex_;
  std::atomic<ULONG> references_{1};
  Direct3D* direct3d_;
  UINT adapter_;
  const AdapterConfig* config_;
  HWND focus_window_;
  DWORD behaviour_flags_;
  UINT row_padding_;
  bool recording_;

  D3DPRESENT_PARAMETERS present_parameters_{};
  Surface* back_buffer_ = nullptr;
  Surface* auto_depth_stencil_ = nullptr;
  Surface* render_target_ = nullptr;  // holds a reference
  Surface* depth_stencil_ = nullptr;  // holds a reference

  DWORD render_states_[D3D_RENDER_STATE_COUNT];
  DWORD stage_states_[D3D_TEXTURE_STAGE_COUNT][D3D_STAGE_STATE_COUNT];
  // View, projection, the eight texture transforms and the 256 world matrices.
  static constexpr UINT kTransformSlots = 2 + 8 + 256;
  static UINT TransformSlot(DWORD state) {
    return state >= D3DTS_WORLD ? 10 + (state - D3DTS_WORLD) : state >= D3DTS_TEXTURE0 ? 2 + (state - D3DTS_TEXTURE0)
                                                                                       : state - D3DTS_VIEW;
  }
  D3DMATRIX transforms_[kTransformSlots];
  D3DVIEWPORT8 viewport_{};
  D3DMATERIAL8 material_{};
  std::map<DWORD, LightSlot> lights_;
  UINT lights_version_ = 0;
  Texture* textures_[D3D_TEXTURE_STAGE_COUNT] = {};
  VertexBuffer* streams_[16] = {};
  UINT stream_strides_[16] = {};
  IndexBuffer* indices_ = nullptr;
  UINT base_vertex_ = 0;
  DWORD fvf_ = 0;
  VertexLayout layout_;
  std::vector<float> shader_constants_;
  bool in_scene_ = false;

  LossState loss_ = LossState::kOperational;
  UINT lost_tests_left_ = 0;
  UINT failing_resets_ = 0;
  HRESULT failing_reset_result_ = D3D_OK;
  UINT present_count_ = 0;
  BackBufferRecord back_buffer_record_;
  std::vector<RECT> clip_rects_;
  // What changed in the back buffer since the last Present: the whole of it,
  // or only present_rects_ (nothing at all shows it whole too). Every
  // kWholePresentEvery-th part shown in a row shows it whole instead, which
  // mends a window the system uncovered since.
  static constexpr UINT kWholePresentEvery = 30;
  bool present_whole_ = true;
  std::vector<RECT> present_rects_;
  UINT part_presents_ = 0;
  void BackBufferChanged(const RECT* rect);
  std::vector<RECT> draw_rects_;
  UINT draw_count_ = 0;
  UINT copy_count_ = 0;
  std::vector<WarmDraw> warm_draws_;
  UINT warm_draws_made_ = 0;
  bool noting_keys_ = false;
  std::vector<DrawStateKey> noted_keys_;
  uint64_t triangle_count_ = 0;

  std::set<ResourceCore*> resources_;
  UINT default_pool_count_ = 0;
  uint64_t resource_bytes_ = 0;
  uint64_t resource_budget_ = kResourceBudgetBytes;

  bool FitsBudget(uint64_t bytes) const {
    return resource_bytes_ <= resource_budget_ && bytes <= resource_budget_ - resource_bytes_;
  }
  static uint64_t SurfaceBytes(D3DFORMAT format, UINT width, UINT height);
  // All levels of a texture (0: the full chain).
  static uint64_t TextureBytes(D3DFORMAT format, UINT width, UINT height, UINT levels);
  // Whether the adapter offers the format for a texture of this usage.
  bool OffersTextureFormat(DWORD usage, D3DFORMAT format) const;
};

// The device call lock: every public method of a device holds it.
using DeviceLock = std::lock_guard<DeviceMutex>;

}  // namespace platform::d3d8
