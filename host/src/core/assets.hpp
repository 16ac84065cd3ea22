// The front end compiled into the binary: every file of the built pages with its content
// type and a strong ETag (its SHA-256). Read-only data, any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace vorn::host {

struct Asset {
  std::string_view path;  // begins with "/"
  std::string_view contentType;
  std::string_view etag;  // quoted
  std::string_view bytes;
};

const Asset* findAsset(std::string_view path);
std::size_t assetCount();

}  // namespace vorn::host
