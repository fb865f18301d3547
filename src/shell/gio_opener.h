// The external opener: GIO's default handler for the address's scheme (the system browser, the mail program).
#pragma once

#include "core/link_policy.h"

namespace norvane {

class GioOpener final : public ExternalOpener {
 public:
  std::string open(const std::string& address) override;
};

}  // namespace norvane
