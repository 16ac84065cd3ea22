/*
 * Builds the table that ties the operation names of the products area to the functions that run
 * them. Commands come first and queries after them, and a caller reaches an operation by its name
 * string, as the tests do with "productSave". Renaming an entry therefore breaks its callers
 * without a compile error.
 */
#include "areas/products/product_operations.hpp"

namespace vorn::products {

using data::OperationKind;

data::Area productsArea() {
  const auto query = OperationKind::kQuery;
  const auto command = OperationKind::kCommand;
  // The braces fill the fields by position, so a new row must keep the order: name, kind, list of
  // data names, flag, a string that is "products" on commands and empty on queries, description,
  // function. The list differs by operation: productSave names taxes and partners besides products
  // and stock, while productNewBarcode is a command with an empty list.
  return {
      "products",
      {
          {"productSave", command, {"products", "stock", "taxes", "partners"}, false, "products",
           "Create or change a product, with its opening stock and taxes", productSave},
          {"productArchive", command, {"products", "stock"}, false, "products",
           "Archive a product and its sizes and colours", productArchive},
          {"variantMake", command, {"products"}, false, "products",
           "Make the sizes and colours of a product", variantMake},
          {"variantSetRates", command, {"products"}, false, "products",
           "Set the rates of picked sizes and colours", variantSetRates},
          {"variantCopyShared", command, {"products"}, false, "products",
           "Copy the shared fields of a product to its sizes and colours", variantCopyShared},
          {"productAddCategory", command, {"products"}, false, "products",
           "Add a product category", productAddCategory},
          {"productNewBarcode", command, {}, false, "products",
           "Make a free EAN-13 barcode", productNewBarcode},

          {"productList", query, {"products", "stock", "partners"}, false, "",
           "The product list, paged", productList},
          {"productListHeader", query, {"products", "stock", "partners"}, false, "",
           "Stock summary and flags of the product list", productListHeader},
          {"productForm", query, {"products", "stock", "taxes", "organization"}, false, "",
           "A product with what its form needs", productForm},
          {"productStock", query, {"products", "stock", "organization"}, false, "",
           "The stock position of a product", productStock},
          {"variantList", query, {"products", "stock"}, false, "",
           "The sizes and colours of a product", variantList},
          {"productScan", query, {"products", "serials"}, false, "",
           "Find the product of a scanned code", productScan},
          {"productByBarcode", query, {"products"}, false, "",
           "The active product with a barcode", productByBarcode},
          {"productOptions", query, {"products"}, false, "",
           "The product picker, paged by name", productOptions},
      },
      nullptr,
      nullptr,
  };
}

}  // namespace vorn::products
