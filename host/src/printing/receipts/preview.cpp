/*
 * Plays an ESC/POS stream onto a one-bit picture of the paper and writes such pictures as PNG. The
 * Interpreter takes one character or command per step: glyphs collect in pending_ until printLine
 * draws them at row_ and moves row_ down, while symbols and rasters flush that line first and then
 * draw directly. Both PNG functions hand png() a callback that fills one pixel row at a time, and
 * each row goes straight into the Deflater. previewPng repeats dots as sharp squares, and
 * previewSmoothPng blends neighbouring dots into grey.
 */
#include "printing/receipts/preview.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "printing/receipts/escpos.hpp"
#include "printing/receipts/preview_font.hpp"
#include "printing/receipts/preview_qr.hpp"

namespace vorn::host::printing::receipts {
namespace {

constexpr std::uint8_t kEsc = 27, kFs = 28, kGs = 29, kLf = 10;

enum class Alignment { left, center, right };

// A glyph with the style in force when it arrived, so that bold or a new size in mid-line changes
// only the characters after it.
struct PendingGlyph {
  Glyph glyph;
  int widthTimes;
  int heightTimes;
  bool bold;
  int underline;
};

class Interpreter {
 public:
  // Keeps a view of the bytes, which must outlive the interpreter. Row bytes are rounded up: 384
  // dots take 48 bytes and 385 take 49.
  Interpreter(std::string_view bytes, int paperDots) : in_(bytes) {
    picture_.width = std::max(8, paperDots);
    picture_.bytesPerRow = (picture_.width + 7) / 8;
    capacityRows_ = 256;
    picture_.bits.assign(static_cast<std::size_t>(capacityRows_) * picture_.bytesPerRow, 0);
  }

  // Moves the picture out at the end, so it is called once. The row limit in the loop also ends
  // streams that do nothing but feed paper.
  PreviewPicture run() {
    while (at_ < in_.size() && row_ < kMaxPreviewRows) step();
    // Text after the last line feed is still waiting and would be missing from the picture.
    printLine();
    // row_ counts blank feed below the last dot and drawnRows_ counts the dots themselves; the
    // larger is the paper's length. The resize then trims spare rows or adds blank ones.
    picture_.rows = std::min(std::max(row_, drawnRows_), kMaxPreviewRows);
    picture_.bits.resize(static_cast<std::size_t>(picture_.rows) * picture_.bytesPerRow);
    return std::move(picture_);
  }

 private:
  // The next byte, or nothing at the end of the stream.
  std::optional<std::uint8_t> next() {
    if (at_ >= in_.size()) return std::nullopt;
    return static_cast<std::uint8_t>(in_[at_++]);
  }
  // Stops at the end of the stream, so at_ never passes it and the substr in take cannot throw.
  void skip(std::size_t n) { at_ = std::min(in_.size(), at_ + n); }
  // Returns fewer than n bytes when the stream ends early.
  std::string_view take(std::size_t n) {
    std::string_view out = in_.substr(at_, n);
    at_ += out.size();
    return out;
  }

  void step() {
    // Needs a byte to be left, which the loop in run() checks.
    const std::uint8_t b = *next();
    if (b == kLf) {
      if (!pending_.empty()) {
        printLine();
      } else {
        // A line feed with nothing waiting still moves the paper by one line of the current
        // height.
        row_ += kGlyphHeight * heightTimes_ + extraSpacing();
      }
    } else if (b == kEsc) {
      escape();
    } else if (b == kGs) {
      groupSeparator();
    } else if (b == kFs) {
      skip(1);
    } else if (b >= 32) {
      // Other control bytes, carriage return among them, match no branch and are dropped.
      addGlyph(glyphOf(b));
    }
  }

  void reset() {
    alignment_ = Alignment::left;
    bold_ = false;
    underline_ = 0;
    widthTimes_ = heightTimes_ = 1;
    codePage_ = CodePage::cp858;
    spacing_ = 30;
  }

