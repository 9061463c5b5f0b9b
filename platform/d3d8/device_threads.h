#pragma once
// Drawing from more than one thread. A device's drawing context belongs to
// one thread at a time: the thread that created the device keeps it between
// calls, so its frames switch and flush nothing but at the swap. Another
// thread that is to draw (a loading screen with its own thread) needs the
// device shared first: while shared, each call takes the context and gives
// it back at its end, whichever thread makes it. Ending the sharing makes the
// calling thread the keeper again. Without sharing, a draw from a thread that
// does not keep the context draws nothing (and never takes the context from
// under the keeper).
#include "platform/d3d8/d3d8.h"

namespace platform::d3d8 {

void ShareDeviceBetweenThreads(IDirect3DDevice8* device, bool shared);

}  // namespace platform::d3d8
