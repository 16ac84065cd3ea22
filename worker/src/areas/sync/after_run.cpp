/*
 * Two follow-up steps that keep a shop in line with its host: reconcileTeam links staff rows to
 * the members of the team, and exchangePictures uploads and downloads the pictures the records
 * name. Both are coroutines that ask the host through hostCall and swallow its failures. Their
 * timing lives in state objects owned by the caller, which must pass the same ones each time, or
 * the waits and the memory of pictures already exchanged are lost. teamReconcileDue reads the team
 * state to say whether that step should run.
 */
#include "areas/sync/after_run.hpp"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <string_view>

#include "areas/staff/services.hpp"
#include "areas/sync/run.hpp"
#include "data/domain_error.hpp"

namespace vorn::areas::sync {

using nlohmann::json;
namespace asio = boost::asio;

namespace {

constexpr std::int64_t kOneMinuteMs = 60000;
constexpr std::int64_t kTeamWithPlaceholders = 10 * kOneMinuteMs;
constexpr std::int64_t kTeamOtherwise = 6 * 60 * kOneMinuteMs;
constexpr std::int64_t kPictureRetry = 30 * kOneMinuteMs;
constexpr std::int64_t kPicturesUnavailable = 60 * kOneMinuteMs;
constexpr std::size_t kLongestPictureStem = 101;

// The synced columns that hold picture names (one, or a list). Fixed names, never input.
constexpr std::pair<std::string_view, std::string_view> kPictureColumns[] = {
    {"organization", "logo_path"}, {"organization", "signature_path"}, {"product", "image_uri"},
    {"payment", "slip_uri"},       {"partner_entry", "slip_uri"},      {"expense", "slip_uri"},
    {"document", "images"},        {"repair_job", "photos"},
};

// The cast matters: isalnum is undefined for a negative char, which a byte of UTF-8 text can be.
bool isStemChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_'; }

// Splits at the last dot. The stem must be 1 to 101 characters, start with a letter or digit and
// hold no other dot, so "a-1.jpg" passes while ".jpg", "a.b.jpg" and "a.JPG" do not.
bool isSharedPictureName(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot > kLongestPictureStem) return false;
  const std::string_view stem = name.substr(0, dot);
  const std::string_view ext = name.substr(dot + 1);
  if (!std::isalnum(static_cast<unsigned char>(stem.front()))) return false;
  if (!std::all_of(stem.begin(), stem.end(), isStemChar)) return false;
  return ext == "jpg" || ext == "jpeg" || ext == "png" || ext == "webp";
}

// Anything but an array gives an empty list, and entries that are not text are dropped, so callers
// need no checks of their own.
std::vector<std::string> textsOf(const json& value) {
  std::vector<std::string> out;
  if (value.is_array()) {
    for (const json& v : value)
      if (v.is_string()) out.push_back(v.get<std::string>());
  }
  return out;
}

// The members of the team answer, read leniently: the host has checked them already.
std::vector<staff::TeamMember> membersOf(const json& answer) {
  // An entry without a text id and name is skipped. A missing role becomes "cashier", and any
  // status other than "suspended" counts as active.
  std::vector<staff::TeamMember> out;
  if (!answer.is_object() || !answer.contains("members") || !answer["members"].is_array()) return out;
  for (const json& m : answer["members"]) {
    if (!m.is_object() || !m.value("id", json()).is_string() || !m.value("name", json()).is_string()) continue;
    staff::TeamMember member;
    member.id = m["id"].get<std::string>();
    member.name = m["name"].get<std::string>();
    if (m.value("email", json()).is_string()) member.email = m["email"].get<std::string>();
    member.role = m.value("role", json()).is_string() ? m["role"].get<std::string>() : "cashier";
    member.permissions = textsOf(m.value("permissions", json::array()));
    member.status = m.value("status", json()) == "suspended" ? "suspended" : "active";
    out.push_back(std::move(member));
  }
  return out;
}

// The one argument of a picture path: the list of names. Built outside the coroutines, whose
// braced lists GCC 12 mistakes.
json namesArgument(const std::vector<std::string>& names) {
  // The list is nested, as in [["a.jpg","b.png"]]: the outer array holds the arguments, the inner
  // one is the first of them.
  json args = json::array();
  args.push_back(names);
  return args;
}

}  // namespace

// Due at once when it has never run or last failed. Otherwise the wait is 10 minutes while some
// staff row has an invite but no member yet, and 6 hours when none has.
bool teamReconcileDue(data::Database& db, const std::string& orgId, const TeamReconcile& state, std::int64_t now) {
  if (!state.lastAt || state.failed) return true;
  const bool placeholders = db.get(
                                  "SELECT 1 FROM staff WHERE org_id = ?1 AND role <> 'owner' AND member_id IS NULL "
                                  "AND invite_id IS NOT NULL LIMIT 1",
                                  orgId)
                                .has_value();
  return now - *state.lastAt >= (placeholders ? kTeamWithPlaceholders : kTeamOtherwise);
}

