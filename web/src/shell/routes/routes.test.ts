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
    expect(table.routes.map((r) => r.path)).toEqual(["/", "/invoices", "/invoices/:id", "/settings/images"]);
  });

  it("titles report leaves under Reports", () => {
    expect(titleOfPath("/reports/ledger", [])).toBe("Reports / Ledger");
    expect(titleOfPath("/x/1", [{ pattern: "/x/:id", value: "X" }])).toBe("X");
    expect(titleOfPath("/nowhere", [])).toBeNull();
  });
});

describe("menu", () => {
  const all = () => true;
  it("hides repairs unless the shop turns them on and the user may sell", () => {
    const ids = (f: { repairs: boolean; cctv: boolean; salesCreate: boolean }) =>
      visibleMenu(f, all).flatMap((s) => s.entries.map((e) => e.id));
    expect(ids({ repairs: false, cctv: true, salesCreate: true })).not.toContain("g-repairs");
    expect(ids({ repairs: true, cctv: true, salesCreate: false })).not.toContain("g-repairs");
    expect(ids({ repairs: true, cctv: true, salesCreate: true })).toContain("g-repairs");
  });

  it("shows only entries whose page exists, dropping empty sections", () => {
    const shown = visibleMenu({ repairs: true, cctv: true, salesCreate: true }, (p) => p === "/" || p === "/invoices");
    expect(shown.map((s) => s.entries.map((e) => e.id))).toEqual([["home"], ["g-invoices"]]);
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
