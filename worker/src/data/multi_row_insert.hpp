// One INSERT for many rows: a document's lines or a posting's movements are written a run of
// rows per statement, since a statement per row costs more than the rows. Runs are cut into
// powers of two up to a bound, so only a handful of texts reach the statement cache.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::data {

class MultiRowInsert {
 public:
  // `head` is the statement up to its values ("INSERT INTO t (a, b) VALUES "); each row binds
  // `columns` parameters, numbered on from the rows before it.
  MultiRowInsert(std::string_view head, std::size_t columns, std::size_t largestRun = 64);

  // The longest run to write next when `left` rows (at least 1) are still to be written.
  std::size_t runFor(std::size_t left) const;
  // The statement for a run that runFor gave.
  const std::string& sql(std::size_t rows) const { return texts_.at(rows); }
  std::size_t columns() const { return columns_; }

 private:
  std::size_t columns_;
  std::size_t largest_ = 1;
  std::vector<std::string> texts_;  // by run length; filled at the powers of two
};

}  // namespace vorn::data
