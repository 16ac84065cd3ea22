// clearSafetyCopy (command, no topics): accepts the safety copy the host just wrote before
// a clear. The copy must pass the backup check against the digest and counts it was
// written with, and the data in use must still hold exactly those counts; the time is then
// remembered for the open database for 10 minutes.
//
//   args:   {bytes: <binary>, expected: {sha256, counts}}
//   answer: {madeAt: <ms>}
//   errors: "permission.denied", "backup.safety_copy_failed"
#include <set>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "areas/system/shop_rules.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::system {

using nlohmann::json;

nlohmann::json clearSafetyCopy(Ctx& ctx, const Args& args) {
  requireShopOwner(ctx);
  const data::DomainError failed("backup.safety_copy_failed",
                                 "The safety copy did not pass its check, so nothing may be cleared");
  if (!args.is_object() || !args.contains("expected") || !args["expected"].is_object()) throw failed;
  const json& expected = args["expected"];
  std::span<const std::uint8_t> bytes;
  try {
    bytes = bytesArgument(args);
  } catch (const data::DomainError&) {
    throw failed;
  }
  if (verifyBackup(bytes, expected, ctx.attachHooks()).value("ok", false) != true) throw failed;
  const json now = countRecords(ctx.db());
  const json wanted = expected.value("counts", json::object());
  if (!wanted.is_object()) throw failed;
  std::set<std::string> keys;
  for (auto it = now.begin(); it != now.end(); ++it) keys.insert(it.key());
  for (auto it = wanted.begin(); it != wanted.end(); ++it) keys.insert(it.key());
  for (const std::string& key : keys) {
    if (now.value(key, json()) != wanted.value(key, json())) throw failed;
  }
  const std::int64_t madeAt = ctx.now();
  rememberClearCopy(ctx.db(), madeAt);
  return {{"madeAt", madeAt}};
}

}  // namespace vorn::areas::system
