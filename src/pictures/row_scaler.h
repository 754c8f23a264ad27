// Scaling a picture down while its rows arrive, top to bottom, so a decoder
// that hands out rows in order never holds the full-size frame: only the
// scaled frame and one row of sums. The box filter is downscale_to_width's
// (decode.h), which is built on this: each output pixel is the average of
// the source pixels its box covers, and the boxes of consecutive output rows
// and columns split the source between them.
//
// One scaler per picture, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures/decode.h"

namespace kelpo {

class RowScaler {
 public:
  // A picture of width x height (both positive) scaled to `max_width`
  // pixels wide when it is wider, keeping its proportions; else kept as it
  // is.
  RowScaler(int width, int height, int max_width);

  // The bytes a scaler of these sides holds: the scaled frame and the sums
  // of one output row (or the frame itself when it is kept as it is).
  static std::size_t bytes_held(int width, int height, int max_width);
  // The bytes of the scaled frame alone.
  static std::size_t frame_bytes(int width, int height, int max_width);

  // The next source row: width x 4 bytes of RGBA.
  void add_row(const std::uint8_t* rgba);

  // The scaled frame, once every row has been added.
  RgbaFrame take() { return std::move(out_); }

 private:
  void finish_output_row();

  int width_, height_;
  RgbaFrame out_;
  std::vector<int> column_to_output_;  // the output column of each source column
  std::vector<std::uint32_t> column_count_;  // source columns of each output column
  std::vector<std::uint64_t> sums_;  // out width x 4
  int source_row_ = 0;
  int output_row_ = 0;
  int output_row_end_ = 0;  // the first source row of the next output row
  int rows_summed_ = 0;
};

}  // namespace kelpo