  // Each case must consume exactly its command's arguments, because a byte left behind is read as
  // text or as another command. An unlisted command consumes just its letter.
  void escape() {
    const auto c = next();
    if (!c) return;
    switch (*c) {
      case '@': printLine(); reset(); break;
      case 'a': {
        // Alignment is read when the line is drawn, not stored with each glyph, so waiting text
        // has to be drawn before it changes.
        printLine();
        const int n = next().value_or(0);
        alignment_ = (n == 1 || n == '1') ? Alignment::center : (n == 2 || n == '2') ? Alignment::right : Alignment::left;
        break;
      }
      case 'E': bold_ = (next().value_or(0) & 1) != 0; break;
      case 'G': skip(1); break;
      case '!': {
        // One byte sets all of these at once, and a clear bit switches its style off: 0x38 is bold
        // with double height and width, not underlined.
        const int n = next().value_or(0);
        bold_ = (n & 0x08) != 0;
        heightTimes_ = (n & 0x10) ? 2 : 1;
        widthTimes_ = (n & 0x20) ? 2 : 1;
        underline_ = (n & 0x80) ? 1 : 0;
        break;
      }
      case '-': {
        const int n = next().value_or(0);
        underline_ = (n == 0 || n == '0') ? 0 : (n == 2 || n == '2') ? 2 : 1;
        break;
      }
      case 't': {
        const int n = next().value_or(-1);
        // Falls back to cp858 when the argument is absent or matches no page; 16 selects cp1252.
        codePage_ = CodePage::cp858;
        for (CodePage page : {CodePage::cp858, CodePage::cp437, CodePage::cp1252})
          if (escTNumber(page) == n) codePage_ = page;
        break;
      }
      // Lines are counted in the current spacing: 3 lines at 30 move 90 rows. ESC J below counts
      // single rows instead.
      case 'd': printLine(); row_ += next().value_or(0) * spacing_; break;
      case 'J': printLine(); row_ += next().value_or(0); break;
      case '2': spacing_ = 30; break;
      case '3': spacing_ = next().value_or(30); break;
      // The same three argument bytes that cmd::cashDrawer sends.
      case 'p': skip(3); break;
      case 'M': case '{': case 'V': case 'r': case ' ': case '%': case '=': skip(1); break;
      case '$': case '\\': skip(2); break;
      case 'D':
        // The list of tab stops has no length and runs to a zero byte.
        while (auto d = next())
          if (*d == 0) break;
        break;
      default: break;
    }
  }

  void groupSeparator() {
    const auto c = next();
    if (!c) return;
    switch (*c) {
      case '!': {
        const int n = next().value_or(0);
        // Width is in the high half and height in the low half, each counted from 0: 17 gives 2
        // and 2.
        widthTimes_ = std::min(8, ((n >> 4) & 7) + 1);
        heightTimes_ = std::min(8, (n & 7) + 1);
        break;
      }
      case 'V': {
        const int m = next().value_or(0);
        // Only these two forms carry a feed byte; in the others the next byte already belongs to
        // what follows.
        if (m == 65 || m == 66) skip(1);
        cut();
        break;
      }
      case 'v': raster(); break;
      case 'h': barHeight_ = std::max(1, static_cast<int>(next().value_or(1))); break;
      case 'w': moduleWidth_ = std::clamp(static_cast<int>(next().value_or(3)), 1, 6); break;
      case 'H': textPosition_ = next().value_or(0) & 3; break;
      case 'k': barcode(); break;
      case '(': function(); break;
      case 'B': case 'a': case 'f': case 'r': case 'I': skip(1); break;
      case 'L': case 'W': case 'P': skip(2); break;
      default: break;
    }
  }

  // ---- drawing

