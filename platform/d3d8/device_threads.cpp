/*
 * Passes a request to share a device's drawing context between threads to its backend, under the
 * device lock; objects that are not a DeviceBase are ignored.
 */
#include "platform/d3d8/device_threads.h"

#include "platform/d3d8/device_base.h"

namespace platform::d3d8 {

void DeviceBase::ShareBetweenThreads(bool shared) {
  DeviceLock lock(mutex_);
  BackendShareBetweenThreads(shared);
}

void ShareDeviceBetweenThreads(IDirect3DDevice8* device, bool shared) {
  if (auto* base = dynamic_cast<DeviceBase*>(device)) base->ShareBetweenThreads(shared);
}

}  // namespace platform::d3d8
