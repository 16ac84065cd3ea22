// verifyBackup (command, no topics, no permission): checks a backup as written against
// what was meant to be written. Never fails for a bad backup; it answers why. It reads only
// its arguments, so it runs even before a database is open: the data gate inspects a
// chosen backup file in full with it before it empties the shop for the restore.
//
//   args:   {bytes: <binary> | path: "<a file picked in the file dialog>", expected: {sha256: "<64 lowercase hex>",
//            counts: {organization, party, product, document, document_line, payment}}}
//           Without `expected` (a file chosen by the user: nothing to compare it with) the
//           digest and the counts are not compared; the inspection and the read check are.
//   answer: {ok: true}
//         | {ok: false, reason: "hash"}                 the digest differs
//         | {ok: false, reason: "inspect", code: "<key>"}  the inspection refused it
//                                                       ("backup.invalid_file",
//                                                       "backup.corrupt", "backup.newer",
//                                                       "backup.unexpected_schema", or
//                                                       "unexpected")
//         | {ok: false, reason: "counts"}               a record count differs
//         | {ok: false, reason: "read", code: "<key>"}  the newest document cannot be read
//   Only a missing or malformed `bytes` argument fails ("backup.invalid_file").
#include <optional>
#include <set>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "data/collation.hpp"
#include "data/domain_error.hpp"
#include "data/migrations.hpp"
#include "data/open_database.hpp"
#include "data/safety_copy.hpp"

namespace vorn::areas::system {

using nlohmann::json;

namespace {

json refusal(std::string_view reason, std::optional<std::string> code = std::nullopt) {
  json answer = {{"ok", false}, {"reason", reason}};
  if (code) answer["code"] = *code;
  return answer;
}

std::string codeOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const data::DomainError& error) {
    return error.code();
  } catch (...) {
    return "unexpected";
  }
}

}  // namespace

std::span<const std::uint8_t> bytesArgument(const json& args) {
  if (args.is_object()) {
    auto found = args.find("bytes");
    if (found != args.end() && found->is_binary()) {
      const auto& binary = found->get_binary();
      return std::span<const std::uint8_t>(binary.data(), binary.size());
    }
  }
  throw data::DomainError("backup.invalid_file", "This is not a VORN POS backup file");
}

json verifyBackup(std::span<const std::uint8_t> bytes, const std::optional<json>& expected) {
  const json wanted = expected && expected->is_object() ? *expected : json::object();
  const json sha = wanted.value("sha256", json());
  if (expected && (!sha.is_string() || data::sha256Hex(bytes) != sha.get<std::string>())) {
    return refusal("hash");
  }
  try {
    inspectBackup(bytes);
  } catch (...) {
    return refusal("inspect", codeOf(std::current_exception()));
  }
  std::unique_ptr<data::Database> image;
  try {
    image = data::openDatabaseBytes(bytes);
  } catch (...) {
    return refusal("inspect", codeOf(std::current_exception()));
  }
  if (expected) {
    const json counts = countRecords(*image);
    const json expectedCounts = wanted.value("counts", json::object());
    std::set<std::string> keys;
    for (auto it = counts.begin(); it != counts.end(); ++it) keys.insert(it.key());
    if (expectedCounts.is_object()) {
      for (auto it = expectedCounts.begin(); it != expectedCounts.end(); ++it) keys.insert(it.key());
    }
    for (const std::string& key : keys) {
      json mine = counts.value(key, json());
      json theirs = expectedCounts.is_object() ? expectedCounts.value(key, json()) : json();
      if (mine != theirs) return refusal("counts");
    }
  }
  try {
    // The newest document is read through the schema the pages use.
    data::registerNameRules(image->raw());
    data::safePragmas(*image, false);
    data::runMigrations(image->raw());
    readCheckBackup(*image);
  } catch (...) {
    return refusal("read", codeOf(std::current_exception()));
  }
  return {{"ok", true}};
}

boost::asio::awaitable<nlohmann::json> verifyBackup(Ctx& ctx, Args args) {
  co_await readChosenBackup(ctx, args);
  std::span<const std::uint8_t> bytes = bytesArgument(args);
  std::optional<json> expected;
  if (args.contains("expected") && !args["expected"].is_null()) expected = args["expected"];
  co_return verifyBackup(bytes, expected);
}

boost::asio::awaitable<void> readChosenBackup(data::OperationContext& ctx, nlohmann::json& args) {
  if (!args.is_object() || args.contains("bytes") || !args.contains("path") || !args["path"].is_string()) co_return;
  json request = json::object();
  request["path"] = args["path"];
  json read = co_await ctx.hostCall("backup.readChosen", std::move(request));
  if (!read.is_binary()) throw data::DomainError("backup.invalid_file", "This is not a VORN POS backup file");
  args["bytes"] = std::move(read);
}

}  // namespace vorn::areas::system
