// Drafts and issued documents made the way a page makes them, for the tests of issuing,
// paying, cancelling, converting documents and of everything that reads them afterwards.
#pragma once

#include <cstdint>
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

// A line of `units` whole units of `product` at `rate` a unit, described by the product's id,
// without taxes; `extra` adds or replaces fields.
inline nlohmann::json line(const char* product, std::int64_t units, std::int64_t rate,
                           nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json l = {{"productId", product},
                      {"description", product},
                      {"qty", units * 1000},
                      {"rate", rate},
                      {"taxIds", nlohmann::json::array()}};
  l.update(extra);
  return l;
}

// Header fields dating a draft `on`, with `extra` over them.
inline nlohmann::json dated(const std::string& on,
                            nlohmann::json extra = nlohmann::json::object()) {
  nlohmann::json header = {{"issueDate", on}};
  if (extra.is_object()) header.update(extra);
  return header;
}

// A draft made with makeDraft and issued through docIssue a millisecond later; answers its id.
inline std::string issued(TestShop& shop, const char* type, const char* party, nlohmann::json lines,
                          nlohmann::json extra = nlohmann::json::object()) {
  const std::string id = makeDraft(shop, type, party, std::move(lines), std::move(extra));
  shop.clock.ms += 1;
  shop.command("docIssue", {{"id", id}});
  return id;
}

}  // namespace vorn::test
