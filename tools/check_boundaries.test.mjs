// The boundary check on small trees of its own: each forbidden include, page import and
// operation call is found, with its file and line, and a tree that keeps the rules passes.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { checkBoundaries } from "./check_boundaries.mjs";

// A tree of files given as {path: text}; area.json files may be given as objects.
function tree(files) {
  const root = mkdtempSync(join(tmpdir(), "vorn-boundaries-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), typeof text === "string" ? text : JSON.stringify(text));
  }
  return root;
}

const area = (name, uses = [], operations = []) => ({
  area: name,
  uses,
  operations: operations.map((op) => ({ name: op, kind: "query", topics: [] })),
});

// A tree that keeps every rule: the core, two areas (products uses inventory through its
// services header), the composition, a test and the host's core, a feature and start-up;
// two page areas, each calling its operations from its queries.ts, products using inventory
// through its public module, a test calling an operation itself, and a call of a name that
// is no operation.
const good = {
  "worker/src/data/database.hpp": "#pragma once\n",
  "worker/src/data/worker.cpp": '#include "data/database.hpp"\n',
  "worker/src/areas/inventory/area.json": area("inventory", [], ["stockList"]),
  "worker/src/areas/inventory/services.hpp": '#include "data/database.hpp"\n',
  "worker/src/areas/inventory/stock_ledger.hpp": '#include "areas/inventory/services.hpp"\n',
  "worker/src/areas/products/area.json": area("products", ["inventory"], ["productList"]),
  "worker/src/areas/products/product_rules.hpp": '#include "services.hpp"\n#include "../products/product_list.hpp"\n',
  "worker/src/areas/products/product_save.cpp":
    '#include "areas/products/operations.generated.hpp"\n#include "areas/inventory/services.hpp"\n',
  "worker/src/areas/products/products_test.cpp": '#include "testing/test_shop.hpp"\n#include "areas/all_areas.hpp"\n',
  "worker/src/areas/all_areas_test.cpp": '#include "areas/all_areas.hpp"\n',
  "host/src/core/server.cpp": '#include "core/bridge.hpp"\n#include <boost/asio.hpp>\n',
  "host/src/core/bridge.hpp": "#pragma once\n",
  "host/src/mirror/mirror_store.cpp": '#include "core/bridge.hpp"\n#include "mirror/mirror_store.hpp"\n',
  "host/src/mirror/mirror_store.hpp": "#pragma once\n",
  "host/src/app/startup.cpp": '#include "mirror/mirror_store.hpp"\n#include "areas/all_areas.hpp"\n',
  "web/src/pages/inventory/queries.ts":
    'export const useStock = () =>\n  useDataQuery<{ rows: Row[]; more: boolean }>("stockList", {});\n',
  "web/src/pages/inventory/StockBadge.tsx": 'import { useStock } from "./queries";\n',
  "web/src/pages/inventory/public.ts": 'export { StockBadge } from "./StockBadge";\n',
  "web/src/pages/products/queries.ts": 'export const useProducts = () => useDataQuery("productList", {});\n',
  "web/src/pages/products/ProductsPage.tsx":
    'import { StockBadge } from "../inventory/public";\nimport { useProducts } from "./queries";\nstore.query("notAnOperation");\n',
  "web/src/pages/products/productPages.test.tsx": 'await client.query("stockList", {});\n',
  "web/src/pages/home/HomePage.tsx": 'import { routes } from "../../shell/routes";\n',
};

test("a tree that keeps the rules passes", () => {
  const root = tree(good);
  try {
    assert.deepEqual(checkBoundaries(root), []);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

const cases = [
  {
    id: "the core includes an area",
    add: { "worker/src/data/worker.cpp": '#include "data/database.hpp"\n#include "areas/staff/permissions.hpp"\n' },
    found: 'worker/src/data/worker.cpp:2: includes "areas/staff/permissions.hpp": the worker\'s core includes no area',
  },
  {
    id: "an area includes another's private file",
    add: { "worker/src/areas/products/product_stock.cpp": '#include "areas/inventory/stock_ledger.hpp"\n' },
    found:
      'worker/src/areas/products/product_stock.cpp:1: includes "areas/inventory/stock_ledger.hpp": a file of the inventory area that is not its services header',
  },
  {
    id: "an area uses another without declaring it",
    add: { "worker/src/areas/inventory/low_stock.cpp": '#include "areas/products/services.hpp"\n' },
    found:
      'worker/src/areas/inventory/low_stock.cpp:1: includes "areas/products/services.hpp": the inventory area does not declare that it uses products (its area.json "uses")',
  },
  {
    id: "the areas' uses form a loop",
    add: { "worker/src/areas/inventory/area.json": area("inventory", ["products"]) },
    found: "the areas' uses form a loop: inventory -> products -> inventory",
  },
  {
    id: "an area names an area that does not exist",
    add: { "worker/src/areas/inventory/area.json": area("inventory", ["stock"]) },
    found: "worker/src/areas/inventory/area.json: uses stock, which is no area",
  },
  {
    id: "a source file includes test support",
    add: { "worker/src/areas/products/product_list.cpp": '#include "testing/test_shop.hpp"\n' },
    found: 'worker/src/areas/products/product_list.cpp:1: includes "testing/test_shop.hpp": test support is for tests only',
  },
  {
    id: "an area assembles the others",
    add: { "worker/src/areas/products/product_list.cpp": '#include "areas/all_areas.hpp"\n' },
    found: 'worker/src/areas/products/product_list.cpp:1: includes "areas/all_areas.hpp": an area does not assemble the others',
  },
  {
    id: "the host's core includes a feature",
    add: { "host/src/core/server.cpp": '#include "core/bridge.hpp"\n#include "mirror/mirror_store.hpp"\n' },
    found: 'host/src/core/server.cpp:2: includes "mirror/mirror_store.hpp": the host\'s core includes nothing else of the host',
  },
  {
    id: "a host feature includes another feature",
    add: { "host/src/images/picture_store.cpp": '#include "mirror/mirror_store.hpp"\n' },
    found: 'host/src/images/picture_store.cpp:1: includes "mirror/mirror_store.hpp": a feature includes no other feature (mirror)',
  },
  {
    id: "an area includes another's private file in angle brackets",
    add: { "worker/src/areas/products/product_stock.cpp": "#include <areas/inventory/stock_ledger.hpp>\n" },
    found:
      'worker/src/areas/products/product_stock.cpp:1: includes "areas/inventory/stock_ledger.hpp": a file of the inventory area that is not its services header',
  },
  {
    id: "an area includes another's private file by a relative path",
    add: { "worker/src/areas/products/product_stock.cpp": '#include "../inventory/stock_ledger.hpp"\n' },
    found:
      'worker/src/areas/products/product_stock.cpp:1: includes "../inventory/stock_ledger.hpp": a file of the inventory area that is not its services header',
  },
  {
    id: "a host feature includes another feature by a relative path",
    add: { "host/src/images/picture_store.cpp": '#include "../mirror/mirror_store.hpp"\n' },
    found: 'host/src/images/picture_store.cpp:1: includes "../mirror/mirror_store.hpp": a feature includes no other feature (mirror)',
  },
  {
    id: "a page calls an operation by name",
    add: {
      "web/src/pages/products/ProductPage.tsx":
        'const a = 1;\nconst stock = await client.query<{ rows: Row[]; more: boolean }>(\n  "stockList",\n  { id },\n);\n',
    },
    found: 'web/src/pages/products/ProductPage.tsx:2: calls .query("stockList"): an operation is called only from its area\'s queries.ts',
  },
  {
    id: "a page uses a data hook with an operation's name",
    add: { "web/src/pages/products/ProductForm.tsx": 'const save = useCommand<null, { id: string; name: string }>("productList");\n' },
    found: 'web/src/pages/products/ProductForm.tsx:1: calls useCommand("productList"): an operation is called only from its area\'s queries.ts',
  },
  {
    id: "a service prefetches an operation by name",
    add: { "web/src/services/warmUp.ts": 'await prefetchQuery("stockList", {});\n' },
    found: 'web/src/services/warmUp.ts:1: calls prefetchQuery("stockList"): an operation is called only from its area\'s queries.ts',
  },
  {
    id: "a page imports another area's private module",
    add: { "web/src/pages/products/ProductPage.tsx": 'import type { Row } from "./queries";\nimport { StockBadge } from "../inventory/StockBadge";\n' },
    found:
      'web/src/pages/products/ProductPage.tsx:2: imports "../inventory/StockBadge": the products pages use the inventory area only through pages/inventory/public.ts',
  },
  {
    id: "a page test mocks another area's private module",
    add: { "web/src/pages/products/productPages.test.tsx": 'vi.mock("../inventory/queries");\n' },
    found:
      'web/src/pages/products/productPages.test.tsx:1: imports "../inventory/queries": the products pages use the inventory area only through pages/inventory/public.ts',
  },
  {
    id: "a page area with operations is named as no worker area",
    add: { "web/src/pages/till/queries.ts": 'export const useTill = () => useDataQuery("productList", {});\n' },
    found: "web/src/pages/till/queries.ts: the page area till calls operations but is named as no worker area",
  },
  {
    id: "a host feature includes an area",
    add: { "host/src/mirror/mirror_store.cpp": '#include "areas/staff/services.hpp"\n' },
    found:
      'host/src/mirror/mirror_store.cpp:1: includes "areas/staff/services.hpp": only the host\'s start-up (host/src/app) includes the areas',
  },
];

// An area whose calls are all host commands (the account's) has a queries.ts and no worker area.
test("a page area calling only host commands needs no worker area", () => {
  const root = tree({ ...good, "web/src/pages/account/queries.ts": 'export const signOut = () => invoke("account_sign_out");\n' });
  try {
    assert.deepEqual(checkBoundaries(root), []);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

for (const c of cases) {
  test(`finds it when ${c.id}`, () => {
    const root = tree({ ...good, ...c.add });
    try {
      assert.deepEqual(checkBoundaries(root), [c.found]);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
}
