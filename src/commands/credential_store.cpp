/*
 * Keeps the process-wide store and the reason for its absence in one slot behind a mutex.
 * Installing replaces both together, so a reader never sees a store paired with an older reason.
 */
#include "commands/credential_store.h"

#include <mutex>

namespace norvane {
namespace {

struct DefaultStore {
  std::mutex mutex;
  std::shared_ptr<CredentialStore> store;
  std::string unavailable_reason;
};

// A local static is built on first use, so callers during start-up need no set order.
DefaultStore& default_slot() {
  static DefaultStore slot;
  return slot;
}

}  // namespace

void set_default_credential_store(std::shared_ptr<CredentialStore> store, std::string unavailable_reason) {
  DefaultStore& slot = default_slot();
  std::lock_guard lock(slot.mutex);
  slot.store = std::move(store);
  slot.unavailable_reason = std::move(unavailable_reason);
}

std::shared_ptr<CredentialStore> default_credential_store() {
  DefaultStore& slot = default_slot();
  std::lock_guard lock(slot.mutex);
  return slot.store;
}

std::optional<CredentialEntry> CredentialEntry::make(std::string service, std::string user, std::string& error) {
  DefaultStore& slot = default_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.store) {
    error = "no credential store is available";
    if (!slot.unavailable_reason.empty()) error += " (" + slot.unavailable_reason + ")";
    return std::nullopt;
  }
  // The entry shares ownership of the store, so it keeps working on that one if the default is
  // replaced later.
  return CredentialEntry(slot.store, std::move(service), std::move(user));
}

}  // namespace norvane
