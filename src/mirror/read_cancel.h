// Reads that a later request may stop: a direct session's search is made stale by the next keystroke, and the SQL
// thread takes requests one at a time, so the stop cannot wait in its queue behind the read it means.
//
// `read` carries a tag the worker chose (raised for every read of its session); `cancel` names a session and a tag
// and stops that session's reads up to it: the one running is interrupted, and one that starts later is answered
// at once. A cancel never reaches the store and never touches a write, nor a read of another session.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>

namespace norvane::mirror {

inline constexpr std::string_view kReadCancelled = "read cancelled";

// A read's or a cancel's tag and session: u32 tag (big-endian) then the session id's bytes.
struct ReadTag {
  std::uint32_t tag = 0;
  std::string session;
};
std::optional<ReadTag> decode_cancel(std::span<const std::uint8_t> body);

class ReadCancels {
 public:
  // Marks the read running; false when a cancel already covers it.
  bool begin(const std::string& session, std::uint32_t tag);
  void end();
  // From any thread.
  void cancel(const std::string& session, std::uint32_t tag);
  // Set while the running read is cancelled; the store's progress handler watches it.
  const std::atomic<bool>* flag() const { return &interrupt_; }

 private:
  bool covered(const std::string& session, std::uint32_t tag) const;
  std::mutex mutex_;
  std::map<std::string, std::uint32_t> cancelled_upto_;
  std::optional<ReadTag> running_;
  std::atomic<bool> interrupt_{false};
};

}  // namespace norvane::mirror
