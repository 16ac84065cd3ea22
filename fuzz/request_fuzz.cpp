// Fuzzes what the loopback server reads from a client before anything runs: the HTTP
// request head and body framing, the command name in the path, the invoke keys, and the
// percent-encoded header values the commands read.
#include <boost/beast/http.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/call.hpp"
#include "core/request_head.hpp"

namespace http = boost::beast::http;
using namespace vorn::host;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void fuzzHeaderValue(std::string_view wire) {
  auto decoded = decodeHeaderValue(wire);
  if (!decoded) return;
  check(isValidUtf8(*decoded));
  check(decoded->size() <= wire.size());
  for (unsigned char c : wire) check((c >= 0x20 && c <= 0x7E) || c == '\t');
  Call call;
  call.raw = true;
  call.headers["x-name"] = std::string(wire);
  check(call.header("x-name") == decoded);
}

void fuzzRequest(std::string_view bytes) {
  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(64 * 1024);
  parser.eager(true);
  boost::beast::error_code ec;
  std::size_t used = parser.put(boost::asio::buffer(bytes.data(), bytes.size()), ec);
  check(used <= bytes.size());
  if (!parser.is_header_done()) return;
  const auto& req = parser.get();
  std::string target(req.target());
  std::string name = percentDecodePath(target.substr(0, target.find('?')));
  check(name.size() <= target.size());
  (void)validEventName(name);
  for (const auto& field : req) {
    std::string_view value(field.value().data(), field.value().size());
    std::string key = bearerKey(value);
    check(key.size() <= value.size());
    key = protocolKey(value);
    check(key.size() <= value.size());
    (void)decodeHeaderValue(value);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1)
    fuzzHeaderValue(input);
  else
    fuzzRequest(input);
  return 0;
}
