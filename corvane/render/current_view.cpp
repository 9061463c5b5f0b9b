/*
 * Gives each thread its own current-view state and returns its card, failing fatally when no view
 * is open.
 */
#include "corvane/render/current_view.h"

#include "corvane/foundation/error.h"

thread_local CURRENT_VIEW_STATE CurrentViewState;

VIDEO_CARD* CurrentViewCard(const char* caller) {
  if (!CurrentViewState.card) Error("%s, No current view", caller);
  return CurrentViewState.card;
}
