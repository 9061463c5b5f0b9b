#pragma once
// Music and jingles: notes written out here, played through a General MIDI
// sound font with FluidSynth into mono buffers.
#include <string>

#include "tools/datagen/pcm.h"

// The race music: a whole number of seconds long, and its end runs on
// into its start (the tail of the last notes is folded onto the beginning),
// so it loops without a seam.
SIGNAL RaceMusic(const std::string& sound_font);
// The top-three jingle: a short fanfare with its ring-out.
SIGNAL TopThreeJingle(const std::string& sound_font);

// The sound font the build found, or an empty text.
std::string DefaultSoundFont();
