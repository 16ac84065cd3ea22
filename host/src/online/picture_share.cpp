/*
 * Moves pictures to and from the picture service in chunks: the hosted API is asked for addresses
 * first, then each picture is transferred singly. upload() and download() hold lock_ for their
 * whole run, network included, so a second call waits for the first. Both load the register of
 * sent names, add to it and save it, also when they fail. Trouble with one picture puts its name
 * in a list of the answer, while an answer without "available" true ends the call.
 */
#include "online/picture_share.hpp"

#include <algorithm>
#include <set>

#include "core/online_account.hpp"

namespace vorn::host::online {
namespace {

using nlohmann::json;

constexpr const char* kUnavailable = "pictures.unavailable";

// The last chunk takes the rest: with a chunk size of 2, five names give 2, 2 and 1. No names give
// no chunk and so no request. kPictureChunk must be above 0, or the loop would not end.
std::vector<std::vector<std::string>> chunksOf(const std::vector<std::string>& names) {
  std::vector<std::vector<std::string>> chunks;
  for (std::size_t i = 0; i < names.size(); i += kPictureChunk)
    chunks.emplace_back(
        names.begin() + static_cast<std::ptrdiff_t>(i),
        names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), i + kPictureChunk)));
  return chunks;
}

// dump() would put quotes around a text, so texts are taken as they are; the number 17 becomes
// "17".
std::string asText(const json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string pictureType(const std::string& bytes) {
  auto starts = [&](std::string_view prefix, std::size_t at = 0) {
    // The length is tested first because compare() throws when `at` lies beyond the end.
    return bytes.size() >= at + prefix.size() && bytes.compare(at, prefix.size(), prefix) == 0;
  };
  if (starts("\xFF\xD8\xFF")) return "image/jpeg";
  if (starts("\x89PNG\r\n\x1A\n")) return "image/png";
  // Bytes 4 to 7 hold the RIFF size and are skipped, so at least 12 bytes are needed to pass.
  if (starts("RIFF") && starts("WEBP", 8)) return "image/webp";
  return {};
}

json PictureShare::upload(const std::vector<std::string>& names) {
  std::lock_guard g(lock_);
  std::set<std::string> sent = register_.load();
  json uploaded = json::array();
  json failed = json::array();
  std::vector<std::string> toSend;
  for (const std::string& name : names) {
    // Names in the register are answered as uploaded without a request. With a registered, [a, b,
    // b] gives uploaded [a] and toSend [b].
    if (sent.count(name))
      uploaded.push_back(name);
    else if (!contains(toSend, name))
      toSend.push_back(name);
  }
  try {
    for (const auto& chunk : chunksOf(toSend)) {
      const json answer = deps_.post("/sync/images/upload", json{{"names", chunk}});
      // An absent, null or non-boolean "available" counts as no.
      if (!answer.is_object() || answer.value("available", json()) != true)
        throw ApiError(kUnavailable);
      const json url = answer.value("url", json());
      // One address serves the whole chunk, so a wrong one ends the call before any picture of the
      // chunk is read.
      if (!url.is_string() || !underBase(url.get<std::string>(), deps_.bases.upload))
        throw ApiError("server");
      const json uploads = answer.value("uploads", json::array());
      if (!uploads.is_array()) throw ApiError("server");
      std::set<std::string> done;
      std::vector<std::string> wanted;
      for (const json& entry : uploads) {
        const json name = entry.is_object() ? entry.value("name", json()) : json();
        if (name.is_string() && contains(chunk, name.get<std::string>()))
          wanted.push_back(name.get<std::string>());
      }
      // The names were gathered first so that one read covers the chunk. When none is wanted, the
      // decltype gives an empty result of the same type without a read.
      const auto pictures = wanted.empty() ? decltype(deps_.read(wanted)){} : deps_.read(wanted);
      for (const json& entry : uploads) {
        const json name = entry.is_object() ? entry.value("name", json()) : json();
        // Only a picture that was asked for is ever read and sent.
        if (!name.is_string() || !contains(chunk, name.get<std::string>())) continue;
        const std::string& n = name.get_ref<const std::string&>();
        // A second entry for the same name is ignored, so the name cannot land in both lists.
        if (done.count(n)) continue;
        done.insert(n);
        auto found = std::find_if(pictures.begin(), pictures.end(),
                                  [&](const auto& p) { return p.first == n; });
        const std::string type =
            found == pictures.end() ? std::string() : pictureType(found->second);
        std::vector<std::pair<std::string, std::string>> fields;
        if (const json f = entry.value("fields", json()); f.is_object())
          for (const auto& [key, value] : f.items()) fields.emplace_back(key, asText(value));
        // An empty type stands for a picture that was not found as well as for unknown bytes. It
        // must be tested first, since `found` may be end() and is dereferenced in the call.
        if (!type.empty() &&
            deps_.postForm(url.get<std::string>(), fields, n, type, found->second)) {
          sent.insert(n);
          uploaded.push_back(n);
        } else {
          failed.push_back(n);
        }
      }
      // A name the service gave no form for was not uploaded.
      for (const std::string& n : chunk)
        if (!done.count(n)) failed.push_back(n);
    }
  } catch (...) {
    // Pictures that went out before the failure stay registered, so the next call does not send
    // them again.
    register_.save(sent);
    throw;
  }
  register_.save(sent);
  return json{{"uploaded", std::move(uploaded)}, {"failed", std::move(failed)}};
}

json PictureShare::download(const std::vector<std::string>& names) {
  std::lock_guard g(lock_);
  // Here the register is only added to: a name already in it is still fetched.
  std::set<std::string> sent = register_.load();
  json downloaded = json::array();
  json missing = json::array();
  json failed = json::array();
  std::vector<std::string> unique;
  for (const std::string& name : names)
    if (!contains(unique, name)) unique.push_back(name);
  try {
    for (const auto& chunk : chunksOf(unique)) {
      const json answer = deps_.post("/sync/images/urls", json{{"names", chunk}});
      if (!answer.is_object() || answer.value("available", json()) != true)
        throw ApiError(kUnavailable);
      const json urls = answer.value("urls", json::object());
      for (const std::string& name : chunk) {
        const json address = urls.is_object() ? urls.value(name, json()) : json();
        // Each picture has its own address, so an absent or foreign one costs just that picture
        // and the loop goes on.
        if (!address.is_string() || !underBase(address.get<std::string>(), deps_.bases.delivery)) {
          missing.push_back(name);
          continue;
        }
        std::string bytes;
        // The bytes must begin like a known picture, so an error page sent with status 200 is not
        // written to disk.
        if (!deps_.fetch(address.get<std::string>(), kPictureMaxBytes, bytes) ||
            pictureType(bytes).empty()) {
          failed.push_back(name);
          continue;
        }
        try {
          deps_.write(name, bytes);
        } catch (const std::exception&) {
          // A failed write costs one picture; uncaught here, it would end the call for all the
          // others.
          failed.push_back(name);
          continue;
        }
        // Added only after the write. The service already has this picture, so upload() will later
        // report it as uploaded without sending it.
        sent.insert(name);
        downloaded.push_back(name);
      }
    }
  } catch (...) {
    register_.save(sent);
    throw;
  }
  register_.save(sent);
  return json{{"downloaded", std::move(downloaded)},
              {"missing", std::move(missing)},
              {"failed", std::move(failed)}};
}

}  // namespace vorn::host::online
