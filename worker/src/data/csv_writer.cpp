/*
 * Turns rows of text into CSV while keeping spreadsheet programs from running a cell as a formula.
 * csvText() feeds rows to appendCsvRow(), which sends each cell through appendCsvCell(), where the
 * guard and the quoting are decided. The guard rests on isPlainNumber(): a cell with a risky first
 * character is left alone only if the whole of it reads as an amount.
 */
#include "data/csv_writer.hpp"

#include <algorithm>
#include <array>

namespace vorn::data {

namespace {

bool csvDigit(char c) { return c >= '0' && c <= '9'; }

// Takes one or more digits from the front of `rest`; answers how many.
std::size_t csvDigitRun(std::string_view rest) {
  // `rest` is a copy of the view, so the caller's text does not move; callers cut it themselves by
  // the count returned.
  std::size_t n = 0;
  while (n < rest.size() && csvDigit(rest[n])) ++n;
  return n;
}

// Digits, optionally the decimal mark and digits.
bool csvPlainDecimal(std::string_view text, char decimal) {
  // "12.50" has 2 whole digits and the cents "50" and passes; "12." fails for its empty cents and
  // ".5" for its missing whole part.
  const std::size_t whole = csvDigitRun(text);
  if (whole == 0) return false;
  if (whole == text.size()) return true;
  if (text[whole] != decimal) return false;
  const std::string_view cents = text.substr(whole + 1);
  return !cents.empty() && csvDigitRun(cents) == cents.size();
}

struct CsvNumberFormat {
  char group;
  char decimal;
  bool indian;  // the last three digits, then pairs
};

// The five number formats of the display settings.
constexpr std::array<CsvNumberFormat, 5> kCsvNumberFormats = {
    {{',', '.', false}, {',', '.', true}, {'.', ',', false}, {'.', ',', true}, {' ', ',', false}}};

bool csvGroupedAmount(std::string_view text, const CsvNumberFormat& f) {
  // Splits at the first decimal mark. Only digits may follow it, so a second mark of either kind
  // fails the text.
  std::size_t end = text.find(f.decimal);
  std::string_view whole = text.substr(0, end);
  if (end != std::string_view::npos) {
    const std::string_view cents = text.substr(end + 1);
    if (cents.empty() || csvDigitRun(cents) != cents.size()) return false;
  }
  // Groups from the right: the last holds three digits, the ones before three (or two for
  // the Indian form), the first one to that many.
  std::vector<std::string_view> groups;
  std::size_t from = 0;
  while (true) {
    const std::size_t mark = whole.find(f.group, from);
    groups.push_back(whole.substr(from, mark == std::string_view::npos ? mark : mark - from));
    if (mark == std::string_view::npos) break;
    from = mark + 1;
  }
  // Without a group mark this is not a grouped amount; csvPlainDecimal() answers for those.
  if (groups.size() < 2) return false;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const std::string_view g = groups[i];
    if (g.empty() || csvDigitRun(g) != g.size()) return false;
    const std::size_t size = i + 1 == groups.size() ? 3 : (f.indian ? 2 : 3);
    // In the Indian form "1,23,456.78" splits into 1, 23 and 456: at most two digits, exactly two,
    // exactly three. "1,2,3" fails because its last group has one digit.
    if (i == 0 ? g.size() > size : g.size() != size) return false;
  }
  return true;
}

}  // namespace

bool isPlainNumber(std::string_view text) {
  // At most one sign is taken off, and blanks may follow only "(-)". A leading "+" is not taken
  // off, so "+5" is guarded.
  if (text.starts_with("(-)")) {
    text.remove_prefix(3);
    while (text.starts_with(' ')) text.remove_prefix(1);
  } else if (text.starts_with('-')) {
    text.remove_prefix(1);
  }
  if (csvPlainDecimal(text, '.') || csvPlainDecimal(text, ',')) return true;
  for (const CsvNumberFormat& f : kCsvNumberFormats)
    if (csvGroupedAmount(text, f)) return true;
  return false;
}

bool spreadsheetFormulaLike(std::string_view text) {
  if (text.empty()) return false;
  const char first = text.front();
  const bool risky = first == '=' || first == '+' || first == '-' || first == '@' ||
                     first == '\t' || first == '\r';
  return risky && !isPlainNumber(text);
}

namespace {

void appendCsvCell(std::string& out, std::string_view text) {
  const bool guard = spreadsheetFormulaLike(text);
  const bool quoted = std::any_of(text.begin(), text.end(), [](char c) {
    return c == '"' || c == ',' || c == '\r' || c == '\n';
  });
  if (!quoted) {
    if (guard) out.push_back('\'');
    out.append(text);
    return;
  }
  out.push_back('"');
  // The apostrophe goes inside the quotes, where it becomes the first character of the cell once
  // the file is read.
  if (guard) out.push_back('\'');
  for (char c : text) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace

std::string csvCell(std::string_view text) {
  std::string out;
  appendCsvCell(out, text);
  return out;
}

std::string csvText(const std::vector<CsvRow>& rows, bool byteOrderMark) {
  // An estimate to avoid regrowth: 3 bytes for the mark, 2 for each CR LF, and per cell a comma,
  // two quotes and an apostrophe. Doubled inner quotes are not counted; the string grows for them.
  std::size_t size = 3;
  for (const CsvRow& row : rows) {
    size += 2 + row.size();
    for (const std::string& cell : row) size += cell.size() + 3;
  }
  std::string out;
  out.reserve(size);
  // Assigning replaces the whole text, so this must come before the first row.
  if (byteOrderMark) out = "\xEF\xBB\xBF";
  for (const CsvRow& row : rows) appendCsvRow(out, row);
  return out;
}

void appendCsvRow(std::string& out, std::span<const std::string> row) {
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out.push_back(',');
    appendCsvCell(out, row[i]);
  }
  out += "\r\n";
}

}  // namespace vorn::data
