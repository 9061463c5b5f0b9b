/*
 * Tracks which 32-pixel cells of a depth-stencil buffer still wait for a deferred clear. Start
 * marks every cell waiting. Want and WantAll mark the cells a draw touches. Take turns the cells
 * that are both waiting and wanted into rectangles, stops them waiting and resets the wanted
 * marks. done becomes true once Take has handed out every cell.
 */
#include "platform/d3d8/kept_depth_clear.h"

#include <algorithm>

namespace platform::d3d8 {

KeptDepthClear::KeptDepthClear(uint32_t buffer, LONG width, LONG height, DWORD flags, float z, DWORD stencil)
    : buffer_(buffer) {
  Start(width, height, flags, z, stencil);
}

void KeptDepthClear::Start(LONG width, LONG height, DWORD flags, float z, DWORD stencil) {
  // Sizes below 1 become 1, so there is always at least one cell and the clipping in Want and Take
  // never meets an empty buffer.
  width_ = std::max<LONG>(width, 1);
  height_ = std::max<LONG>(height, 1);
  // Ceiling division: a 100-pixel-wide buffer gets (100 + 31) / 32 = 4 columns, the last covering
  // only pixels 96..99.
  columns_ = (width_ + kCell - 1) / kCell;
  rows_ = (height_ + kCell - 1) / kCell;
  flags_ = flags;
  z_ = z;
  stencil_ = stencil;
  // assign keeps the vectors' storage when the cell count is unchanged; every cell starts waiting
  // and none wanted.
  waiting_.assign(size_t(columns_) * size_t(rows_), 1);
  wanted_.assign(waiting_.size(), 0);
  // Take lowers this once per cell it hands out, so it reaches zero exactly when every cell has
  // been taken.
  waiting_count_ = int64_t(waiting_.size());
}

void KeptDepthClear::Want(const RECT& rect) {
  const LONG left = std::max<LONG>(rect.left, 0), top = std::max<LONG>(rect.top, 0);
  const LONG right = std::min(rect.right, width_), bottom = std::min(rect.bottom, height_);
  // Empty rectangles and rectangles wholly outside the buffer mark nothing.
  if (left >= right || top >= bottom) return;
  // Right and bottom are exclusive, so the last cell touched is (right - 1) / kCell: a rectangle
  // ending at x 64 marks columns 0 and 1, not 2.
  for (LONG row = top / kCell; row <= (bottom - 1) / kCell; ++row)
    for (LONG column = left / kCell; column <= (right - 1) / kCell; ++column)
      wanted_[size_t(row) * size_t(columns_) + size_t(column)] = 1;
}

void KeptDepthClear::WantAll() { std::fill(wanted_.begin(), wanted_.end(), uint8_t(1)); }

// Each row's runs of cells to clear, a run joined to the rectangle above it
// when that one spans the same columns and reaches this row.
void KeptDepthClear::Take(std::vector<RECT>* rects) {
  rects->clear();
  for (LONG row = 0; row < rows_; ++row) {
    // The last row is cut at the buffer's height, as the last column is at its width below, so no
    // rectangle reaches past the buffer.
    const LONG top = row * kCell, bottom = std::min(top + kCell, height_);
    LONG column = 0;
    while (column < columns_) {
      const size_t first = size_t(row) * size_t(columns_);
      auto to_clear = [&](LONG c) { return waiting_[first + size_t(c)] && wanted_[first + size_t(c)]; };
      if (!to_clear(column)) {
        ++column;
        continue;
      }
      const LONG start = column;
      // Takes the longest run of adjacent cells that are both waiting and wanted, and stops each
      // from waiting so no later Take returns it.
      while (column < columns_ && to_clear(column)) {
        waiting_[first + size_t(column)] = 0;
        --waiting_count_;
        ++column;
      }
      // The right edge is clamped to the width: on a 100-pixel buffer, a run ending at column 4
      // stops at 100, not 128.
      const RECT run{start * kCell, top, std::min(column * kCell, width_), bottom};
      // Only a rectangle whose bottom is exactly this row's top, with the same left and right,
      // grows down: runs over columns 0..2 in rows 0 and 1 become the single rectangle 0, 0, 96,
      // 64.
      auto above = std::find_if(rects->begin(), rects->end(), [&](const RECT& r) {
        return r.left == run.left && r.right == run.right && r.bottom == run.top;
      });
      if (above != rects->end()) {
        above->bottom = run.bottom;
      } else {
        rects->push_back(run);
      }
    }
  }
  // Wanted marks last for one Take only.
  std::fill(wanted_.begin(), wanted_.end(), uint8_t(0));
}

}  // namespace platform::d3d8
