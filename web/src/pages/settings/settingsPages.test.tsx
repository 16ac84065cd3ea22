// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  allByRole,
  button,
  click,
  fakeShop,
  field,
  fieldMessage,
  focus,
  getByRole,
  isChecked,
  link,
  press,
  queryByRole,
  refuse,
  renderRoutes,
  settle,
  type,
  until,
} from "../../../testing/pageKit";
import { pageStorage } from "../../services/pageStorage";
import type { StaffSession } from "../../shell/access";
import { ROUTE_MODULES } from "../../shell/routeModules";
import type { RouteModule } from "../../shell/routes/routeTable";
import { accountCard, shortEmail } from "./settingsRows";

const SETTINGS = {
  taxIdLabel: "",
  currencyFormat: "symbol",
  numberFormat: "comma3",
  dateFormat: "DD-MM-YYYY",
  invoiceApproach: "step",
  hideShipTo: false,
  defaultOverdue: "none",
  defaultExpiry: "none",
  inventoryEnabled: true,
  lowStockAlerts: true,
  autoInventory: "yes",
  inventoryValuation: "average",
  batchExpiryDays: 30,
  batchExpiredSale: "warn",
  batchOnBill: false,
  partnerFollowsLots: false,
  shopType: "general",
  buildsEnabled: false,
  warrantyExpiryDays: 7,
};
const ORGANIZATION = { id: "org", name: "Lanka Traders", allowNegativeStock: false };

const shopWith = (more: Record<string, unknown> = {}, settings: Record<string, unknown> = {}) =>
  fakeShop({
    appSettings: { ...SETTINGS, ...settings },
    appOrganization: ORGANIZATION,
    partnerCount: 0,
    buildWarranty: { value: 3, unit: "months" },
    ...more,
  });

const rowNames = () => allByRole("button", undefined, getByRole("region", "Settings")).filter((b) => b.hasAttribute("data-settings-row")).map((b) => b.getAttribute("aria-label"));
const headings = () => allByRole("heading", undefined, getByRole("region", "Settings")).map((h) => h.textContent);

describe("settings home", { timeout: 20_000 }, () => {
  it("finds rows by title or hint without headings, opens the first on Enter, and says when nothing matches", async () => {
    const { path } = await renderRoutes({ at: "/settings", shop: shopWith() });
    await until(() => expect(rowNames()).toContain("Primary Settings"));
    expect(headings()).toEqual(["GENERAL", "BUSINESS", "DOCUMENTS & MORE", "DEVICES & DATA", "APP"]);
    // Rows whose pages are not built yet stay hidden, the customer display too.
    for (const absent of ["Customer Display", "Reminders"]) {
      expect(rowNames()).not.toContain(absent);
    }
    expect(rowNames()).toEqual(
      expect.arrayContaining(["PIN Lock", "Invoice Template Settings", "Printer Settings", "Manage Images", "Theme", "About"]),
    );

    const search = field("Search settings");
    type(search, "  TAX ");
    expect(rowNames()).toEqual(["Primary Settings", "Discount & Tax Settings"]);
    expect(headings()).toEqual([]);
    type(search, "images");
    expect(rowNames()).toEqual(["Manage Images"]);
    type(search, "zzz");
    expect(rowNames()).toEqual([]);
    expect(document.body.textContent).toContain("No settings match your search.");
    type(search, "tax");
    focus(search);
    press("Enter");
    await until(() => expect(path()).toBe("/settings/primary"));
  });

  it("shows a cashier only the rows a cashier may open, and no theme row", async () => {
    const cashier: StaffSession = {
      mode: true,
      ownPc: false,
      active: { id: "c1", role: "cashier", permissions: ["sales.create"] },
      linkedPartnerId: null,
    };
    await renderRoutes({ at: "/settings", shop: shopWith(), session: cashier });
    await until(() => expect(rowNames().length).toBeGreaterThan(0));
    // The sync and data check pages open for everyone; their buttons are the worker's to refuse.
    expect(rowNames()).toEqual(["PIN Lock", "Data Check", "Printer Settings", "Online Sync", "Language (English)", "About"]);
    expect(document.body.textContent).toContain("Cashier · Lanka Traders");
  });

  it("shows a row once another area adds its route, and the customer display only on a touch terminal", async () => {
    const later: RouteModule = {
      source: "pages/later/routes",
      routes: [
        { path: "/settings/reminders", page: async () => ({ default: () => <p>Reminders</p> }) },
      ],
      titles: {},
      needs: {},
      prefixNeeds: {},
    };
    const { path } = await renderRoutes({ at: "/settings", shop: shopWith(), modules: [...ROUTE_MODULES, later] });
    await until(() => expect(rowNames()).toContain("Reminders"));
    expect(rowNames()).not.toContain("Customer Display");
    void pageStorage.setItem("vorn-pos.terminal-type", "touch").catch(() => undefined);
    await click(link("Dashboard"));
    await until(() => expect(queryByRole("region", "Settings")).toBeNull());
    expect(path()).toBe("/");
    await click(link("Settings"));
    await until(() => expect(rowNames()).toContain("Customer Display"));
    void pageStorage.removeItem("vorn-pos.terminal-type").catch(() => undefined);
  });

  it("moves between rows with the arrow keys and opens the theme dialog from its row", async () => {
    await renderRoutes({ at: "/settings", shop: shopWith() });
    await until(() => expect(rowNames()).toContain("Theme"));
    const first = button("Primary Settings");
    focus(first);
    press("ArrowDown");
    expect(document.activeElement?.getAttribute("aria-label")).toBe(rowNames()[1]);
    press("ArrowDown");
    press("ArrowUp");
    press("ArrowUp");
    expect(document.activeElement).toBe(first);
    await click(button("Theme"));
    const dialog = getByRole("dialog", "Theme");
    await click(getByRole("radio", "Dark", dialog));
    await settle();
    expect(document.documentElement.classList.contains("dark")).toBe(true);
    await click(getByRole("radio", "Light", dialog));
    await settle();
    expect(document.documentElement.classList.contains("dark")).toBe(false);
  });
});

