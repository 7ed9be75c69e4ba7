#pragma once
// A large reply goes to its page in slices rather than in one piece. The
// engine makes a claimed reply's string and sends it on the main thread, in
// one go: for a 64 MiB file that held the window for seconds. A slice bounds
// that, and the main loop runs between slices. Slices end between characters,
// so each is valid UTF-8 on its own and they join into the reply's text.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvane::host {

// The most a page is handed in one claim. bench/results.md ("The window's
// stalls during commands") has the hand-over times this was chosen from: one
// slice stays well under the 50 ms a window may be away, and the round trips
// between slices cost the large reads no throughput worth counting.
inline constexpr size_t kReplySliceBytes = 512 * 1024;

// Where the slice of `text` that starts at `from` ends: `limit` bytes on, or
// the text's end if that comes first, moved back to the start of the UTF-8
// sequence the cut would split. A slice holds at least one whole character,
// even when that character is longer than `limit`. Bytes that are not UTF-8
// (a run of continuation bytes) are cut where the limit falls.
size_t slice_end(std::string_view text, size_t from, size_t limit);

// Hands one text out front to back, each byte once.
class SliceCursor {
 public:
  struct Slice {
    size_t offset;
    size_t length;
    bool last;
  };

  // The next slice (see slice_end); nothing once the last one was handed
  // out. An empty text is one empty slice, the last.
  std::optional<Slice> next(std::string_view text, size_t limit);
  bool finished() const { return finished_; }

 private:
  size_t at_ = 0;
  bool finished_ = false;
};

}  // namespace quorvane::host
