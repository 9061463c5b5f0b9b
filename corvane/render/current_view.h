#pragma once
// What drawing code below the view reads of the view being drawn: its card,
// the matrix from interface units to the target's pixels and its camera's
// view and culling matrices. The view fills this when it begins and clears
// it when it ends.
#include "corvane/foundation/matrix.h"

class VIDEO_CARD;

struct CURRENT_VIEW_STATE {
  VIDEO_CARD* card = nullptr;
  MATRIX interface_to_screen;  // identity until a view begins
  bool has_camera = false;
  MATRIX camera_view;  // the camera's view matrix, when there is a camera
  // The camera's view x projection x texture bias, which maps the visible
  // volume to 0 <= x, y, z <= w (culling tests against it).
  MATRIX camera_texture_projection;
};

// Each thread draws its own views (the loading screen's thread draws while
// the main thread loads the level), so each has its own current view.
extern thread_local CURRENT_VIEW_STATE CurrentViewState;

// The current view's card; fatal, naming the caller, when no view is open.
VIDEO_CARD* CurrentViewCard(const char* caller);