describe("the account card's texts", () => {
  it.each([
    ["a short address stays", "nimal@shop.lk", "nimal@shop.lk"],
    ["45 characters with a 12-character domain part", "nimal.perera.accounts.departments@abcdefgh.lk", "nimal.perera.accounts.dep...@abcdefgh.lk"],
    ["no at-sign keeps the last 20", "x".repeat(30) + "abcdefghijklmnopqrst", "x".repeat(17) + "...abcdefghijklmnopqrst"],
    ["a long domain is cut to 36", "ab@" + "d".repeat(40), "a..." + "d".repeat(36)],
  ])("%s", (_, email, shown) => {
    expect(shortEmail(email)).toBe(shown);
    expect(shortEmail(email).length).toBeLessThanOrEqual(40);
  });

  it("takes initials from the first and last word, else the e-mail", () => {
    expect(accountCard({ name: "nimal de silva", email: null }).initials).toBe("NS");
    expect(accountCard({ name: null, email: "kamal@shop.lk" })).toEqual({ initials: "K", name: "kamal", email: "kamal@shop.lk" });
    expect(accountCard({ name: null, email: null })).toEqual({ initials: "", name: "Not signed in", email: "Sign in to your account" });
  });
});

describe("settings form", { timeout: 20_000 }, () => {
  it("sends nothing for an unchanged form and a patch of the changed key alone", async () => {
    const { commands } = await renderRoutes({ at: "/settings/primary", shop: shopWith({ settingsSave: SETTINGS }) });
    await until(() => expect(field("Date Format").value).toBe("DD-MM-YYYY"));
    await click(button("Save"));
    await settle();
    expect(commands()).toEqual([]);
    type(field("Date Format"), "MM-DD-YYYY");
    type(field("Currency Format"), "text");
    type(field("Currency Format"), "symbol");
    await click(button("Save"));
    await until(() => expect(commands()).toEqual([{ name: "settingsSave", args: { patch: { dateFormat: "MM-DD-YYYY" } } }]));
  });

  it("shows a refused key under its box and keeps what was typed", async () => {
    const shop = shopWith({
      settingsSave: (a: { patch: Record<string, string> }) =>
        a.patch.taxIdLabel.length > 30 ? refuse("settings.invalid", "Invalid value for taxIdLabel") : { ...SETTINGS, ...a.patch },
    });
    const { commands } = await renderRoutes({ at: "/settings/primary", shop });
    await until(() => field("Name of Tax Id (e.g. DUNS/EIN/TIN)"));
    const box = field("Name of Tax Id (e.g. DUNS/EIN/TIN)");
    type(box, "T".repeat(31));
    await click(button("Save"));
    await until(() => expect(fieldMessage(box)).toBe("That value is not allowed for this setting."));
    expect(box.value).toBe("T".repeat(31));
    expect(queryByRole("alert", "That value is not allowed for this setting.")).not.toBeNull();
    type(box, "VAT");
    expect(fieldMessage(box)).toBeNull();
    await click(button("Save"));
    await until(() => expect(commands().map((c) => c.args)).toEqual([{ patch: { taxIdLabel: "T".repeat(31) } }, { patch: { taxIdLabel: "VAT" } }]));
  });
});

