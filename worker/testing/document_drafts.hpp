// Drafts made the way a page saves one, for the tests of issuing, paying, cancelling and
// converting documents.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "testing/test_shop.hpp"

namespace vorn::test {

// A draft of `type` for `party`, dated 2 January 2026 with the discount on the whole bill,
// through createDraft; `extra` adds or replaces header fields. The clock moves a millisecond
// first, so drafts made one after another keep their order.
inline std::string makeDraft(TestShop& shop, const char* type, const char* party, nlohmann::json lines,
                             nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json input = {{"type", type},
                          {"partyId", party},
                          {"issueDate", "2026-01-02"},
                          {"discountLevel", "overall"},
                          {"lines", std::move(lines)}};
  input.update(extra);
  shop.clock.ms += 1;
  return shop.command("createDraft", {{"input", input}}).get<std::string>();
}

}  // namespace vorn::test
