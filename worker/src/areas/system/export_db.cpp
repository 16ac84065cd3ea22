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
      if (!source.key.empty()) list = list.is_object() ? list.value(std::string(source.key), json()) : json();
      if (!list.is_array()) continue;
      for (const json& element : list) {
        if (element.is_string()) take(element.get<std::string>());
      }
    }
  }
  return std::vector<std::string>(names.begin(), names.end());
}

boost::asio::awaitable<nlohmann::json> exportDb(Ctx& ctx, ExportDbArgs args) {
  const bool pictures = args.pictures;
  const std::int64_t madeAt = ctx.now();
  // The export runs beside the queue: the copy is taken in steps with the operations queued
  // meanwhile run between them, and it is the committed database as it stands when the last
  // step ends (writes between steps are carried into it). Everything else is read from that
  // copy, never from the data in use, so counts and pictures match its bytes; its image is
  // read out in slices, so no step holds the worker thread for long.
  // A backup is never made of data that has not passed its full check since it was opened.
  co_await ctx.untilCheckedInFull();
  sqlite3* source = ctx.db().raw();
  // Named, not temporaries of the co_await: this compiler destroys those twice.
  std::function<bool()> current = [&ctx, source] {
    try {
      return ctx.db().raw() == source;
    } catch (...) {
      return false;
    }
  };
  data::Pause pause = data::yieldToWorker;
  std::unique_ptr<data::Database> copy = co_await data::snapshotDatabase(source, std::move(current), pause);
  json counts = countRecords(*copy);
  const std::int64_t migration = data::migrationNumber(copy->raw()).value_or(0);
  data::Bytes bytes = co_await data::imageInSlices(*copy, pause);
  const std::string dataSha = co_await data::sha256HexInSlices(bytes, pause);
  std::string sha = dataSha;
  if (pictures) {
    // From here the copy becomes the export: the first image is let go, so that the
    // database is held twice at most (the copy and its image).
    data::Bytes().swap(bytes);
    co_await pause();
    std::vector<std::string> names = referencedPictures(*copy);
    copy->exec(kPictureTableSql);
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
        copy->run("INSERT OR REPLACE INTO vpos_image (name, folder, data) VALUES (?1, ?2, ?3)",
                  picture.value("name", std::string()), kPicturePrefix,
                  std::span<const std::uint8_t>(data.data(), data.size()));
      }
    }
    bytes = co_await data::imageInSlices(*copy, pause);
    sha = co_await data::sha256HexInSlices(bytes, pause);
  }
  copy.reset();
  json answer = {{"sha256", sha}, {"counts", counts}, {"migration", migration}, {"madeAt", madeAt}, {"dataSha", dataSha}};
  if (args.handTo) {
    // The host writes the image itself: the bytes go to it in process and never to a page.
    answer["size"] = bytes.size();
    json handed = json::object();
    handed["token"] = *args.handTo;
    // Moved in, not listed in braces: a braced list would copy the whole image.
    handed["bytes"] = json::binary(std::move(bytes));
    co_await ctx.hostCall("backup.takeImage", std::move(handed));
    co_return answer;
  }
  answer["bytes"] = json::binary(std::move(bytes));
  co_return answer;
}

}  // namespace vorn::areas::system
