// The catalogue of the application's tables: for each table, the subsystem that owns the
// rules of its rows, the change topic a write to it announces (none for the sync tables)
// and which of the common columns it carries. Constant data built into the program, safe
// to read from any thread; the registry reads it on the worker thread to turn written
// tables into topics. The migration bookkeeping table is deliberately absent.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vorn::data {

// The columns that many tables share, with one meaning everywhere.
enum CommonColumn : std::uint32_t {
  kId = 1u << 0,          // text record id, never changed
  kOrgId = 1u << 1,       // the shop the row belongs to
  kCreatedAt = 1u << 2,   // instant the row was inserted
  kUpdatedAt = 1u << 3,   // instant of the row's last change
  kVersion = 1u << 4,     // edit count, starts at 1
  kArchivedAt = 1u << 5,  // archived (null: active)
  kVoidedAt = 1u << 6,    // voided (null: in force)
  kReversedAt = 1u << 7,  // reversed (null: in force)
  kDeletedAt = 1u << 8,   // void document marked deleted
  kCreatedBy = 1u << 9,   // staff member who made the row
  kBy = 1u << 10,         // staff member who made the event
  kSeq = 1u << 11,        // sequence number from document numbering
  kNumber = 1u << 12,     // formatted number from document numbering
  kNote = 1u << 13,       // free text
};

struct TableEntry {
  std::string_view name;
  int ownerSubsystem;      // e.g. 5
  std::string_view owner;  // e.g. "Sales documents"
  std::string_view topic;  // empty: the table announces no topic
  std::uint32_t common;    // CommonColumn flags

  bool has(CommonColumn column) const { return (common & column) != 0; }
};

// The column name of one common column ("org_id" for kOrgId).
std::string_view commonColumnName(CommonColumn column);

// Every table of the application schema, grouped as the schema is described.
std::span<const TableEntry> schemaCatalogue();

// The catalogue entry of a table; nothing for a table that is not in the catalogue.
const TableEntry* findTable(std::string_view name);

// Whether a schema object (table, index, trigger) is one the worker keeps beside the
// migrated schema and makes again at every attach: the product key table with its indexes,
// its meta row and its text index (with the text index's own tables), and the party figures
// table with its indexes, dirty marks and meta row, the serial key tables (counts in
// stock, keys, their text index and meta row), the partners' holdings with their meta
// row, and the payments list's voucher rows with their indexes, totals, dirty marks and meta
// row, the sync outbox's counts of waiting records with their meta row, and the progress
// of the fills under way. They are never
// synced, announce no topic, and a schema comparison takes them as present or absent.
bool isAttachedObject(std::string_view name);

// The topic a write to `table` announces; nothing for the sync tables, the bookkeeping
// table and unknown names.
std::optional<std::string_view> tableTopic(std::string_view table);

}  // namespace vorn::data