  void dot(int x, int y) {
    // Everything is drawn through here, so callers may run past the paper's edges and the excess
    // is dropped.
    if (x < 0 || y < 0 || x >= picture_.width || y >= kMaxPreviewRows) return;
    if (y >= capacityRows_) {
      while (capacityRows_ <= y) capacityRows_ *= 2;
      // The doubling may overshoot the limit; y is below it, so the capped size still covers the
      // row.
      capacityRows_ = std::min(capacityRows_, kMaxPreviewRows);
      picture_.bits.resize(static_cast<std::size_t>(capacityRows_) * picture_.bytesPerRow, 0);
    }
    // The highest bit is the leftmost dot: x = 10 sets 0x20 in the row's second byte.
    picture_.bits[static_cast<std::size_t>(y) * picture_.bytesPerRow + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
    drawnRows_ = std::max(drawnRows_, y + 1);
  }
  void block(int x, int y, int w, int h) {
    for (int dy = 0; dy < h; ++dy)
      for (int dx = 0; dx < w; ++dx) dot(x + dx, y + dy);
  }

  // Spacing counts from line top to line top, of which 24 rows belong to the text: 30 leaves 6,
  // and anything up to 24 leaves none.
  int extraSpacing() const { return std::max(0, spacing_ - 24); }

  int alignOffset(int total) const {
    const int free = picture_.width - total;
    // Something wider than the paper starts at the left edge and loses its right side. On 384
    // dots, a width of 300 starts at 42 when centred and at 84 when right-aligned.
    if (free <= 0) return 0;
    switch (alignment_) {
      case Alignment::center: return free / 2;
      case Alignment::right: return free;
      case Alignment::left: break;
    }
    return 0;
  }

  const Glyph& glyphOf(std::uint8_t b) {
    // The page's enum value is the index, so glyphs_ needs as many rows as CodePage has values.
    auto& cached = glyphs_[static_cast<int>(codePage_)][b];
    if (!cached) {
      const auto c = decodeByte(b, codePage_);
      // A byte without a character in this page shows as a box rather than vanishing.
      cached = c ? previewGlyph(*c) : boxGlyph();
    }
    return *cached;
  }

  void addGlyph(const Glyph& glyph) {
    const int width = kGlyphWidth * widthTimes_;
    // Wraps before the glyph that would not fit. The first glyph of a line is accepted even if it
    // is wider than the paper.
    if (!pending_.empty() && pendingWidth_ + width > picture_.width) printLine();
    pending_.push_back({glyph, widthTimes_, heightTimes_, bold_, underline_});
    pendingWidth_ += width;
  }

  void drawGlyph(const Glyph& glyph, int x, int top, int widthTimes, int heightTimes, bool bold) {
    for (int r = 0; r < kGlyphHeight; ++r) {
      unsigned mask = glyph[r];
      // Bold adds a copy shifted one dot to the right, so 0100 becomes 0110; what leaves the cell
      // on the right is lost.
      if (bold) mask |= mask >> 1;
      for (int c = 0; c < kGlyphWidth; ++c)
        if (mask & (1u << (kGlyphWidth - 1 - c))) block(x + c * widthTimes, top + r * heightTimes, widthTimes, heightTimes);
    }
  }

  void printLine() {
    // Without waiting text nothing moves, so commands can call this freely before they act.
    if (pending_.empty()) return;
    int tallest = 1;
    for (const PendingGlyph& g : pending_) tallest = std::max(tallest, g.heightTimes);
    const int height = kGlyphHeight * tallest;
    const int bottom = row_ + height;
    int x = alignOffset(pendingWidth_);
    for (const PendingGlyph& g : pending_) {
      const int width = kGlyphWidth * g.widthTimes;
      // Glyphs of different heights share the line's bottom: beside a double-height one, a normal
      // glyph starts one glyph height lower.
      drawGlyph(g.glyph, x, bottom - kGlyphHeight * g.heightTimes, g.widthTimes, g.heightTimes, g.bold);
      // Under the glyph, ending two rows above the line's bottom.
      if (g.underline > 0) block(x, bottom - 2 - g.underline, width, g.underline);
      x += width;
    }
    pending_.clear();
    pendingWidth_ = 0;
    row_ = bottom + extraSpacing();
  }

  void cut() {
    printLine();
    row_ += 6;
    // Past the limit neither dashes nor a cut are recorded, so the rows in cuts lie inside the
    // picture.
    if (row_ < kMaxPreviewRows) {
      for (int x = 0; x < picture_.width; ++x)
        if (x % 14 < 8) dot(x, row_);
      picture_.cuts.push_back(row_);
    }
    row_ += 30;
  }

  void raster() {
    printLine();
    if (next() != '0') return;
    // Separate declarators are evaluated in order, which keeps the bytes in stream order. Once
    // next() is empty it stays empty, so testing yH alone covers the others.
    const auto m = next(), xL = next(), xH = next(), yL = next(), yH = next();
    if (!yH) return;
    const int bytesPerRow = *xL + 256 * *xH, rows = *yL + 256 * *yH;
    const std::string_view data = take(static_cast<std::size_t>(bytesPerRow) * rows);
    // Also guards the division below.
    if (bytesPerRow == 0) return;
    // A band cut short by the end of the stream is drawn as far as it has whole rows.
    const int drawn = static_cast<int>(data.size() / bytesPerRow);
    const int wide = (*m == 1 || *m == 3 || *m == '1' || *m == '3') ? 2 : 1;
    const int tall = (*m == 2 || *m == 3 || *m == '2' || *m == '3') ? 2 : 1;
    const int x0 = alignOffset(bytesPerRow * 8 * wide);
    for (int r = 0; r < drawn; ++r)
      for (int b = 0; b < bytesPerRow; ++b) {
        const auto byte = static_cast<std::uint8_t>(data[static_cast<std::size_t>(r) * bytesPerRow + b]);
        if (byte == 0) continue;
        for (int k = 0; k < 8; ++k)
          if (byte & (0x80 >> k)) block(x0 + (b * 8 + k) * wide, row_ + r * tall, wide, tall);
      }
    // No line spacing is added, so a picture sent as several bands joins without gaps.
    row_ += drawn * tall;
  }

  void text(std::string_view chars, int x, int top) {
    for (char c : chars) {
      drawGlyph(previewGlyph(static_cast<unsigned char>(c)), x, top, 1, 1, false);
      x += kGlyphWidth;
    }
  }

  void barcode() {
    printLine();
    const auto m = next();
    if (!m) return;
    if (*m < 65) {
      // These older forms end their data with a zero byte. They are read past but not drawn.
      while (auto d = next())
        if (*d == 0) break;
      return;
    }
    const std::string_view data = take(next().value_or(0));
    // The data has been taken by now, so other barcode types are skipped whole and do not appear
    // as text.
    if (*m != 73) return;
    std::u32string value;
    // Through unsigned char, so bytes from 128 up stay positive and code128Values rejects them.
    for (char c : data) value += static_cast<char32_t>(static_cast<unsigned char>(c));
    const auto values = code128Values(value);
    if (!values) return;
    const std::vector<bool> modules = code128Modules(*values);
    const int width = static_cast<int>(modules.size()) * moduleWidth_;
    const int x0 = alignOffset(width);
    // The readable text is the data without its code set switches.
    std::string readable;
    for (std::size_t i = 0; i < data.size(); ++i) {
      // "{BVORN-12345" is shown as "VORN-12345".
      if (data[i] == '{' && i + 1 < data.size() && (data[i + 1] == 'A' || data[i + 1] == 'B' || data[i + 1] == 'C')) {
        ++i;
        continue;
      }
      readable += data[i];
    }
    const int textX = x0 + (width - static_cast<int>(readable.size()) * kGlyphWidth) / 2;
    // Bit 1 puts the text above the bars and bit 2 below them, so 3 gives both.
    if (textPosition_ & 1) {
      text(readable, textX, row_);
      row_ += kGlyphHeight;
    }
    for (std::size_t i = 0; i < modules.size(); ++i)
      if (modules[i]) block(x0 + static_cast<int>(i) * moduleWidth_, row_, moduleWidth_, barHeight_);
    row_ += barHeight_;
    if (textPosition_ & 2) {
      text(readable, textX, row_);
      row_ += kGlyphHeight;
    }
  }

  void function() {
    const auto f = next(), pL = next(), pH = next();
    if (!pH) return;
    const std::string_view payload = take(*pL + 256 * *pH);
    // The whole payload has been taken before this test, so functions that are not drawn here
    // leave nothing behind. qrCommand's 49 is the '1' checked here.
    if (*f != 'k' || payload.size() < 2 || payload[0] != '1') return;
    const auto arg = [&](std::size_t i) -> std::optional<int> {
      if (i >= payload.size()) return std::nullopt;
      return static_cast<unsigned char>(payload[i]);
    };
    switch (payload[1]) {
      case 'C': qrModule_ = arg(2) ? std::clamp(*arg(2), 1, 16) : 3; break;
      case 'E': {
        const int n = arg(2).value_or(0);
        // qrCommand sends 49, which is '1' and selects M.
        qrLevel_ = n == '1' ? QrLevel::M : n == '2' ? QrLevel::Q : n == '3' ? QrLevel::H : QrLevel::L;
        break;
      }
      // The data starts after the three bytes '1', 'P' and '0', and stays stored for every later
      // 'Q'.
      case 'P': qrData_ = std::string(payload.size() > 3 ? payload.substr(3) : std::string_view{}); break;
      case 'Q': {
        printLine();
        // Data no symbol can hold draws nothing, as a printer prints nothing for it.
        const auto symbol = makeQr(qrData_, qrLevel_);
        if (!symbol) break;
        const int x0 = alignOffset(symbol->side * qrModule_);
        for (int y = 0; y < symbol->side; ++y)
          for (int x = 0; x < symbol->side; ++x)
            if (symbol->at(x, y)) block(x0 + x * qrModule_, row_ + y * qrModule_, qrModule_, qrModule_);
        row_ += symbol->side * qrModule_;
        break;
      }
      default: break;
    }
  }

  std::string_view in_;
  std::size_t at_ = 0;
  PreviewPicture picture_;
  int capacityRows_ = 0;
  int drawnRows_ = 0;

  // The top row of whatever is drawn next.
  int row_ = 0;
  Alignment alignment_ = Alignment::left;
  bool bold_ = false;
  int underline_ = 0;
  int widthTimes_ = 1, heightTimes_ = 1;
  CodePage codePage_ = CodePage::cp858;
  int spacing_ = 30;
  std::vector<PendingGlyph> pending_;
  int pendingWidth_ = 0;

  int qrModule_ = 3;
  QrLevel qrLevel_ = QrLevel::L;
  std::string qrData_;
  int moduleWidth_ = 3;
  int barHeight_ = 162;
  int textPosition_ = 0;

  std::array<std::array<std::optional<Glyph>, 256>, 3> glyphs_;
};

// ---- PNG

void bigEndian(std::string& out, std::uint32_t v) {
  // 384 is written as 0, 0, 1, 128.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void chunk(std::string& out, const char* type, std::string_view data) {
  bigEndian(out, static_cast<std::uint32_t>(data.size()));
  // PNG's length field counts the data alone, but its checksum covers the type and the data, so
  // the sum starts after the length.
  const std::size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  bigEndian(out, static_cast<std::uint32_t>(crc));
}

// The image data compressed as it is made, one filtered row at a time, so a long receipt
// never holds its whole uncompressed picture.
class Deflater {
 public:
  Deflater() {
    if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  }
  ~Deflater() { deflateEnd(&stream_); }
  // A copy would share one zlib state and end it twice.
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void add(const std::vector<std::uint8_t>& row) { pump(row.data(), row.size(), Z_NO_FLUSH); }
  std::string finish() {
    pump(nullptr, 0, Z_FINISH);
    return std::move(out_);
  }

