/*
 * Keeps the highest cancelled tag for each session, so a cancel works whether it lands before its
 * read or during it. begin and end bracket the running read, and cancel may cut in between them
 * from another thread. One mutex orders the three, while the flag is atomic because its watcher
 * reads it without that mutex.
 */
#include "mirror/read_cancel.h"

namespace norvane::mirror {
namespace {

// Sessions are few (the store keeps 16); a worker that reloads leaves its marks behind, so old ones are dropped.
constexpr std::size_t kMaxMarks = 64;

}  // namespace

std::optional<ReadTag> decode_cancel(std::span<const std::uint8_t> body) {
  if (body.size() < 4) return std::nullopt;
  ReadTag t;
  // Bytes 00 00 01 02 give tag 258.
  t.tag = (std::uint32_t{body[0]} << 24) | (std::uint32_t{body[1]} << 16) | (std::uint32_t{body[2]} << 8) | body[3];
  t.session.assign(body.begin() + 4, body.end());
  return t;
}

bool ReadCancels::covered(const std::string& session, std::uint32_t tag) const {
  auto it = cancelled_upto_.find(session);
  return it != cancelled_upto_.end() && tag <= it->second;
}

bool ReadCancels::begin(const std::string& session, std::uint32_t tag) {
  std::lock_guard lock(mutex_);
  interrupt_ = false;
  if (covered(session, tag)) return false;
  running_ = ReadTag{tag, session};
  return true;
}

void ReadCancels::end() {
  std::lock_guard lock(mutex_);
  running_.reset();
  interrupt_ = false;
}

void ReadCancels::cancel(const std::string& session, std::uint32_t tag) {
  std::lock_guard lock(mutex_);
  auto [it, added] = cancelled_upto_.try_emplace(session, tag);
  if (!added && tag > it->second) it->second = tag;
  // The map is ordered by session id, so the lowest id goes, unless that is the mark just added.
  if (added && cancelled_upto_.size() > kMaxMarks) cancelled_upto_.erase(cancelled_upto_.begin() == it ? std::next(it) : cancelled_upto_.begin());
  if (running_ && running_->session == session && running_->tag <= tag) interrupt_ = true;
}

}  // namespace norvane::mirror
