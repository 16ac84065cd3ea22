import { describe, expect, it } from "vitest";
import { makeAccess, STAFF_MODE_OFF, type StaffSession } from "../access";
import { rankPalette } from "../paletteEntries";
import { AREAS_TO_COME, ROUTE_MODULES } from "../routeModules";
import { MENU, menuLeaves, visibleMenu } from "./menu";
import { needOfPath, titleOfPath } from "./routeNeeds";
import { assembleRoutes, type RouteModule } from "./routeTable";

const page = () => Promise.resolve({ default: () => null });

// The module needs of the areas that declare some.
const MODULE_NEEDS = [
  { pattern: "/settings/clear-data", value: "owner" },
  { pattern: "/inventory/labels", value: "products" },
  { pattern: "/payments/new", value: "payments.record" },
  { pattern: "/payments/:key", value: "payments.record" },
];

// The prefixes the application declares: those of the built areas and of the areas to come.
const { prefixNeeds } = assembleRoutes(ROUTE_MODULES, AREAS_TO_COME);

describe("need of a path", () => {
  it.each([
    ["settings-home-open", "/settings", undefined],
    ["settings-page", "/settings/numbers", "settings.manage"],
    ["longest-prefix", "/settings/backup/restore", "owner"],
    ["prefix-with-no-need", "/settings/about", undefined],
    ["module-need-wins", "/settings/clear-data", "owner"],
    ["products-new", "/products/new", "products"],
    ["labels", "/inventory/labels", "products"],
    ["products-list", "/products", undefined],
    ["letters-of-a-prefix", "/reportsx", undefined],
    ["report", "/reports/ledger", "reports.view"],
    ["payments-new", "/payments/new", "payments.record"],
    ["payments-list", "/payments", undefined],
    ["parameter", "/payments/abc", "payments.record"],
    ["staff-list", "/sub-users", "staff.manage"],
    ["staff-form", "/sub-users/s1", "staff.manage"],
    ["switch-user", "/switch-user", "owner"],
    ["pictures", "/settings/images", "settings.manage"],
    ["pin-lock-open", "/settings/pin", undefined],
    ["area-to-come", "/purchase-orders/new", "purchases.manage"],
  ])("%s", (_id, path, need) => {
    expect(needOfPath(path, { needs: MODULE_NEEDS, prefixNeeds })).toBe(need);
  });
});

describe("access", () => {
  const user = (role: string, permissions: string[] = []) => ({ id: "u1", role, permissions });
  const session = (s: Partial<StaffSession>): StaffSession => ({ ...STAFF_MODE_OFF, ...s });

  it.each([
    ["mode-off-allows-all", session({}), "settings.manage", true],
    ["mode-off-owner", session({}), "owner", true],
    ["own-pc-no-owner", session({ ownPc: true, active: user("owner") }), "owner", false],
    ["own-pc-no-staff-manage", session({ ownPc: true, active: user("owner") }), "staff.manage", false],
    ["own-pc-granted", session({ ownPc: true, active: user("cashier", ["sales.create"]) }), "sales.create", true],
    ["cashier-refused", session({ mode: true, active: user("cashier", ["sales.create"]) }), "settings.manage", false],
    ["cashier-granted", session({ mode: true, active: user("cashier", ["sales.create"]) }), "sales.create", true],
    ["no-active-user", session({ mode: true }), "sales.create", false],
    ["products-by-partner", session({ mode: true, active: user("cashier"), linkedPartnerId: "p1" }), "products", true],
    ["products-refused", session({ mode: true, active: user("cashier") }), "products", false],
    ["products-by-permission", session({ mode: true, active: user("cashier", ["products.manage"]) }), "products", true],
    ["no-need", session({ mode: true }), undefined, true],
  ])("%s", (_id, s, need, allowed) => {
    expect(makeAccess(s).allows(need)).toBe(allowed);
  });

  it("treats the PC as the staff member's own when the account says so", () => {
    expect(makeAccess(session({ active: user("owner") }), true).owner).toBe(false);
  });
});

