#include <algorithm>
#include <set>

#include "areas/system/backup_image.hpp"
#include "areas/system/operations.generated.hpp"
#include "data/migrations.hpp"
#include "data/safety_copy.hpp"

#include <sqlite3.h>

namespace vorn::areas::system {

namespace {

using nlohmann::json;
namespace asio = boost::asio;

constexpr std::size_t kPictureSlice = 50;

}  // namespace

std::vector<std::string> referencedPictures(data::Database& db) {
  std::set<std::string> names;
  auto take = [&names](const std::string& reference) {
    if (!reference.starts_with(kPicturePrefix)) return;
    std::string name = reference.substr(kPicturePrefix.size());
    if (name.empty() || name.find('/') != std::string::npos) return;
    names.insert(std::move(name));
  };
  for (const PictureColumn& source : pictureColumns()) {
    if (!hasColumn(db, source.table, source.column)) continue;
    // Table and column names come from the fixed list, never from input.
    std::string sql = "SELECT \"" + std::string(source.column) + "\" FROM \"" +
                      std::string(source.table) + "\" WHERE \"" + std::string(source.column) +
                      "\" IS NOT NULL";
    for (const data::Row& row : db.all(sql)) {
      const auto* text = std::get_if<std::string>(&row.value(0));
      if (text == nullptr) continue;
      if (!source.list) {
        take(*text);
        continue;
      }
      json list = json::parse(*text, nullptr, false);
      if (!list.is_array()) continue;
      for (const json& element : list) {
        if (element.is_string()) take(element.get<std::string>());
      }
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

boost::asio::awaitable<nlohmann::json> exportDb(Ctx& ctx, Args args) {
  const bool pictures = args.is_object() && args.value("pictures", json()) == true;
  const std::int64_t madeAt = ctx.now();
  // The export runs beside the queue: the image is taken in steps with the operations
  // queued meanwhile run between them, and it is the committed database as it stands when
  // the last step ends (writes between steps are carried into it). Everything else is read
  // from that image, never from the data in use, so counts and pictures match its bytes.
  sqlite3* source = ctx.db().raw();
  // Named, not temporaries of the co_await: this compiler destroys those twice.
  std::function<bool()> current = [&ctx, source] {
    try {
      return ctx.db().raw() == source;
    } catch (...) {
      return false;
    }
  };
  data::Bytes bytes = co_await data::snapshotDatabaseBytes(source, std::move(current), data::yieldToWorker);
  const std::string dataSha = co_await data::sha256HexInSlices(bytes, data::yieldToWorker);
  co_await data::yieldToWorker();
  auto image = data::openDatabaseBytes(bytes);
  co_await data::yieldToWorker();
  json counts = countRecords(*image);
  const std::int64_t migration = data::migrationNumber(image->raw()).value_or(0);
  if (pictures) {
    co_await data::yieldToWorker();
    std::vector<std::string> names = referencedPictures(*image);
    // From here the image is the export: the first bytes are let go, so that the database
    // is held twice at most (the image and its export).
    data::Bytes().swap(bytes);
    image->exec(kPictureTableSql);
    for (std::size_t at = 0; at < names.size(); at += kPictureSlice) {
      json slice = json::array();
      for (std::size_t i = at; i < std::min(names.size(), at + kPictureSlice); ++i) {
        slice.push_back(names[i]);
      }
      json args = json::array();
      args.push_back(std::move(slice));
      json found = co_await ctx.hostCall("pictures.read", std::move(args));
      if (!found.is_array()) continue;
      for (const json& picture : found) {
        if (!picture.is_object() || !picture.contains("bytes") || !picture["bytes"].is_binary()) continue;
        const auto& data = picture["bytes"].get_binary();
        image->run("INSERT OR REPLACE INTO vpos_image (name, folder, data) VALUES (?1, ?2, ?3)",
                   picture.value("name", std::string()), kPicturePrefix,
                   std::span<const std::uint8_t>(data.data(), data.size()));
      }
    }
    co_await data::yieldToWorker();
    bytes = data::exportDatabaseBytes(*image);
  }
  image.reset();
  std::string sha = dataSha;
  if (pictures) sha = co_await data::sha256HexInSlices(bytes, data::yieldToWorker);
  json answer = {{"sha256", sha}, {"counts", counts}, {"migration", migration}, {"madeAt", madeAt}, {"dataSha", dataSha}};
  if (args.is_object() && args.contains("handTo") && args["handTo"].is_string()) {
    // The host writes the image itself: the bytes go to it in process and never to a page.
    answer["size"] = bytes.size();
    json handed = {{"token", args["handTo"]}, {"bytes", json::binary(std::move(bytes))}};
    co_await ctx.hostCall("backup.takeImage", std::move(handed));
    co_return answer;
  }
  answer["bytes"] = json::binary(std::move(bytes));
  co_return answer;
}

}  // namespace vorn::areas::system
