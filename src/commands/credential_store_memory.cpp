/*
 * Each operation takes the lock, counts itself, and then either returns the scripted failure or
 * works on the map. The count comes first, so failed attempts are included in it. A failing
 * operation leaves the stored entries as they were.
 */
#include "commands/credential_store_memory.h"

namespace norvane {

CredentialRead MemoryCredentialStore::read(std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (!failure_.empty()) return {CredentialStatus::failed, {}, failure_};
  auto it = entries_.find(Key(service, user));
  // An absent entry is reported as missing, with no error text, so callers can tell it from a
  // failure.
  if (it == entries_.end()) return {CredentialStatus::missing, {}, {}};
  return {CredentialStatus::done, it->second, {}};
}

CredentialChange MemoryCredentialStore::write(std::string_view service, std::string_view user,
                                              std::string_view secret) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (!failure_.empty()) return {CredentialStatus::failed, failure_};
  entries_[Key(service, user)] = std::string(secret);
  return {CredentialStatus::done, {}};
}

CredentialChange MemoryCredentialStore::remove(std::string_view service, std::string_view user) {
  std::lock_guard lock(mutex_);
  ++calls_;
  if (!failure_.empty()) return {CredentialStatus::failed, failure_};
  // The number of erased entries tells the cases apart: a second remove of the same pair gives
  // missing.
  if (entries_.erase(Key(service, user)) == 0) return {CredentialStatus::missing, {}};
  return {CredentialStatus::done, {}};
}

void MemoryCredentialStore::fail_with(std::string error) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(error);
}

size_t MemoryCredentialStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

size_t MemoryCredentialStore::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace norvane
