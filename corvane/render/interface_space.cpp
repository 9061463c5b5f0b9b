/*
 * Defines the interface coordinate size, which starts at 800 by 600.
 */
#include "corvane/render/interface_space.h"

float InterfaceWidth = 800.0f;
float InterfaceHeight = 600.0f;
