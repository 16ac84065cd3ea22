// The restore kinds: what the compare screen lists, which table and rows each stands for,
// how a row is shown and ordered, and the child rows a record owns. Text pieces are SQL
// with the placeholders {t} (the row's alias), {s} (its schema) and {w} (the walk-in
// client's id in that schema).
#pragma once

#include <span>
#include <string_view>

namespace vorn::areas::system {

enum class ChildMode { kPlain, kLedger, kPruned };

struct RestoreChild {
  std::string_view table;
  std::string_view column;  // points at the owner, or at a row of `via`
  std::string_view via;     // an intermediate child table of the same kind, or empty
  ChildMode mode;
};

struct RestoreKind {
  std::string_view kind;
  std::string_view label;
  std::string_view table;
  std::string_view filter;  // empty: every row
  std::string_view shown;
  std::string_view sub;
  std::string_view date;
  std::string_view order;
  bool descending;
  std::span<const RestoreChild> children;
};

std::span<const RestoreKind> restoreKinds();
// The kind of that name, or null.
const RestoreKind* findRestoreKind(std::string_view kind);

}  // namespace vorn::areas::system
