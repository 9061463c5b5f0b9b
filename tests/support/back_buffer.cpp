/*
 * Copies a device's back buffer into 32-bit colours by locking it read-only and converting each
 * pixel from its surface format. When the buffer cannot be got or locked, the result stays empty
 * at 0x0.
 */
#include "tests/support/back_buffer.h"

#include "platform/d3d8/pixel_formats.h"

BACK_BUFFER_PIXELS ReadBackBuffer(IDirect3DDevice8* device) {
  BACK_BUFFER_PIXELS frame;
  IDirect3DSurface8* back_buffer = nullptr;
  if (!device || device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back_buffer) != D3D_OK || !back_buffer)
    return frame;
  D3DSURFACE_DESC desc{};
  back_buffer->GetDesc(&desc);
  D3DLOCKED_RECT locked{};
  if (back_buffer->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    frame.width = desc.Width;
    frame.height = desc.Height;
    frame.pixels.assign(size_t(desc.Width) * desc.Height, 0);
    const UINT bytes = platform::d3d8::FormatBytesPerPixel(desc.Format);
    for (UINT y = 0; y < desc.Height; ++y)
      for (UINT x = 0; x < desc.Width; ++x)
        frame.pixels[size_t(y) * desc.Width + x] = platform::d3d8::ReadPixel(
            desc.Format, static_cast<const uint8_t*>(locked.pBits) + size_t(y) * size_t(locked.Pitch) + x * bytes);
    back_buffer->UnlockRect();
  }
  back_buffer->Release();
  return frame;
}