 private:
  void pump(const std::uint8_t* data, std::size_t size, int flush) {
    // zlib's input pointer is not const by default, though deflate only reads from it.
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(size);
    std::array<Bytef, 16384> buffer;
    int status = Z_OK;
    do {
      stream_.next_out = buffer.data();
      stream_.avail_out = buffer.size();
      status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) throw std::runtime_error("deflate");
      // A full buffer can mean that more output is waiting, so the loop goes on until there is
      // room to spare, and when finishing until zlib reports the end. A status that merely says no
      // progress was possible is not an error here.
      out_.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
  }

  z_stream stream_{};
  std::string out_;
};

// The row buffer is reused, so fill must write all rowBytes pixel bytes every time, and rowBytes
// must match width and depth.
template <class FillRow>
std::string png(int width, int height, int depth, std::size_t rowBytes, FillRow fill) {
  std::string out("\x89PNG\r\n\x1A\n", 8);
  std::string header;
  bigEndian(header, static_cast<std::uint32_t>(width));
  bigEndian(header, static_cast<std::uint32_t>(height));
  header += static_cast<char>(depth);
  // The length is given because the four zeros would otherwise end the string at once.
  header += std::string("\0\0\0\0", 4);  // greyscale; deflate; no filter choice; no interlace
  chunk(out, "IHDR", header);
  Deflater deflater;
  std::vector<std::uint8_t> row(rowBytes + 1, 0);  // the filter byte, 0, then the pixels
  for (int y = 0; y < height; ++y) {
    fill(y, row.data() + 1);
    deflater.add(row);
  }
  chunk(out, "IDAT", deflater.finish());
  chunk(out, "IEND", {});
  return out;
}

}  // namespace

PreviewPicture interpretEscpos(std::string_view bytes, int paperDots) { return Interpreter(bytes, paperDots).run(); }

std::string previewPng(const PreviewPicture& picture, int scale) {
  scale = std::max(1, scale);
  const int width = picture.width * scale;
  // An empty picture is one white row of dots.
  const int height = std::max(1, picture.rows) * scale;
  const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
  std::vector<std::uint8_t> line(rowBytes);
  int lineOf = -1;
  return png(width, height, 1, rowBytes, [&](int y, std::uint8_t* out) {
    const int dotRow = y / scale;
    // Each dot row is expanded once and copied for its other pixel rows: at scale 3, rows 0 to 2
    // all show dot row 0. The initial -1 matches no row and forces the first build.
    if (dotRow != lineOf) {
      // White is a 1 bit, black a 0 bit.
      std::fill(line.begin(), line.end(), 0xFF);
      for (int x = 0; x < picture.width; ++x)
        if (picture.black(x, dotRow))
          for (int k = 0; k < scale; ++k) {
            // At scale 3, dot 2 covers pixels 6, 7 and 8 and so crosses into the next byte.
            const int px = x * scale + k;
            line[px / 8] &= static_cast<std::uint8_t>(~(0x80 >> (px % 8)));
          }
      lineOf = dotRow;
    }
    std::copy(line.begin(), line.end(), out);
  });
}

std::string previewSmoothPng(const PreviewPicture& picture, int scale) {
  scale = std::clamp(scale, 2, 4);
  const int width = picture.width * scale;
  const int height = std::max(1, picture.rows) * scale;
  // Each pixel's place between dot centres, along a row; the same for every row.
  std::vector<int> left(width);
  std::vector<double> across(width);
  for (int x = 0; x < width; ++x) {
    // Measures from pixel centre to dot centre. At scale 2, pixel 0 lies at -0.25, between dots -1
    // and 0 with weight 0.75 on dot 0.
    const double f = (x + 0.5) / scale - 0.5;
    left[x] = static_cast<int>(std::floor(f));
    across[x] = f - left[x];
  }
  return png(width, height, 8, static_cast<std::size_t>(width), [&](int y, std::uint8_t* out) {
    const double f = (y + 0.5) / scale - 0.5;
    const int top = static_cast<int>(std::floor(f));
    const double down = f - top;
    for (int x = 0; x < width; ++x) {
      const double a = across[x];
      // Along the edges this asks black() about dots one step outside the picture.
      auto ink = [&](int dx, int dy) { return picture.black(left[x] + dx, top + dy) ? 1.0 : 0.0; };
      // The four weights add up to 1, so p is the share of ink at this pixel, from 0 to 1.
      const double p = (1 - a) * (1 - down) * ink(0, 0) + a * (1 - down) * ink(1, 0) + (1 - a) * down * ink(0, 1) +
                       a * down * ink(1, 1);
      // Steepens the blend so that edges stay crisp: up to 0.3 is white, from 0.7 black, and 0.4
      // gives 191.
      out[x] = static_cast<std::uint8_t>(std::lround(255.0 * (1.0 - std::clamp((p - 0.3) / 0.4, 0.0, 1.0))));
    }
  });
}

}  // namespace vorn::host::printing::receipts