describe("route table", () => {
  const mod = (source: string, paths: string[]): RouteModule => ({
    source,
    routes: paths.map((path) => ({ path, page })),
    titles: {},
    needs: {},
    prefixNeeds: {},
  });

  it("refuses a path claimed twice, naming both modules", () => {
    expect(() => assembleRoutes([mod("pages/b/routes", ["/x"]), mod("pages/a/routes", ["/y", "/x"])])).toThrow(
      "Route claimed twice: /x (pages/a/routes, pages/b/routes)",
    );
  });

  it("refuses a prefix an area declares while it is still listed to come", () => {
    const landed = { ...mod("pages/reports/routes", ["/reports"]), prefixNeeds: { "/reports": "reports.view" } };
    expect(() => assembleRoutes([landed], [{ area: "reports", prefixNeeds: { "/reports": "reports.view" } }])).toThrow(
      "Prefix claimed twice: /reports (pages/reports/routes, reports, still to come)",
    );
  });

  it("puts menu routes in menu order, then the rest, with children joined", () => {
    const table = assembleRoutes([
      mod("pages/z/routes", ["/settings/images"]),
      {
        ...mod("pages/a/routes", ["/invoices", "/"]),
        routes: [{ path: "/invoices", page, children: [{ path: ":id", page }] }, { path: "/", page }],
      },
    ]);
    const paths = table.routes.map((r) => r.path);
    // Module pages where the menu names them, in menu order; the module's other routes last.
    expect(paths.indexOf("/")).toBe(0);
    expect(paths.indexOf("/invoices")).toBeGreaterThan(paths.indexOf("/invoices/recurring"));
    expect(paths.indexOf("/invoices")).toBeLessThan(paths.indexOf("/sales-returns/new"));
    expect(paths.slice(-2)).toEqual(["/invoices/:id", "/settings/images"]);
    expect(table.routes.find((r) => r.path === "/invoices")?.placeholder).toBeUndefined();
  });

  it("gives every menu leaf without a page a placeholder with its icon and label, once", () => {
    const table = assembleRoutes([mod("pages/a/routes", ["/"])]);
    const leaves = menuLeaves(MENU);
    const routes = new Map(table.routes.map((r) => [r.path, r]));
    expect(table.routes.filter((r) => r.path === "/sale-orders")).toHaveLength(1);
    for (const leaf of leaves) {
      const r = routes.get(leaf.route);
      expect(r, leaf.route).toBeDefined();
      if (leaf.route === "/") expect(r!.placeholder).toBeUndefined();
      else expect(r!.placeholder?.label).toBeDefined();
    }
    // Two leaves share a label but not a route: each keeps its own.
    expect(routes.get("/reports/sale-orders")!.placeholder).toMatchObject({ label: "Sale Orders" });
    expect(routes.get("/switch-user")!.placeholder?.label).toBe("Switch User");
  });

  it("titles report leaves under Reports", () => {
    expect(titleOfPath("/reports/ledger", [])).toBe("Reports / Ledger");
    expect(titleOfPath("/x/1", [{ pattern: "/x/:id", value: "X" }])).toBe("X");
    const titles = [
      { pattern: "/x/:id", value: "X" },
      { pattern: "/x/queued", value: "Queued" },
    ];
    expect(titleOfPath("/x/queued", titles)).toBe("Queued");
    expect(titleOfPath("/nowhere", [])).toBeNull();
  });
});

describe("menu", () => {
  it("hides repairs and CCTV unless the shop turns them on and the user may sell; nothing else", () => {
    const ids = (f: { repairs: boolean; cctv: boolean; salesCreate: boolean }) =>
      visibleMenu(f).flatMap((s) => s.entries.map((e) => e.id));
    const cases: [string, { repairs: boolean; cctv: boolean; salesCreate: boolean }, string[], string[]][] = [
      ["both off", { repairs: false, cctv: false, salesCreate: true }, [], ["g-repairs", "g-cctv"]],
      ["repairs on", { repairs: true, cctv: false, salesCreate: true }, ["g-repairs"], ["g-cctv"]],
      ["no sales", { repairs: true, cctv: true, salesCreate: false }, [], ["g-repairs", "g-cctv"]],
      ["both on", { repairs: true, cctv: true, salesCreate: true }, ["g-repairs", "g-cctv"], []],
    ];
    for (const [id, filter, shown, hidden] of cases) {
      const got = ids(filter);
      for (const g of shown) expect(got, id).toContain(g);
      for (const g of hidden) expect(got, id).not.toContain(g);
      // Every other entry stays, whatever the user may open.
      for (const g of ["home", "g-invoices", "g-builds", "inventory", "sub-users", "settings"]) expect(got, id).toContain(g);
    }
  });

  it("names report leaves by their camel-case label", () => {
    const ids = menuLeaves(MENU).map((l) => l.id);
    expect(ids).toContain("reports-profitLoss");
    expect(ids).toContain("reports-batchExpiry");
  });
});

describe("palette ranking", () => {
  it("ranks begins-with above word-begins above contains, keeping menu order on ties", () => {
    const entries = ["Print Labels", "New Invoice", "Invoices", "Invoices", "Stock"].map((label, i) => ({
      label,
      i,
    }));
    expect(rankPalette(entries, " In").map((e) => e.i)).toEqual([2, 3, 1, 0]);
    expect(rankPalette(entries, "invoices").map((e) => e.i)).toEqual([2, 3]);
    expect(rankPalette(entries, "")).toHaveLength(5);
  });
});
