// The product key index: per product its collation sort key, its folded name, its folded
// code and barcode and one folded search text, kept in TEMP tables of the shop's
// connection (never in the shop's file, never synced). TEMP triggers on `product` mark
// the products whose name, codes, texts, shop or archive mark changed; syncProductKeys()
// brings the index up to date before a read, so sorting by name and finding names and
// codes never run ICU over the whole catalogue.
//
// Runs on the data worker thread, on the connection it is given; the TEMP schema is made
// on first use and lives as long as the connection.
#pragma once

#include <string>

#include "data/database.hpp"

namespace vorn::areas::products {

// Makes the TEMP tables and triggers when missing and re-keys every marked product.
// Reads of temp.product_keys after it see every product of the file.
void syncProductKeys(data::Database& db);

// The texts a product is found by, folded with the worker's name rule, one per line.
std::string searchText(const std::string& name, const std::string& brand,
                       const std::string& model, const std::string& barcode,
                       const std::string& code);

}  // namespace vorn::areas::products
