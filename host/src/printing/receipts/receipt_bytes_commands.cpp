// The receipt bytes commands. Each reads its whole input first, so a call in the wrong shape
// fails before any bytes are made; the bytes come back as the raw answer.
#include <memory>
#include <optional>

#include "core/blocking_pool.hpp"
#include "printing/receipts/commands.generated.hpp"
#include "printing/receipts/escpos.hpp"
#include "printing/receipts/raster.hpp"
#include "printing/receipts/receipt_blocks.hpp"

namespace vorn::host::printing::receipts {
namespace {

Paper paperArg(const nlohmann::json& mm) {
  std::optional<Paper> paper = mm.is_number_integer() ? paperOf(mm.get<int>()) : std::nullopt;
  if (!paper) throw CommandFailure("ipc.bad_args");
  return *paper;
}

CodePage codePageArg(const Call& call) {
  auto page = codePageNamed(call.arg<std::string>("codePage"));
  if (!page) throw CommandFailure("ipc.bad_args");
  return *page;
}

Speed speedArg(const Call& call) {
  auto name = call.optionalArg<std::string>("speed");
  if (!name) return Speed::normal;
  auto speed = speedNamed(*name);
  if (!speed) throw CommandFailure("ipc.bad_args");
  return *speed;
}

// { copies, cut, drawer, feed }, each optional; the wrapper's defaults stand for the rest.
JobOptions jobArg(const Call& call) {
  JobOptions job;
  auto given = call.optionalArg<nlohmann::json>("job");
  if (!given) return job;
  if (!given->is_object()) throw CommandFailure("ipc.bad_args");
  job.copies = given->value("copies", job.copies);
  job.cut = given->value("cut", job.cut);
  job.drawer = given->value("drawer", job.drawer);
  job.feed = given->value("feed", job.feed);
  return job;
}

// { mode, level, darkness }: how drawn lines become dots; threshold at 160 unless given.
BitOptions pictureArg(const Call& call) {
  BitOptions bits;
  auto given = call.optionalArg<nlohmann::json>("picture");
  if (!given) return bits;
  if (!given->is_object()) throw CommandFailure("ipc.bad_args");
  if (given->contains("mode")) {
    auto mode = bitModeNamed(given->at("mode").get<std::string>());
    if (!mode) throw CommandFailure("ipc.bad_args");
    bits.mode = *mode;
  }
  bits.level = given->value("level", bits.level);
  bits.darkness = given->value("darkness", bits.darkness);
  return bits;
}

std::optional<std::string> fromBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = value(c);
    if (v < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

GreyPicture greyOf(int width, int height, std::string_view pixels) {
  if (width < 1 || height < 1 || height > kMaxPictureRows ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    throw CommandFailure("print.render_failed");
  return GreyPicture{width, height, std::vector<std::uint8_t>(pixels.begin(), pixels.end())};
}

// [{ key, width, height, grey }], grey being the pixels in Base64.
std::map<std::string, GreyPicture> drawnArg(const Call& call, const Paper& paper) {
  std::map<std::string, GreyPicture> drawn;
  auto given = call.optionalArg<nlohmann::json>("drawn");
  if (!given) return drawn;
  if (!given->is_array()) throw CommandFailure("ipc.bad_args");
  for (const auto& line : *given) {
    auto grey = fromBase64(line.at("grey").get<std::string>());
    if (!grey) throw CommandFailure("ipc.bad_args");
    const int width = line.at("width").get<int>();
    // A drawn line is at most a few text lines tall; its width is the paper's or near it.
    if (width > 4 * paper.dots) throw CommandFailure("print.render_failed");
    drawn[line.at("key").get<std::string>()] = greyOf(width, line.at("height").get<int>(), *grey);
  }
  return drawn;
}

std::optional<std::uint64_t> optionalUnsigned(const Call& call, std::string_view name, std::uint64_t low,
                                              std::uint64_t high) {
  if (!call.header(name)) return std::nullopt;
  return call.unsignedHeader(name, low, high, "ipc.bad_header");
}

}  // namespace

void receiptLinesToDrawCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const CodePage page = codePageArg(call);
    auto lines = nlohmann::json::array();
    for (const LineToDraw& l : linesToDraw(call.arg<nlohmann::json>("blocks"), page))
      lines.push_back({{"key", l.key}, {"text", l.text}, {"bold", l.bold}, {"size", l.size}, {"align", l.align}});
    out.json(std::move(lines));
  });
}

void receiptBlocksEscposCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const nlohmann::json blocks = call.arg<nlohmann::json>("blocks");
    if (!blocks.is_array()) throw CommandFailure("ipc.bad_args");
    RenderOptions options;
    options.paper = paperArg(call.arg<nlohmann::json>("paper"));
    options.codePage = codePageArg(call);
    options.speed = speedArg(call);
    options.picture = pictureArg(call);
    options.drawn = drawnArg(call, options.paper);
    const JobOptions job = jobArg(call);
    out.bytes(wrapJob(renderBlocks(blocks, options), job));
  });
}

void receiptRasterEscposCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    std::string_view pixels = call.rawBytes();
    const auto width = call.unsignedHeader("x-width", 1, 4 * 576, "print.render_failed");
    const auto height = call.unsignedHeader("x-height", 1, kMaxPictureRows, "print.render_failed");
    const auto paper = paperOf(static_cast<int>(call.unsignedHeader("x-paper", 58, 80, "ipc.bad_header")));
    const auto speed = speedNamed(call.requiredHeader("x-speed"));
    const auto mode = bitModeNamed(call.requiredHeader("x-mode"));
    if (!paper || !speed || !mode) throw CommandFailure("ipc.bad_header");
    BitOptions bits;
    bits.mode = *mode;
    if (auto level = optionalUnsigned(call, "x-level", 0, 256)) bits.level = static_cast<int>(*level);
    if (auto darkness = optionalUnsigned(call, "x-darkness", 1, 10)) bits.darkness = static_cast<double>(*darkness);
    JobOptions job;
    if (auto copies = optionalUnsigned(call, "x-copies", 0, 1000)) job.copies = static_cast<double>(*copies);
    if (call.header("x-cut")) job.cut = call.flagHeader("x-cut");
    job.drawer = call.flagHeader("x-drawer");
    if (auto feed = optionalUnsigned(call, "x-feed", 0, 255)) job.feed = static_cast<double>(*feed);
    // The pixels are read where the request left them.
    if (pixels.size() != width * height) throw CommandFailure("print.render_failed");
    const GreyView grey{static_cast<int>(width), static_cast<int>(height),
                        reinterpret_cast<const std::uint8_t*>(pixels.data())};
    out.bytes(wrapJob(rasterJob(grey, *paper, *speed, bits), job));
  });
}

void receiptTestEscposCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const CodePage page = codePageArg(call);
    const JobOptions job = jobArg(call);
    Bytes body;
    // No test body at all is the drawer test: the wrapper alone opens the drawer.
    if (auto name = call.optionalArg<std::string>("test")) {
      if (*name == "widthGrid" || *name == "darkness") {
        const Paper paper = paperArg(call.arg<nlohmann::json>("paper"));
        const Speed speed = speedArg(call);
        body = *name == "widthGrid" ? widthGridBody(paper, speed) : darknessLevelsBody(paper, speed, page);
      } else {
        auto test = testBodyNamed(*name);
        if (!test) throw CommandFailure("ipc.bad_args");
        body = testBody(*test, page, job.cut);
      }
    }
    out.bytes(wrapJob(body, job));
  });
}

}  // namespace vorn::host::printing::receipts
