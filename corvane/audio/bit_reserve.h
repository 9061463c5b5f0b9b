#pragma once
// The bit reservoir: main-data bytes of the recent frames, read as one bit
// stream. A frame's main data may begin in the bytes of earlier frames.
#include <cstdint>
#include <cstring>

// A reading position in the reservoir's bytes. Hot loops copy it into a local
// so that their stores of decoded values cannot be taken to change it.
class MP3_BIT_CURSOR {
 public:
  MP3_BIT_CURSOR(const uint8_t* bytes, uint32_t position) : bytes_(bytes), position_(position) {}

  // Up to 32 bits without moving; callers keep the position within the
  // reservoir's end + 448 bits (a scale-factor read may overrun).
  uint32_t Peek(int bits) const {
    uint64_t word;
    std::memcpy(&word, bytes_ + (position_ >> 3), sizeof(word));
    word = __builtin_bswap64(word);  // the stream is big-endian
    return static_cast<uint32_t>((word << (position_ & 7)) >> (64 - bits));
  }
  // The next 57 bits (at least) at the top of a word, without moving.
  uint64_t PeekWord() const {
    uint64_t word;
    std::memcpy(&word, bytes_ + (position_ >> 3), sizeof(word));
    return __builtin_bswap64(word) << (position_ & 7);
  }
  void Skip(int bits) { position_ += bits; }
  uint32_t Get(int bits) {
    if (bits == 0) return 0;
    const uint32_t value = Peek(bits);
    position_ += bits;
    return value;
  }
  uint32_t Position() const { return position_; }

 private:
  const uint8_t* bytes_;
  uint32_t position_;
};

class BIT_RESERVE {
 public:
  static constexpr int kCapacity = 4096;

  // Makes the next `backBytes` bytes before the data about to be appended the
  // start of reading, then appends the frame's main data. False (nothing is
  // read, the data is still kept) when fewer bytes than that are held.
  bool StartFrame(const uint8_t* mainData, int count, int backBytes);

  uint32_t Position() const { return position_; }
  uint32_t End() const { return end_; }
  void Seek(uint32_t position) { position_ = position; }

  MP3_BIT_CURSOR Cursor() const { return MP3_BIT_CURSOR(bytes_, position_); }
  uint32_t Get(int bits) {
    MP3_BIT_CURSOR cursor = Cursor();
    const uint32_t value = cursor.Get(bits);
    position_ = cursor.Position();
    return value;
  }

 private:
  // The padding lets a read that runs a little past the end stay inside the array.
  uint8_t bytes_[kCapacity + 64] = {};
  uint32_t held_ = 0;
  uint32_t position_ = 0;
  uint32_t end_ = 0;
};