describe("feature pages", { timeout: 20_000 }, () => {
  it("saves only the negative-stock switch through organizationSave", async () => {
    const { commands } = await renderRoutes({
      at: "/settings/feature/inventory",
      shop: shopWith({ organizationSave: { ...ORGANIZATION, allowNegativeStock: true } }),
    });
    await until(() => field("Allow Negative Stock"));
    await click(field("Allow Negative Stock"));
    await click(button("Save"));
    await until(() => expect(commands()).toEqual([{ name: "organizationSave", args: { allowNegativeStock: true } }]));
  });

  it("changes valuation through its command, and with stock off sends the main switch alone", async () => {
    const { commands } = await renderRoutes({
      at: "/settings/feature/inventory",
      shop: shopWith({ inventorySetValuation: null, settingsSave: SETTINGS }),
    });
    await until(() => field("Allow Negative Stock"));
    await click(getByRole("radio", "First In First Out (FIFO)"));
    await click(button("Save"));
    await until(() => expect(commands()).toEqual([{ name: "inventorySetValuation", args: { method: "fifo" } }]));

    type(field("Expiring Soon Window"), "400");
    await click(getByRole("radio", "Sell last and warn"));
    await click(field("Allow Negative Stock"));
    await click(field("Enable Inventory Management Feature"));
    expect(queryByRole("switch", "Low Inventory Level Alerts")).toBeNull();
    await click(button("Save"));
    await until(() => expect(commands().slice(1)).toEqual([{ name: "settingsSave", args: { patch: { inventoryEnabled: false } } }]));
  });

  it("refuses a day window out of range under its box before sending", async () => {
    const { commands } = await renderRoutes({ at: "/settings/feature/inventory", shop: shopWith() });
    await until(() => field("Expiring Soon Window"));
    type(field("Expiring Soon Window"), "400");
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Expiring Soon Window"))).toBe("Enter a whole number of days from 1 to 365."));
    expect(commands()).toEqual([]);
  });

  it("keeps PC Build shown on for a computer shop while storing it off, refuses 11 years, and sends both parts when both changed", async () => {
    const { commands } = await renderRoutes({
      at: "/settings/feature/builds",
      shop: shopWith({ settingsSave: SETTINGS, buildWarrantySave: { value: 2, unit: "years" } }, { shopType: "computer", buildsEnabled: true }),
    });
    await until(() => field("Show PC Build in the menu"));
    const toggle = field("Show PC Build in the menu");
    expect(isChecked(toggle)).toBe(true);
    expect(document.body.textContent).toContain("Your shop type is Computer, so PC Build is shown.");
    await click(toggle);
    expect(isChecked(toggle)).toBe(true);

    type(field("Default build warranty"), "11");
    type(field("Warranty unit"), "years");
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Default build warranty"))).toBe("Enter a warranty that is a whole number within the limit of its unit."));
    expect(commands()).toEqual([]);

    type(field("Default build warranty"), "2");
    await click(button("Save"));
    await until(() =>
      expect(commands()).toEqual([
        { name: "settingsSave", args: { patch: { buildsEnabled: false } } },
        { name: "buildWarrantySave", args: { value: 2, unit: "years" } },
      ]),
    );
  });

  it("shows the not-found page for an id outside the eleven", async () => {
    await renderRoutes({ at: "/settings/feature/bogus", shop: shopWith() });
    await until(() => expect(document.body.textContent).toContain("This page does not exist."));
  });
});
