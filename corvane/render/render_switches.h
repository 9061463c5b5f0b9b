#pragma once
// Switches that an instance sets before its hierarchy is drawn and that the
// materials, meshes and the hierarchy drawing read while it is drawn. After
// the draw only RenderColour and RenderFog are reset.
#include <cstdint>

extern uint8_t RenderZWrite;
extern uint8_t RenderZTest;
extern uint8_t RenderAmbient;
extern uint8_t RenderCullReverse;
extern uint8_t RenderFog;
extern float RenderColour[4];  // white at start
extern int32_t RenderPalette;

// Set while an instance is drawn into its shadow texture.
extern uint8_t ShadowPass;
