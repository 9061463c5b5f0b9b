/*
 * Defines the engine's one global model viewer.
 */
#include "corvane/scene/model_viewer.h"

MODEL_VIEWER ModelViewer;
