// The hook-point check on small trees of its own: an undeclared hook member, a declaration
// that names no member or an area below, a hook nobody fills and one a third area sets are
// each found; a tree whose hook is declared and filled by the area above passes.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { test } from "node:test";
import { checkHookPoints } from "./hook_points.mjs";

function tree(files) {
  const root = mkdtempSync(join(tmpdir(), "vorn-hooks-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(root, path)), { recursive: true });
    writeFileSync(join(root, path), typeof text === "string" ? text : JSON.stringify(text));
  }
  return root;
}

const point = { name: "releaseExcess", filledBy: "payments", description: "Takes receipts off" };
const area = (name, uses = [], hookPoints = undefined) => ({ area: name, uses, hookPoints, operations: [] });
const header = [
  "struct EditOptions {",
  "  // Set by the money side.",
  "  std::function<void(const std::string& id, data::Money excess)> releaseExcess;",
  "};",
  "void each(std::function<void(int)> fn);",
  "",
].join("\n");

const good = {
  "worker/src/areas/documents/area.json": area("documents", [], [point]),
  "worker/src/areas/documents/services.hpp": header,
  "worker/src/areas/payments/area.json": area("payments", ["documents"]),
  "worker/src/areas/payments/edit.cpp": "options.releaseExcess = [&](const std::string&, Money) {};\n",
  "worker/src/areas/inventory/area.json": area("inventory", [], [{ ...point, name: "holdings", filledBy: "stock" }]),
  "worker/src/areas/inventory/services.hpp":
    "struct Hooks {\n  std::vector<int> (*holdings)(Ctx& ctx) = nullptr;\n};\n",
  "worker/src/areas/stock/area.json": area("stock", ["inventory"]),
  "worker/src/areas/stock/attach.cpp": "fill({.holdings = everyHolding});\n",
};

test("declared hooks filled by the areas above pass", () => {
  const root = tree(good);
  try {
    assert.deepEqual(checkHookPoints(root), []);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

const cases = [
  {
    id: "a function pointer member is not declared",
    add: { "worker/src/areas/inventory/area.json": area("inventory") },
    found: [
      'worker/src/areas/inventory/services.hpp:2: holdings is a call another area fills: declare it in worker/src/areas/inventory/area.json "hookPoints" (who fills it), or let the area above call both steps',
    ],
  },
  {
    id: "a std::function member is not declared",
    add: { "worker/src/areas/documents/area.json": area("documents") },
    found: [
      'worker/src/areas/documents/services.hpp:3: releaseExcess is a call another area fills: declare it in worker/src/areas/documents/area.json "hookPoints" (who fills it), or let the area above call both steps',
    ],
  },
  {
    id: "a declared hook point is no member",
    add: { "worker/src/areas/documents/services.hpp": "struct EditOptions {};\n" },
    found: [
      "worker/src/areas/documents/area.json: hook point releaseExcess is no function member of services.hpp",
    ],
  },
  {
    id: "the filler does not use the area",
    add: { "worker/src/areas/payments/area.json": area("payments") },
    found: [
      "worker/src/areas/documents/area.json: hook point releaseExcess is filled by payments, which does not use documents: documents calls payments through its services instead",
    ],
  },
  {
    id: "nobody fills it",
    add: { "worker/src/areas/payments/edit.cpp": "applyJobAdvances(ctx, id);\n" },
    found: ["worker/src/areas/documents/area.json: hook point releaseExcess is never set by payments"],
  },
  {
    id: "a third area sets it",
    add: {
      "worker/src/areas/pos/area.json": area("pos", ["documents"]),
      "worker/src/areas/pos/checkout.cpp": "options.releaseExcess = nullptr;\n",
    },
    found: ["worker/src/areas/pos/checkout.cpp: sets documents's hook point releaseExcess, which payments fills"],
  },
  {
    id: "one of several fillers does not use the area",
    add: {
      "worker/src/areas/inventory/area.json": area("inventory", [], [{ ...point, name: "holdings", filledBy: ["stock", "lots"] }]),
      "worker/src/areas/lots/area.json": area("lots"),
    },
    found: [
      "worker/src/areas/inventory/area.json: hook point holdings is filled by lots, which does not use inventory: inventory calls lots through its services instead",
    ],
  },
  {
    id: "an area outside the list of fillers sets it",
    add: {
      "worker/src/areas/inventory/area.json": area("inventory", [], [{ ...point, name: "holdings", filledBy: ["stock", "lots"] }]),
      "worker/src/areas/lots/area.json": area("lots", ["inventory"]),
      "worker/src/areas/lots/attach.cpp": "fill({.holdings = lotHoldings});\n",
      "worker/src/areas/pos/area.json": area("pos", ["inventory"]),
      "worker/src/areas/pos/attach.cpp": "fill({.holdings = nullptr});\n",
    },
    found: ["worker/src/areas/pos/attach.cpp: sets inventory's hook point holdings, which stock, lots fills"],
  },
];

test("a hook point several areas fill passes when any of them sets it", () => {
  const root = tree({
    ...good,
    "worker/src/areas/inventory/area.json": area("inventory", [], [{ ...point, name: "holdings", filledBy: ["stock", "lots"] }]),
    "worker/src/areas/lots/area.json": area("lots", ["inventory"]),
  });
  try {
    assert.deepEqual(checkHookPoints(root), []);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

for (const c of cases) {
  test(`finds it when ${c.id}`, () => {
    const root = tree({ ...good, ...c.add });
    try {
      assert.deepEqual(checkHookPoints(root), c.found);
    } finally {
      rmSync(root, { recursive: true, force: true });
    }
  });
}
