#include "bridge/reply_slices.hpp"

#include <algorithm>

namespace quorvane::host {
namespace {

// A UTF-8 sequence is a lead byte and at most three of these.
constexpr size_t kMostContinuations = 3;

bool continues(std::string_view text, size_t at) {
  return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
}

}  // namespace

size_t slice_end(std::string_view text, size_t from, size_t limit) {
  if (from >= text.size() || limit >= text.size() - from) return text.size();
  // A limit of nothing still moves on by a character.
  const size_t end = from + std::max<size_t>(limit, 1);
  if (!continues(text, end)) return end;
  size_t lead = end;
  while (lead > from && end - lead < kMostContinuations && continues(text, lead)) --lead;
  if (continues(text, lead)) return end;  // no character here to keep whole
  if (lead > from) return lead;
  // The first character alone is longer than the limit: it goes whole.
  size_t past = end;
  while (past < text.size() && past - lead <= kMostContinuations && continues(text, past)) ++past;
  return past;
}

std::optional<SliceCursor::Slice> SliceCursor::next(std::string_view text, size_t limit) {
  if (finished_) return std::nullopt;
  const size_t from = at_;
  at_ = slice_end(text, from, limit);
  finished_ = at_ >= text.size();
  return Slice{from, at_ - from, finished_};
}

}  // namespace quorvane::host
