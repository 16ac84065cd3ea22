/*
 * Builds INSERT texts for runs of 1, 2, 4 and so on rows, and halves the largest run until it fits
 * the rows left.
 */
#include "data/multi_row_insert.hpp"

namespace vorn::data {

MultiRowInsert::MultiRowInsert(std::string_view head, std::size_t columns, std::size_t largestRun)
    : columns_(columns) {
  while (largest_ * 2 <= largestRun) largest_ *= 2;
  texts_.resize(largest_ + 1);
  for (std::size_t n = 1; n <= largest_; n *= 2) {
    std::string sql(head);
    for (std::size_t r = 0; r < n; ++r) {
      sql += r == 0 ? "(" : ", (";
      for (std::size_t c = 1; c <= columns; ++c) {
        // Numbers continue across rows: with 2 columns, row r = 1 binds ?3 and ?4.
        sql += "?" + std::to_string(r * columns + c);
        sql += c == columns ? ")" : ", ";
      }
    }
    texts_[n] = std::move(sql);
  }
}

std::size_t MultiRowInsert::runFor(std::size_t left) const {
  std::size_t run = largest_;
  while (run > left) run /= 2;
  return run;
}

}  // namespace vorn::data
