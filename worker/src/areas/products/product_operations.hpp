// The products area: its operation table (productsArea) and one function per operation,
// each in the file named after it. Every function runs on the data worker thread with the
// operation's context; commands run inside the transaction the worker opens for them.
#pragma once

#include <nlohmann/json.hpp>

#include "data/operation_context.hpp"
#include "data/registry.hpp"

namespace vorn::products {

using Args = nlohmann::json;
using Ctx = data::OperationContext;

data::Area productsArea();

// Commands
nlohmann::json productSave(Ctx& ctx, const Args& args);
nlohmann::json productArchive(Ctx& ctx, const Args& args);
nlohmann::json variantMake(Ctx& ctx, const Args& args);
nlohmann::json variantSetRates(Ctx& ctx, const Args& args);
nlohmann::json variantCopyShared(Ctx& ctx, const Args& args);
nlohmann::json productAddCategory(Ctx& ctx, const Args& args);
nlohmann::json productNewBarcode(Ctx& ctx, const Args& args);

// Queries
nlohmann::json productList(Ctx& ctx, const Args& args);
nlohmann::json productListHeader(Ctx& ctx, const Args& args);
nlohmann::json productForm(Ctx& ctx, const Args& args);
nlohmann::json productStock(Ctx& ctx, const Args& args);
nlohmann::json variantList(Ctx& ctx, const Args& args);
nlohmann::json productScan(Ctx& ctx, const Args& args);
nlohmann::json productByBarcode(Ctx& ctx, const Args& args);
nlohmann::json productOptions(Ctx& ctx, const Args& args);

}  // namespace vorn::products
