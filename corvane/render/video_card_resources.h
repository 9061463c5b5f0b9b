#pragma once
// What a video card asks of the texture, vertex-buffer, vertex-shader and
// primitive-buffer code, and of the scene services started later. Gathered
// here so the card's own code needs none of those classes.
#include <cstdint>

#include "corvane/render/vertex_shader.h"  // the card's shaders: ResetVertexShaders, DeleteVertexShaders

class VIDEO_CARD;

// A new TEXTURE_SCREEN for the back buffer in texture slot 0, initialised.
void CreateScreenTexture(VIDEO_CARD* card);
// The vertex-buffer table emptied, then two texture-coordinate buffers of
// 1000 vertices of 8 bytes per texture stage: slot 0 managed, slot 1 in
// system memory.
void CreateDefaultVertexBuffers(VIDEO_CARD* card);
// A 64 x 64 render-target texture in a new slot with the clamp flag; its slot,
// or -1 when the device could not make it.
int32_t CreateShadowTarget(VIDEO_CARD* card);
// Around a device reset.
void InvalidateTextures(VIDEO_CARD* card);
void RestoreTextures(VIDEO_CARD* card);
// Every texture and vertex buffer released and deleted, both tables emptied.
void ReleaseResourceTables(VIDEO_CARD* card);

// The global primitive buffer's start-up and shut-down.
void InitPrimitiveBuffer();
void ReleasePrimitiveBuffer();

// The model-bank streamer: a new frame starts / its thread stops.
void StreamNewFrame();
void StreamRelease();
// The global material table and entity table released and emptied.
void ReleaseMaterialsAndEntities();

// The scene layer, above this one, registers what the three calls above do
// (before the program's entry, from its own files); without it they do
// nothing.
using SCENE_SERVICE = void (*)();
void SetStreamHooks(SCENE_SERVICE new_frame, SCENE_SERVICE release);
void SetReleaseMaterialsAndEntitiesHook(SCENE_SERVICE release);
