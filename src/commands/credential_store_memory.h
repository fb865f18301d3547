// A credential store that keeps its entries in memory, for tests. A failure can be scripted per operation so that
// callers' error paths can be driven without a broken system store.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "commands/credential_store.h"

namespace norvane {

class MemoryCredentialStore final : public CredentialStore {
 public:
  CredentialRead read(std::string_view service, std::string_view user) override;
  CredentialChange write(std::string_view service, std::string_view user, std::string_view secret) override;
  CredentialChange remove(std::string_view service, std::string_view user) override;

  // Every later operation fails with this text until it is cleared with an empty text.
  void fail_with(std::string error);
  // How many entries are stored, and how many operations were asked for: tests check that nothing was touched.
  size_t size() const;
  size_t calls() const;

 private:
  using Key = std::pair<std::string, std::string>;
  mutable std::mutex mutex_;
  std::map<Key, std::string> entries_;
  std::string failure_;
  size_t calls_ = 0;
};

}  // namespace norvane
