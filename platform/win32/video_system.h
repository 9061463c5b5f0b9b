#pragma once
// SDL's video subsystem, started for the window and for the drawing device.
// Each successful StartVideo is matched by one StopVideo.

namespace platform {

// Starts the window system. When no driver is asked for (SDL_VIDEODRIVER),
// SDL falls back to its offscreen driver if no window system answers, and a
// game would then run unseen with no way to quit it. Such a start is undone
// and tried again after a pause (a connection to the display can fail once
// and answer the next time); when no window system answers at all, the start
// fails with SDL's error set.
bool StartVideo();
void StopVideo();

}  // namespace platform
