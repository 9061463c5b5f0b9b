/*
 * Assembles sound test files from BYTE_WRITER pieces. SoundChunk wraps data with an id and a size,
 * and SdpFile and WavFile nest those chunks under their own headers.
 */
#include "tests/support/sound_files.h"

Bytes SoundChunk(const char* id, const Bytes& data) {
  // std::string(id, 4) takes exactly four characters, so id must point to at least four.
  return BYTE_WRITER().Text(std::string(id, 4)).U32(static_cast<uint32_t>(data.size())).Append(data).Get();
}

Bytes FormatRecord(const PcmFormat& format, bool with_extra_size) {
  // Two channels of 16 bits give a block_align of 4, which at 22050 Hz makes 88200 bytes per
  // second.
  const uint16_t block_align = static_cast<uint16_t>(format.channels * format.bits_per_sample / 8);
  BYTE_WRITER writer;
  writer.U16(format.format_tag)
      .U16(format.channels)
      .U32(format.samples_per_second)
      .U32(format.samples_per_second * block_align)
      .U16(block_align)
      .U16(format.bits_per_sample);
  if (with_extra_size) writer.U16(0);
  return writer.Get();
}

Bytes SdpFileOf(const Bytes& entries) {
  return BYTE_WRITER().Text("SDP ").U32(static_cast<uint32_t>(entries.size())).Append(entries).Get();
}

Bytes SdpFile(const PcmFormat& format, const Bytes& pcm) {
  return SdpFileOf(BYTE_WRITER().Append(SoundChunk("SFXH", FormatRecord(format))).Append(SoundChunk("SMPL", pcm)).Get());
}

Bytes WavFile(const Bytes& chunks) {
  // The RIFF size counts the 4-byte "WAVE" tag plus the chunks, but not the "RIFF" tag or the size
  // field itself.
  return BYTE_WRITER().Text("RIFF").U32(static_cast<uint32_t>(4 + chunks.size())).Text("WAVE").Append(chunks).Get();
}
