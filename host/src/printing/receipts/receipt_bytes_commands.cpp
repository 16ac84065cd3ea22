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

Paper paperArg(std::int64_t mm) {
  std::optional<Paper> paper = mm >= 0 && mm <= 1000 ? paperOf(static_cast<int>(mm)) : std::nullopt;
  if (!paper) throw CommandFailure("ipc.bad_args");
  return *paper;
}

// The declared names read as the renderer's values (the shapes allow only these).
CodePage codePageArg(const std::string& name) {
  auto page = codePageNamed(name);
  if (!page) throw CommandFailure("ipc.bad_args");
  return *page;
}

Speed speedArg(const std::optional<std::string>& name) {
  if (!name) return Speed::normal;
  auto speed = speedNamed(*name);
  if (!speed) throw CommandFailure("ipc.bad_args");
  return *speed;
}

// { copies, cut, drawer, feed }, each optional; the wrapper's defaults stand for the rest.
JobOptions jobArg(const std::optional<ReceiptJob>& given) {
  JobOptions job;
  if (!given) return job;
  job.copies = given->copies.value_or(job.copies);
  job.cut = given->cut.value_or(job.cut);
  job.drawer = given->drawer.value_or(job.drawer);
  job.feed = given->feed.value_or(job.feed);
  return job;
}

// { mode, level, darkness }: how drawn lines become dots; threshold at 160 unless given.
BitOptions pictureArg(const std::optional<PictureOptions>& given) {
  BitOptions bits;
  if (!given) return bits;
  if (given->mode) {
    auto mode = bitModeNamed(*given->mode);
    if (!mode) throw CommandFailure("ipc.bad_args");
    bits.mode = *mode;
  }
  if (given->level) bits.level = static_cast<int>(*given->level);
  bits.darkness = given->darkness.value_or(bits.darkness);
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
std::map<std::string, GreyPicture> drawnArg(const std::optional<std::vector<DrawnLine>>& given, const Paper& paper) {
  std::map<std::string, GreyPicture> drawn;
  if (!given) return drawn;
  for (const DrawnLine& line : *given) {
    auto grey = fromBase64(line.grey);
    if (!grey) throw CommandFailure("ipc.bad_args");
    // A drawn line is at most a few text lines tall; its width is the paper's or near it.
    if (line.width < 1 || line.width > 4 * paper.dots || line.height < 1 || line.height > kMaxPictureRows)
      throw CommandFailure("print.render_failed");
    drawn[line.key] = greyOf(static_cast<int>(line.width), static_cast<int>(line.height), *grey);
  }
  return drawn;
}

// An optional header declared as a whole number, within [low, high] else "ipc.bad_header".
std::optional<std::int64_t> within(const std::optional<std::int64_t>& value, std::int64_t low, std::int64_t high) {
  if (value && (*value < low || *value > high)) throw CommandFailure("ipc.bad_header");
  return value;
}

}  // namespace

void receiptLinesToDrawCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const ReceiptLinesToDrawArgs args = receiptLinesToDrawArgs(call);
    const CodePage page = codePageArg(args.codePage);
    auto lines = nlohmann::json::array();
    for (const LineToDraw& l : linesToDraw(nlohmann::json(args.blocks), page))
      lines.push_back({{"key", l.key}, {"text", l.text}, {"bold", l.bold}, {"size", l.size}, {"align", l.align}});
    out.json(std::move(lines));
  });
}

void receiptBlocksEscposCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const ReceiptBlocksEscposArgs args = receiptBlocksEscposArgs(call);
    RenderOptions options;
    options.paper = paperArg(args.paper);
    options.codePage = codePageArg(args.codePage);
    options.speed = speedArg(args.speed);
    options.picture = pictureArg(args.picture);
    options.drawn = drawnArg(args.drawn, options.paper);
    const JobOptions job = jobArg(args.job);
    out.bytes(wrapJob(renderBlocks(nlohmann::json(args.blocks), options), job));
  });
}

void receiptRasterEscposCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const ReceiptRasterEscposHeaders h = receiptRasterEscposHeaders(call);
    std::string_view pixels = call.rawBytes();
    if (h.width < 1 || h.width > 4 * 576 || h.height < 1 || h.height > kMaxPictureRows)
      throw CommandFailure("print.render_failed");
    const auto paper = h.paper >= 58 && h.paper <= 80 ? paperOf(static_cast<int>(h.paper)) : std::nullopt;
    const auto speed = speedNamed(h.speed);
    const auto mode = bitModeNamed(h.mode);
    if (!paper || !speed || !mode) throw CommandFailure("ipc.bad_header");
    BitOptions bits;
    bits.mode = *mode;
    if (auto level = within(h.level, 0, 256)) bits.level = static_cast<int>(*level);
    if (auto darkness = within(h.darkness, 1, 10)) bits.darkness = static_cast<double>(*darkness);
    JobOptions job;
    if (auto copies = within(h.copies, 0, 1000)) job.copies = static_cast<double>(*copies);
    if (h.cut) job.cut = *h.cut;
    job.drawer = h.drawer;
    if (auto feed = within(h.feed, 0, 255)) job.feed = static_cast<double>(*feed);
    // The pixels are read where the request left them.
    const auto width = static_cast<std::size_t>(h.width), height = static_cast<std::size_t>(h.height);
    if (pixels.size() != width * height) throw CommandFailure("print.render_failed");
    const GreyView grey{static_cast<int>(width), static_cast<int>(height),
                        reinterpret_cast<const std::uint8_t*>(pixels.data())};
    out.bytes(wrapJob(rasterJob(grey, *paper, *speed, bits), job));
  });
}

void receiptTestEscposCommand(Call call, std::shared_ptr<Responder> r, HostContext& host) {
  onBlockingPool(host, r, [call = std::move(call)](Responder& out) {
    const ReceiptTestEscposArgs args = receiptTestEscposArgs(call);
    const CodePage page = codePageArg(args.codePage);
    const JobOptions job = jobArg(args.job);
    Bytes body;
    // No test body at all is the drawer test: the wrapper alone opens the drawer.
    if (const auto& name = args.test) {
      if (*name == "widthGrid" || *name == "darkness") {
        // These two are laid out on the paper: it is needed here.
        if (!args.paper) throw CommandFailure("ipc.bad_args: \"paper\" is missing");
        const Paper paper = paperArg(*args.paper);
        const Speed speed = speedArg(args.speed);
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
