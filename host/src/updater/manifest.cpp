/*
 * Turns the update endpoint's answer into a ReleaseEntry or a refusal. The body is checked from
 * the outside in: the document, its version, notes and platforms, then the entry for the wanted
 * platform. The result is filled only after the last check, so a caller gets a complete release or
 * an exception. In readManifest, readVersion serves purely as a form check: its numbers are
 * dropped and the version travels on as text.
 */
#include "updater/manifest.hpp"

#include "core/call.hpp"

namespace vorn::host::updater {

std::string_view platformKey() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

std::optional<std::array<std::uint64_t, 3>> readVersion(std::string_view text) {
  std::array<std::uint64_t, 3> parts{};
  for (std::size_t i = 0; i < 3; ++i) {
    std::size_t digits = 0;
    std::uint64_t value = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
      // Refusing a 19th digit keeps value below 10^18, so the 64-bit sum cannot wrap.
      if (digits >= 18) return std::nullopt;  // beyond any version a release carries
      value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0) return std::nullopt;
    parts[i] = value;
    text.remove_prefix(digits);
    if (i < 2) {
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  // "1.4.0-rc1" yields 1, 4 and 0, still holds "-rc1" at this point and is refused.
  if (!text.empty()) return std::nullopt;
  return parts;
}

ReleaseEntry readManifest(std::string_view body, std::string_view platform) {
  // With exceptions off, text that is not JSON gives a discarded value, which is no object, so the
  // next check covers both cases.
  nlohmann::json m = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!m.is_object()) throw CommandFailure(std::string(kBadManifest));
  const auto version = m.find("version");
  if (version == m.end() || !version->is_string() || !readVersion(version->get<std::string>()))
    throw CommandFailure(std::string(kBadManifest));
  const auto notes = m.find("notes");
  if (notes != m.end() && !notes->is_string() && !notes->is_null())
    throw CommandFailure(std::string(kBadManifest));
  const auto platforms = m.find("platforms");
  if (platforms == m.end() || !platforms->is_object())
    throw CommandFailure(std::string(kBadManifest));
  const auto entry = platforms->find(std::string(platform));
  // A manifest without this platform is still well formed, hence a refusal of its own.
  if (entry == platforms->end()) throw CommandFailure(std::string(kNoPlatform));
  if (!entry->is_object()) throw CommandFailure(std::string(kBadManifest));
  const auto url = entry->find("url");
  const auto signature = entry->find("signature");
  if (url == entry->end() || !url->is_string() || signature == entry->end() ||
      !signature->is_string() || signature->get_ref<const std::string&>().empty())
    throw CommandFailure(std::string(kBadManifest));
  // The release travels as the manifest does: over HTTPS only.
  if (!url->get_ref<const std::string&>().starts_with("https://"))
    throw CommandFailure(std::string(kBadManifest));
  ReleaseEntry out;
  out.version = version->get<std::string>();
  if (notes != m.end() && notes->is_string()) out.notes = notes->get<std::string>();
  out.url = url->get<std::string>();
  out.signature = signature->get<std::string>();
  // Moved last, because version, notes, url and signature are iterators into m.
  out.raw = std::move(m);
  return out;
}

}  // namespace vorn::host::updater
