/*
 * Walks a JSON block list in order and writes it as text commands through one Printer, which
 * remembers the alignment, bold and size in force. Text blocks the code page cannot hold take two
 * passes: linesToDraw lists them under a key, the caller puts the pictures into
 * RenderOptions::drawn under the same keys, and renderBlocks finds them through lineKey. Both
 * passes therefore need the same blocks and code page. A block of unknown kind, or one that is not
 * an object, adds nothing.
 */
#include "printing/receipts/receipt_blocks.hpp"

#include <algorithm>

#include "printing/receipts/text_layout.hpp"

namespace vorn::host::printing::receipts {
namespace {

using cmd::Align;

std::string textField(const nlohmann::json& block, const char* name) {
  auto it = block.find(name);
  return it != block.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag(const nlohmann::json& block, const char* name) {
  auto it = block.find(name);
  return it != block.end() && it->is_boolean() && it->get<bool>();
}

// Tells an empty string from a missing field, which textField reads alike; item numbers, sub lines
// and rule characters depend on the difference.
bool present(const nlohmann::json& block, const char* name) {
  auto it = block.find(name);
  return it != block.end() && it->is_string();
}

// Only the number 2 doubles the size; the string "2", 1.5 or 3 all read as 1.
int sizeOf(const nlohmann::json& block) {
  auto it = block.find("size");
  return it != block.end() && it->is_number() && it->get<double>() == 2 ? 2 : 1;
}

Align alignOf(const nlohmann::json& block) {
  std::string a = textField(block, "align");
  return a == "center" ? Align::center : a == "right" ? Align::right : Align::left;
}

const char* alignName(Align a) { return a == Align::center ? "center" : a == Align::right ? "right" : "left"; }

std::string kindOf(const nlohmann::json& block) { return block.is_object() ? textField(block, "kind") : std::string(); }

// The printer's alignment, bold and size, changed only when a block needs another value.
class Printer {
 public:
  // Holds a reference, so the options must outlive the Printer. The fields start at left, not bold
  // and size 1, and the printer must really be in that state: otherwise state would leave out a
  // command that is needed.
  Printer(const RenderOptions& options) : options_(options) { out_ = cmd::selectCodePage(options.codePage); }

  void state(Align align, bool bold, int size) {
    if (align != align_) out_ += cmd::align(align_ = align);
    if (bold != bold_) out_ += cmd::bold(bold_ = bold);
    if (size != size_) out_ += cmd::size(size_ = size);
  }
  void line(std::u32string_view text) {
    out_ += encodeText(text, options_.codePage);
    out_ += cmd::LF;
  }
  void lines(const std::vector<std::u32string>& texts, std::u32string_view prefix = {}) {
    for (const std::u32string& t : texts) line(std::u32string(prefix) + t);
  }
  void raw(const Bytes& bytes) { out_ += bytes; }
  // Returns to the starting values so that bytes added after the blocks do not inherit the last
  // block's look. The buffer is moved out, so this is the last call on a Printer.
  Bytes finish() {
    state(Align::left, false, 1);
    return std::move(out_);
  }

 private:
  const RenderOptions& options_;
  Bytes out_;
  Align align_ = Align::left;
  bool bold_ = false;
  int size_ = 1;
};

// The sub line comes first, then the strings in details; entries of other types are skipped. An
// empty string still takes up a line.
std::vector<std::u32string> detailsOf(const nlohmann::json& block) {
  std::vector<std::u32string> texts;
  if (present(block, "sub")) texts.push_back(codePoints(textField(block, "sub")));
  auto details = block.find("details");
  if (details != block.end() && details->is_array())
    for (const auto& d : *details)
      if (d.is_string()) texts.push_back(codePoints(d.get<std::string>()));
  return texts;
}

}  // namespace

// The text goes last because the fields before it never contain a bar, so bars in the text cannot
// make two different looks share a key. A bold, double-size, centred "Hi" gives 1|2|center|Hi.
std::string lineKey(const nlohmann::json& block) {
  return std::string(flag(block, "bold") ? "1" : "0") + "|" + std::to_string(sizeOf(block)) + "|" +
         alignName(alignOf(block)) + "|" + textField(block, "text");
}

std::vector<LineToDraw> linesToDraw(const nlohmann::json& blocks, CodePage page) {
  std::vector<LineToDraw> out;
  if (!blocks.is_array()) return out;
  for (const auto& block : blocks) {
    // Other kinds are never listed, since renderBlocks looks for a picture only in text blocks.
    if (kindOf(block) != "text") continue;
    std::string text = textField(block, "text");
    if (canEncodeText(codePoints(text), page)) continue;
    std::string key = lineKey(block);
    // One picture serves every block of the same look and text.
    if (std::any_of(out.begin(), out.end(), [&](const LineToDraw& l) { return l.key == key; })) continue;
    out.push_back({key, text, flag(block, "bold"), sizeOf(block), alignName(alignOf(block))});
  }
  return out;
}

Bytes renderBlocks(const nlohmann::json& blocks, const RenderOptions& options) {
  Printer p(options);
  const int L = options.paper.chars;
  const std::u32string fullRule(static_cast<std::size_t>(L), U'-');
  // Input that is not an array still yields the code page command, and nothing else.
  if (!blocks.is_array()) return p.finish();
  for (const auto& block : blocks) {
    const std::string kind = kindOf(block);
    if (kind == "feed") {
      auto lines = block.find("lines");
      p.raw(cmd::feedLines(lines != block.end() && lines->is_number() ? lines->get<double>() : 0));
    } else if (kind == "barcode") {
      p.state(Align::center, false, 1);
      std::u32string value = codePoints(textField(block, "value"));
      // When no barcode command can be made from the value, the value itself is printed as wrapped
      // text.
      if (auto bars = code128Command(value)) {
        p.raw(*bars);
        p.raw(Bytes(1, cmd::LF));
      } else {
        p.lines(wrap(value, L));
      }
    } else if (kind == "rule") {
      p.state(Align::left, false, 1);
      std::u32string c = present(block, "char") ? codePoints(textField(block, "char")) : U"-";
      std::u32string line;
      for (int i = 0; i < L; ++i) line += c;
      p.line(line);
    } else if (kind == "pre") {
      p.state(Align::left, flag(block, "bold"), 1);
      // Cut rather than wrapped, which keeps the text's own spacing: wrap would fold each run of
      // spaces into one.
      p.line(codePoints(textField(block, "text")).substr(0, static_cast<std::size_t>(L)));
    } else if (kind == "pill") {
      p.state(Align::center, true, 1);
      p.line(U"[ " + codePoints(textField(block, "text")) + U" ]");
    } else if (kind == "hair") {
      p.state(Align::left, false, 1);
      p.line(fullRule);
    } else if (kind == "net") {
      p.state(Align::left, true, 1);
      const std::u32string equals(static_cast<std::size_t>(L), U'=');
      p.line(equals);
      p.line(twoEnds(codePoints(textField(block, "left")), codePoints(textField(block, "right")), L));
      p.line(equals);
    } else if (kind == "credit") {
      p.state(Align::center, false, 1);
      std::u32string text = codePoints(textField(block, "before") + " " + textField(block, "name") +
                                       textField(block, "after"));
      // The same holds here: a credit that fits keeps its spacing, and only a longer one goes
      // through wrap.
      if (static_cast<int>(text.size()) <= L) p.line(text);
      else p.lines(wrap(text, L));
    } else if (kind == "item") {
      p.state(Align::left, !flag(block, "part"), 1);
      std::string left = present(block, "no") ? textField(block, "no") + " " : std::string();
      left += textField(block, "name");
      p.lines(twoColumns(codePoints(left), codePoints(textField(block, "amount")), L, 2));
      std::vector<std::u32string> details = detailsOf(block);
      if (!details.empty()) {
        p.state(Align::left, false, 1);
        // Wrapping two columns short leaves room for the prefix: on 48 columns, 46 of text and 2
        // of indent.
        for (const std::u32string& d : details) p.lines(wrap(d, L - 2), U"  ");
      }
    } else if (kind == "signature") {
      p.state(Align::right, false, 1);
      p.lines(wrap(codePoints(textField(block, "name")), L));
      p.lines(wrap(codePoints(textField(block, "label")), L));
    } else if (kind == "columns") {
      p.state(Align::left, flag(block, "bold"), 1);
      p.lines(twoColumns(codePoints(textField(block, "left")), codePoints(textField(block, "right")), L, 2));
    } else if (kind == "text") {
      std::u32string text = codePoints(textField(block, "text"));
      auto drawn = options.drawn.find(lineKey(block));
      // A picture counts only when the code page cannot hold the text. Without a matching picture
      // the block still prints as text, through encodeText.
      if (!canEncodeText(text, options.codePage) && drawn != options.drawn.end()) {
        // LineToDraw already hands the bold, size and alignment to whoever draws the line, so the
        // printer's own go back to plain.
        p.state(Align::left, false, 1);
        p.raw(rasterJob(drawn->second, options.paper, options.speed, options.picture));
      } else {
        const int size = sizeOf(block);
        p.state(alignOf(block), flag(block, "bold"), size);
        // Double-size characters are two columns wide, so 48 columns hold 24 of them.
        p.lines(wrap(text, L / size));
      }
    }
  }
  return p.finish();
}

}  // namespace vorn::host::printing::receipts
