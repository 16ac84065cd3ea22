// Where shared pictures go and come from: the picture service's upload and delivery base
// addresses, and the one test that an address the hosted API hands out lies under one of
// them. The test parses both addresses and compares scheme, host and port as parsed, and the
// path only at a "/" boundary, so that "https://res.example.com.evil.test/",
// "https://res.example.com@evil.test/" or ".../pictures-other/" never pass for the base.
// Pure functions, any thread.
#pragma once

#include <string>

namespace vorn::host::online {

struct PictureBases {
  std::string upload;    // the upload API's base address
  std::string delivery;  // the delivery base address
};

// The picture service's addresses. Test builds take VORN_TEST_PICTURE_UPLOAD_BASE and
// VORN_TEST_PICTURE_DELIVERY_BASE from the environment when set (a stand-in on loopback).
PictureBases pictureBases();

// Whether `address` lies under `base`: same scheme, host and port (the scheme's own when
// none is written), no user part, and a path that is the base's or continues it after a
// "/". An address that does not parse lies under nothing.
bool underBase(const std::string& address, const std::string& base);

}  // namespace vorn::host::online
