/*
 * Scales a picture down to a width while its rows arrive, averaging boxes of source pixels into
 * the output frame. The constructor maps each source column to one output column and sizes the
 * frame; add_row adds each row's pixels into that output row's sums and calls finish_output_row
 * once the box's last source row has arrived. Rows must come top to bottom, one per call. When no
 * scaling is needed, rows are copied straight into the frame and no sums are kept.
 */
#include "pictures/row_scaler.h"

#include <algorithm>
#include <cstring>

namespace kelpo {
namespace {

// A max_width of zero or below means no limit.
int scaled_width(int width, int max_width) { return max_width > 0 && width > max_width ? max_width : width; }

int scaled_height(int width, int height, int max_width) {
  const int out_w = scaled_width(width, max_width);
  if (out_w == width) return height;
  // Keeps proportions, with at least one row: 1000x500 at max 300 gives 150 rows.
  return std::max(1, static_cast<int>(static_cast<long long>(height) * out_w / width));
}

}  // namespace

RowScaler::RowScaler(int width, int height, int max_width) : width_(width), height_(height) {
  out_.width = scaled_width(width, max_width);
  out_.height = scaled_height(width, height, max_width);
  out_.pixels.resize(static_cast<std::size_t>(out_.width) * out_.height * 4);
  if (out_.width == width_) return;
  column_to_output_.resize(static_cast<std::size_t>(width_));
  column_count_.assign(static_cast<std::size_t>(out_.width), 0);
  for (int x = 0; x < out_.width; ++x) {
    // Boxes tile the source columns: width 5 into 2 gives columns 0–1 for x=0 and 2–4 for x=1.
    // Each box is at least one column wide.
    const int x0 = static_cast<int>(static_cast<long long>(x) * width_ / out_.width);
    const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * width_ / out_.width));
    for (int sx = x0; sx < x1 && sx < width_; ++sx) column_to_output_[static_cast<std::size_t>(sx)] = x;
    column_count_[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(x1 - x0);
  }
  sums_.assign(static_cast<std::size_t>(out_.width) * 4, 0);
  // The first box ends at height/out height: 5 rows into 2 makes it rows 0–1.
  output_row_end_ = std::max(1, static_cast<int>(static_cast<long long>(1) * height_ / out_.height));
}

std::size_t RowScaler::frame_bytes(int width, int height, int max_width) {
  return static_cast<std::size_t>(scaled_width(width, max_width)) *
         static_cast<std::size_t>(scaled_height(width, height, max_width)) * 4;
}

std::size_t RowScaler::bytes_held(int width, int height, int max_width) {
  const std::size_t out_w = static_cast<std::size_t>(scaled_width(width, max_width));
  const std::size_t frame = frame_bytes(width, height, max_width);
  // Matches the constructor, which builds no maps or sums when the width is kept.
  if (static_cast<int>(out_w) == width) return frame;
  return frame + out_w * 4 * sizeof(std::uint64_t) + static_cast<std::size_t>(width) * sizeof(int) +
         out_w * sizeof(std::uint32_t);
}

void RowScaler::add_row(const std::uint8_t* rgba) {
  // Rows past the height are ignored.
  if (source_row_ >= height_) return;
  ++source_row_;
  if (out_.width == width_) {
    std::memcpy(out_.pixels.data() + static_cast<std::size_t>(source_row_ - 1) * width_ * 4, rgba,
                static_cast<std::size_t>(width_) * 4);
    return;
  }
  for (int sx = 0; sx < width_; ++sx, rgba += 4) {
    std::uint64_t* sum = sums_.data() + static_cast<std::size_t>(column_to_output_[static_cast<std::size_t>(sx)]) * 4;
    sum[0] += rgba[0], sum[1] += rgba[1], sum[2] += rgba[2], sum[3] += rgba[3];
  }
  ++rows_summed_;
  if (source_row_ == output_row_end_) finish_output_row();
}

void RowScaler::finish_output_row() {
  if (output_row_ < out_.height) {
    std::uint8_t* dst = out_.pixels.data() + static_cast<std::size_t>(output_row_) * out_.width * 4;
    for (int x = 0; x < out_.width; ++x) {
      // Never zero: at least one row is summed and each box spans at least one column.
      const std::uint64_t count = static_cast<std::uint64_t>(rows_summed_) * column_count_[static_cast<std::size_t>(x)];
      for (int c = 0; c < 4; ++c) dst[x * 4 + c] = static_cast<std::uint8_t>(sums_[static_cast<std::size_t>(x) * 4 + c] / count);
    }
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  rows_summed_ = 0;
  ++output_row_;
  // The output row's box: source rows y0 (where the last one ended) up to
  // y1, as downscale_to_width draws them.
  const int y = output_row_;
  // With 5 rows into 2, the second box ends at 5, so it holds rows 2–4. The max keeps the end past
  // the row just added.
  output_row_end_ = std::max(source_row_ + 1, static_cast<int>(static_cast<long long>(y + 1) * height_ / out_.height));
}

}  // namespace kelpo
