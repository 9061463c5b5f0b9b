#include "corvane/audio/mp3_bitstream.h"

#include <cstring>

namespace {

uint32_t ReadWord(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

uint32_t MP3_BITSTREAM::SkipId3v2() const {
  if (size_ < 10 || data_[0] != 'I' || data_[1] != 'D' || data_[2] != '3') return 0;
  for (int i = 6; i < 10; ++i) {
    if (data_[i] & 0x80) return 0;  // not a sync-safe size: no tag after all
  }
  const uint32_t body = uint32_t(data_[6]) << 21 | uint32_t(data_[7]) << 14 | uint32_t(data_[8]) << 7 | data_[9];
  const uint32_t footer = (data_[5] & 0x10) ? 10 : 0;
  const uint64_t end = uint64_t(10) + body + footer;
  return end > size_ ? size_ : static_cast<uint32_t>(end);
}

bool MP3_BITSTREAM::HeaderAt(uint32_t offset, MP3_HEADER& header) const {
  if (offset > size_ || size_ - offset < 4) return false;
  if (!header.Parse(ReadWord(data_ + offset))) return false;
  return size_ - offset >= uint32_t(header.frameSize);
}

bool MP3_BITSTREAM::Confirmed(uint32_t offset, const MP3_HEADER& header) const {
  const uint32_t next = offset + header.frameSize;
  if (next == size_) return true;
  if (size_ - next >= 3 && data_[next] == 'T' && data_[next + 1] == 'A' && data_[next + 2] == 'G') return true;
  MP3_HEADER following;
  return HeaderAt(next, following) && following.SameStream(header);
}

bool MP3_BITSTREAM::Search(uint32_t from, MP3_HEADER& header, bool needSameStream) {
  for (uint32_t offset = from; size_ >= 4 && offset <= size_ - 4; ++offset) {
    if (data_[offset] != 0xFF || (data_[offset + 1] & 0xE0) != 0xE0) continue;
    MP3_HEADER candidate;
    if (!HeaderAt(offset, candidate)) continue;
    if (needSameStream && !candidate.SameStream(first_)) continue;
    if (!Confirmed(offset, candidate)) continue;
    header = candidate;
    frame_ = offset;
    return true;
  }
  return false;
}

bool MP3_BITSTREAM::FindFirstFrame(MP3_HEADER& header) {
  if (!Search(SkipId3v2(), header, false)) return false;
  first_ = header;
  return true;
}

bool MP3_BITSTREAM::NextFrame(MP3_HEADER& header) {
  const uint32_t next = frame_ + header.frameSize;
  MP3_HEADER candidate;
  // A frame right after the last one is taken on trust, unless its channel
  // mode changes: then the header after it must confirm it, as a frame found
  // by searching must.
  if (HeaderAt(next, candidate) && candidate.SameStream(first_) &&
      (candidate.channels == header.channels || Confirmed(next, candidate))) {
    header = candidate;
    frame_ = next;
    return true;
  }
  return Search(next + 1, header, true);
}

uint32_t MP3_BIT_READER::Get(int bits) {
  if (bits <= 0) return 0;
  // Eight bytes from the one holding the position cover any 32 bits from it.
  const uint32_t first = position_ >> 3;
  uint64_t word = 0;
  if (first < size_ && size_ - first >= 8) {
    std::memcpy(&word, data_ + first, sizeof(word));
    word = __builtin_bswap64(word);  // the stream is big-endian
  } else {
    for (uint32_t i = 0; i < 8; ++i) word = word << 8 | (first + i < size_ ? data_[first + i] : 0);
  }
  const uint32_t value = static_cast<uint32_t>((word << (position_ & 7)) >> (64 - bits));
  position_ += static_cast<uint32_t>(bits);
  return value;
}
