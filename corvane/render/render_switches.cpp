#include "corvane/render/render_switches.h"

// Each instance sets them before it draws; until then they are 0.
uint8_t RenderZWrite = 0;
uint8_t RenderZTest = 0;
uint8_t RenderAmbient = 0;
uint8_t RenderCullReverse = 0;
uint8_t RenderFog = 0;
float RenderColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
int32_t RenderPalette = 0;

uint8_t ShadowPass = 0;
