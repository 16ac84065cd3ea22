// A receipt block list (the printer-neutral layout the bills, payslips and service papers are
// described in) rendered as ESC/POS text commands. Blocks arrive as the JSON the worker's
// builders make; a field that is missing or of another type reads as its default. Text the
// code page cannot hold prints as a picture of the line the page drew for it. Pure functions;
// any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "printing/receipts/escpos.hpp"
#include "printing/receipts/raster.hpp"

namespace vorn::host::printing::receipts {

// A text block the code page cannot hold, as the page needs it to draw the line.
struct LineToDraw {
  std::string key;
  std::string text;
  bool bold = false;
  int size = 1;
  std::string align;  // left, center or right
};

// Bold as 0 or 1, size, alignment and text, joined by vertical bars.
std::string lineKey(const nlohmann::json& block);
std::vector<LineToDraw> linesToDraw(const nlohmann::json& blocks, CodePage page);

struct RenderOptions {
  Paper paper{80, 576, 48};
  CodePage codePage = CodePage::cp858;
  Speed speed = Speed::normal;
  BitOptions picture;                        // for drawn lines; threshold 160 unless asked
  std::map<std::string, GreyPicture> drawn;  // by line key
};

// The blocks' bytes, without the job wrapper.
Bytes renderBlocks(const nlohmann::json& blocks, const RenderOptions& options);

}  // namespace vorn::host::printing::receipts