asio::awaitable<bool> reconcileTeam(data::OperationContext& ctx, TeamReconcile& state) {
  state.lastAt = ctx.now();
  // Failure is assumed until the links are stored, so every way out of the try block before that
  // leaves the step due again.
  state.failed = true;
  std::int64_t changed = 0;
  try {
    const json answer = co_await ctx.hostCall("team", json::array());
    const std::vector<staff::TeamMember> members = membersOf(answer);
    data::Database& db = ctx.db();
    // Opened only after the host has answered, so no transaction stays open across the wait.
    db.transaction([&] { changed = staff::linkTeamMembers(ctx, members); });
    state.failed = false;
  } catch (...) {
    // Offline, signed out, or the person using the app may not change staff: due again
    // after the next run.
  }
  co_return changed > 0;
}

std::vector<std::string> pictureNamesInUse(data::Database& db) {
  std::set<std::string> names;
  const std::string_view prefix = kLocalPicturePrefix;
  for (const auto& [table, column] : kPictureColumns) {
    // Table and column names cannot be bound as parameters, so they are joined in from the fixed
    // list; only the prefix is bound.
    const std::string sql = "SELECT \"" + std::string(column) + "\" FROM \"" + std::string(table) + "\" WHERE \"" +
                            std::string(column) + "\" LIKE '%' || ?1 || '%'";
    for (const data::Row& row : db.all(sql, std::string(prefix))) {
      const std::string text = row.get<std::string>(0);
      // One value may name several pictures, as the list columns do, so the search goes on after
      // each hit.
      for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        std::size_t end = at + prefix.size();
        while (end < text.size() && (isStemChar(text[end]) || text[end] == '.')) ++end;
        const std::string name = text.substr(at + prefix.size(), end - at - prefix.size());
        // A name followed by a slash is a folder, not a shop picture.
        if (end < text.size() && text[end] == '/') continue;
        if (isSharedPictureName(name)) names.insert(name);
      }
    }
  }
  // The set has removed repeats and sorted the names.
  return {names.begin(), names.end()};
}

// Answers true when at least one picture was downloaded; uploads alone give false.
asio::awaitable<bool> exchangePictures(data::OperationContext& ctx, PictureExchange& state) {
  const std::int64_t now = ctx.now();
  if (now < state.unavailableUntil) co_return false;
  bool downloaded = false;
  try {
    const std::vector<std::string> inUse = pictureNamesInUse(ctx.db());
    if (inUse.empty()) co_return false;
    const std::vector<std::string> presentList = textsOf(co_await ctx.hostCall("pictures.present", namesArgument(inUse)));
    const std::set<std::string> present(presentList.begin(), presentList.end());
    auto paused = [&](const std::string& name) {
      auto it = state.pausedUntil.find(name);
      return it != state.pausedUntil.end() && now < it->second;
    };
    std::vector<std::string> up, down;
    // A picture present here goes up once, until it is in `seen`; one that is absent comes down
    // even if seen before. A paused name is skipped both ways.
    for (const std::string& name : inUse) {
      if (present.count(name)) {
        if (!state.seen.count(name) && !paused(name)) up.push_back(name);
      } else if (!paused(name)) {
        down.push_back(name);
      }
    }
    // Holds a name back for 30 minutes, so a picture that keeps failing is not asked for on every
    // run.
    auto pause = [&](const json& names) {
      for (const std::string& name : textsOf(names)) state.pausedUntil[name] = ctx.now() + kPictureRetry;
    };
    if (!up.empty()) {
      const json sent = co_await ctx.hostCall("pictures.upload", namesArgument(up));
      for (const std::string& name : textsOf(sent.value("uploaded", json::array()))) state.seen.insert(name);
      pause(sent.value("failed", json::array()));
    }
    if (!down.empty()) {
      const json got = co_await ctx.hostCall("pictures.download", namesArgument(down));
      for (const std::string& name : textsOf(got.value("downloaded", json::array()))) {
        state.seen.insert(name);
        state.pausedUntil.erase(name);
        downloaded = true;
      }
      pause(got.value("missing", json::array()));
      pause(got.value("failed", json::array()));
    }
  } catch (const data::DomainError& e) {
    // Only this code stops the whole exchange for an hour; other errors set no wait.
    if (e.code() == "pictures.unavailable") state.unavailableUntil = ctx.now() + kPicturesUnavailable;
  } catch (...) {
    // Any other failure ends the step; the next good run tries again.
  }
  // Reached after a caught failure too, so pictures already recorded as downloaded are still
  // reported.
  co_return downloaded;
}

}  // namespace vorn::areas::sync
