#pragma once
// Layer III audio data: side information, scale factors, Huffman-coded
// spectra, requantisation, stereo processing and the hybrid filter bank.
#include <cstdint>

#include "corvane/audio/bit_reserve.h"
#include "corvane/audio/mp3_header.h"
#include "corvane/audio/mp3_synthesis_filter.h"
#include "corvane/audio/mp3_vector.h"

class OBUFFER;

struct MP3_GRANULE_INFO {
  int part23Length = 0;
  int bigValues = 0;
  int globalGain = 0;
  int scalefacCompress = 0;
  bool windowSwitching = false;
  int blockType = 0;
  bool mixedBlock = false;
  int tableSelect[3] = {};
  int subblockGain[3] = {};
  int region0Count = 0;
  int region1Count = 0;
  bool preflag = false;
  int scalefacScale = 0;
  int count1Table = 0;

  bool ShortBlocks() const { return windowSwitching && blockType == 2; }
};

struct MP3_SIDE_INFO {
  int mainDataBegin = 0;
  int privateBits = 0;
  int scfsi[2][4] = {};
  MP3_GRANULE_INFO granules[2][2];  // [granule][channel]
};

// Scale factors of one granule and channel; in the right channel of an
// intensity-stereo frame they are also the bands' intensity positions.
struct MP3_SCALE_FACTORS {
  uint8_t longBands[22] = {};
  uint8_t shortBands[13][3] = {};
  int intensityScale = 0;
};

class MP3_LAYER3_DECODER {
 public:
  // `outputChannels` is the stream's channel count, fixed by its first frame.
  explicit MP3_LAYER3_DECODER(int outputChannels);

  // Decodes one frame into `output` through the output channels' synthesis
  // filters. A mono frame in a stereo stream goes to both channels; a stereo
  // frame in a mono stream is mixed down to (left + right) / 2.
  // False when the frame gives no output: its main data begins before the
  // bytes the reservoir holds, or its side information or data are invalid.
  bool DecodeFrame(const MP3_HEADER& header, const uint8_t* frame, OBUFFER& output,
                   MP3_SYNTHESIS_FILTER* filters);

  // Whether the last frame's CRC (when it has one) matched; it decides nothing.
  bool LastCrcMatched() const { return crcMatched_; }
  const MP3_SIDE_INFO& SideInfo() const { return side_; }

  // Exposed for the checks of the stereo and block stages.
  float (&Spectrum(int channel))[576] { return xr_[channel]; }
  int (&QuantizedValues(int granule, int channel))[576] { return values_[granule][channel]; }
  MP3_SCALE_FACTORS& ScaleFactors(int granule, int channel) { return scale_[granule][channel]; }
  void SetFrameHeader(const MP3_HEADER& header) { header_ = header; }
  MP3_SIDE_INFO& MutableSideInfo() { return side_; }
  void SetSpectrumBound(int channel, int lines) { bound_[channel] = lines; }
  void ProcessStereo(int granule);
  void Reorder(int granule, int channel);

 private:
  bool ReadSideInfo(const uint8_t* data, int size);
  bool ReadScaleFactors(int granule, int channel);
  void ReadLsfScaleFactors(int granule, int channel);
  bool ReadSpectrum(int granule, int channel, uint32_t end);
  void Requantize(int granule, int channel);
  void ApplyIntensity(int granule, bool midSide, int bound);
  void Antialias(int granule, int channel);
  void HybridSynthesis(int granule, int channel);
  void LongBlockGroup(int channel, int group, int type, bool coded);
  void SubbandHybrid(int granule, int channel, int subband, bool coded);
  void DuplicateMono(int granule);
  void MixDownSubbands();

  int outputChannels_;
  MP3_HEADER header_;
  MP3_SIDE_INFO side_;
  BIT_RESERVE reserve_;
  MP3_SCALE_FACTORS scale_[2][2];
  int values_[2][2][576];
  int nonzero_[2][2] = {};
  float xr_[2][576];
  int bound_[2] = {};  // lines at and above this are zero
  // The second halves of the last granule's IMDCT outputs: [channel][subband / 4][slot], lane subband % 4.
  MP3_VEC4 overlap_[2][8][18] = {};
  // The hybrid filter bank's output, [subband][time slot], for the synthesis.
  alignas(16) float subbands_[2][32][MP3_SYNTHESIS_FILTER::kSlotStride] = {};
  bool crcMatched_ = true;
  bool rightOverlapCurrent_ = true;  // the right channel's overlap went through the last granule
};
