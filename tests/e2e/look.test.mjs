// The shell as a shop owner sees it, in Chromium against the real binary: every entry of
// the menu opens (its page, its placeholder or the no-access page, never "Page not
// found"), and on each page, at 1280×800 and 1024×640 in the light and the dark theme,
// every visible text field, select and text area is drawn as a box and has a label, and
// nothing leaves its list row. A screenshot of each is kept in a folder the test prints
// (VORN_LOOK_DIR names it; a fresh temporary folder otherwise).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startHost, launchBrowser, workerBeside, chooseTheme } from "./host.mjs";

// The menu's leaves as the user reads them, in menu order.
const MENU_LEAVES = [
  ["Dashboard", "/"],
  ["New Invoice", "/invoices/new"],
  ["Quick Invoice", "/invoices/quick"],
  ["Recurring", "/invoices/recurring"],
  ["Invoices", "/invoices"],
  ["Sales Return", "/sales-returns/new"],
  ["New Estimate", "/estimates/new"],
  ["Quick Estimate", "/estimates/quick"],
  ["Estimates", "/estimates"],
  ["New Sale Order", "/sale-orders/new"],
  ["Sale Orders", "/sale-orders"],
  ["New Delivery Note", "/delivery-notes/new"],
  ["Delivery Notes", "/delivery-notes"],
  ["Credit Notes", "/credit-notes"],
  ["New Payment", "/payments/new"],
  ["Payments", "/payments"],
  ["New Purchase", "/purchases/new"],
  ["Purchases", "/purchases"],
  ["Purchase Return", "/purchase-returns/new"],
  ["New Purchase Order", "/purchase-orders/new"],
  ["Purchase Orders", "/purchase-orders"],
  ["New Expense", "/expenses/new"],
  ["Expenses", "/expenses"],
  ["Products", "/products"],
  ["Stock", "/inventory"],
  ["Adjust Stock", "/inventory/adjust"],
  ["Stock Take", "/inventory/stock-take"],
  ["Print Labels", "/inventory/labels"],
  ["Low Stock", "/inventory/alerts"],
  ["Stock Value", "/inventory/valuation"],
  ["Serial Lookup", "/serials"],
  ["Warranty Claims", "/claims"],
  ["New Build", "/builds/new"],
  ["Builds", "/builds"],
  ["New Project", "/cctv/new"],
  ["Projects", "/cctv"],
  ["New Repair Job", "/repairs/new"],
  ["Repair Jobs", "/repairs"],
  ["Clients", "/clients"],
  ["Suppliers", "/suppliers"],
  ["Partners", "/partners"],
  ["Payroll", "/payroll"],
  ["Commission", "/commission"],
  ["Ledger", "/reports/ledger"],
  ["Daily Summary", "/reports/daily-summary"],
  ["Profit and Loss", "/reports/profit-loss"],
  ["Cash Flow", "/reports/cash-flow"],
  ["Sales Payments", "/reports/sales-payment"],
  ["Purchase Payments", "/reports/purchase-payment"],
  ["Sales Details", "/reports/detailed-sales"],
  ["Purchase Details", "/reports/detailed-purchase"],
  ["Top Clients", "/reports/sales-clients"],
  ["Top Products", "/reports/sales-products"],
  ["Invoice Aging", "/reports/aging"],
  ["Collections", "/reports/collections"],
  ["Sales History", "/reports/history"],
  ["Sales Returns", "/reports/sales-return"],
  ["Sale Orders", "/reports/sale-orders"],
  ["Purchase Orders", "/reports/purchase-orders"],
  ["Expenses", "/reports/expense"],
  ["Commission", "/reports/commission"],
  ["Payment Modes", "/reports/payment-mode"],
  ["Tax Report", "/reports/tax"],
  ["Tax Summary", "/reports/tax-summary"],
  ["Product Report", "/reports/product"],
  ["Product Movement", "/reports/product-movement"],
  ["Reorder", "/reports/reorder"],
  ["Inactive Customers", "/reports/inactive-customers"],
  ["Build Profit", "/reports/build-profit"],
  ["Expiring Warranties", "/reports/warranty-expiring"],
  ["Warranty Register", "/reports/warranty-register"],
  ["Stock by Serial", "/reports/stock-by-serial"],
  ["Stock by Batch", "/reports/stock-by-batch"],
  ["Batch Expiry", "/reports/batch-expiring"],
  ["Profile", "/account"],
  ["Manage Users", "/sub-users"],
  ["Switch User", "/switch-user"],
  ["Settings", "/settings"],
];

// Pages with fields that no menu entry opens directly.
const FORM_PAGES = [
  "/sub-users/new",
  "/settings/pin",
  "/settings/printer",
  "/settings/images",
  "/settings/primary",
  "/settings/profile",
  "/settings/banking",
  "/settings/feature/inventory",
  "/settings/feature/payment",
  "/settings/feature/builds",
  "/settings/feature/repairs",
  "/expenses/partners",
];

const SIZES = [
  [1280, 800],
  [1024, 640],
];

// A phone number far longer than any phone: the list must keep it inside its column.
const LONG_PHONE = "+94 77 123 4567 ".repeat(20).slice(0, 315);

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Runs in the page: what a person would find wrong with the fields and the list rows.
function lookProblems() {
  const problems = [];
  const canvas = document.createElement("canvas");
  canvas.width = canvas.height = 1;
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  // Any CSS colour (rgb, oklch…) as red, green, blue and alpha 0..1.
  const rgba = (css) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = "rgba(0,0,0,0)";
    ctx.fillStyle = css;
    ctx.fillRect(0, 0, 1, 1);
    const [r, g, b, a] = ctx.getImageData(0, 0, 1, 1).data;
    return { r, g, b, a: a / 255 };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a),
    g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a),
    a: 1,
  });
  // The colour seen behind an element: its ancestors' backgrounds laid over each other.
  const backdrop = (el) => {
    const layers = [];
    for (let e = el; e; e = e.parentElement) layers.push(rgba(getComputedStyle(e).backgroundColor));
    let seen = rgba(getComputedStyle(document.documentElement).backgroundColor);
    if (seen.a === 0) seen = { r: 255, g: 255, b: 255, a: 1 };
    for (const layer of layers.reverse()) seen = over(layer, seen);
    return seen;
  };
  const differs = (a, b) => Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b) >= 30;
  const shown = (el) => {
    const box = el.getBoundingClientRect();
    const style = getComputedStyle(el);
    return box.width > 0 && box.height > 0 && style.visibility !== "hidden" && !el.closest("[hidden], [aria-hidden='true']");
  };
  const words = (el) => (el?.textContent ?? "").replace(/\s+/g, " ").trim();
  const labelOf = (el) => {
    const by = el.getAttribute("aria-labelledby");
    if (by) return by.split(/\s+/).map((id) => words(document.getElementById(id))).join(" ").trim();
    const aria = (el.getAttribute("aria-label") ?? "").trim();
    if (aria) return aria;
    return [...(el.labels ?? [])].map(words).join(" ").trim();
  };
  const describe = (el) => labelOf(el) || `${el.tagName.toLowerCase()}[${el.getAttribute("type") ?? ""}] "${el.getAttribute("placeholder") ?? ""}"`;

  const NOT_TEXT = ["checkbox", "radio", "button", "submit", "reset", "hidden", "image", "file", "range", "color"];
  const fields = [...document.querySelectorAll("input, select, textarea")].filter(
    (el) => shown(el) && !(el.tagName === "INPUT" && NOT_TEXT.includes((el.getAttribute("type") ?? "text").toLowerCase())),
  );
  for (const el of fields) {
    if (!labelOf(el)) problems.push(`field without a label: ${describe(el)}`);
    const style = getComputedStyle(el);
    const behind = backdrop(el.parentElement);
    const sides = ["Top", "Right", "Bottom", "Left"];
    const bordered = sides.some((side) => {
      const width = parseFloat(style[`border${side}Width`]);
      const colour = rgba(style[`border${side}Color`]);
      return width >= 1 && style[`border${side}Style`] !== "none" && colour.a > 0 && differs(over(colour, behind), behind);
    });
    const filled = differs(over(rgba(style.backgroundColor), behind), behind);
    if (!bordered && !filled) problems.push(`field drawn without a box: ${describe(el)}`);
  }

  // List rows: every cell stays under its column's header and inside its row; a cell's text
  // that does not fit is cut with an ellipsis.
  for (const table of document.querySelectorAll("[role='grid'], [role='table'], table")) {
    const rowsOf = [...table.querySelectorAll("[role='row'], tr")].filter(shown);
    const cellsOf = (row) =>
      [...row.children].filter((c) => ["columnheader", "gridcell", "cell", "rowheader"].includes(c.getAttribute("role")) || ["TD", "TH"].includes(c.tagName));
    const header = rowsOf.find((r) => r.querySelector("[role='columnheader'], th"));
    const headerCells = header ? cellsOf(header).map((c) => c.getBoundingClientRect()) : [];
    const name = table.getAttribute("aria-label") ?? "table";
    for (const row of rowsOf) {
      if (row === header) continue;
      const rowBox = row.getBoundingClientRect();
      cellsOf(row).forEach((cell, i) => {
        const box = cell.getBoundingClientRect();
        const text = words(cell).slice(0, 40);
        const column = headerCells[i];
        if (column && (Math.abs(box.left - column.left) > 1 || Math.abs(box.right - column.right) > 1)) {
          problems.push(`${name}: cell "${text}" leaves its column (${Math.round(box.left)}–${Math.round(box.right)} under ${Math.round(column.left)}–${Math.round(column.right)})`);
        }
        if (box.left < rowBox.left - 1 || box.right > rowBox.right + 1) problems.push(`${name}: cell "${text}" leaves its row`);
        const style = getComputedStyle(cell);
        if (cell.scrollWidth > cell.clientWidth + 1 && !(style.overflowX !== "visible" && style.textOverflow === "ellipsis")) {
          problems.push(`${name}: cell "${text}" overflows without an ellipsis`);
        }
      });
    }
  }
  return problems;
}

// Opens a path and waits until its page has drawn: the header's title is set once the route
// has resolved, then the lazy page draws into the panel under the header, and its data
// arrives (no list is still loading).
// Menu entries that open another area's page: the address they land on.
const LANDS_ON = { "/reports/sale-orders": "/sale-orders", "/reports/purchase-orders": "/purchase-orders" };

async function open(page, path, ready) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), path);
  await page.waitForFunction(
    (p) => {
      if (window.location.hash !== `#${p}`) return false;
      if ((document.querySelector("main h1")?.textContent ?? "").trim() === "") return false;
      const panel = document.querySelector("main > div:last-child");
      return !!panel && panel.childElementCount > 0 && !panel.querySelector("[aria-busy='true']");
    },
    LANDS_ON[path] ?? path,
  );
  if (ready) await page.waitForFunction(ready, "Nimal Perera");
  // Two frames for the layout to settle (a table measures its rows after drawing them).
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

test("every menu entry opens, and every page draws its fields as fields and keeps its rows", async (t) => {
  const folder = process.env.VORN_LOOK_DIR ?? mkdtempSync(join(tmpdir(), "vorn-look-"));
  mkdirSync(folder, { recursive: true });
  console.log(`screenshots: ${folder}`);
  t.diagnostic(`screenshots: ${folder}`);
  const host = await startHost();
  const failures = [];
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(host.url);
    await page.getByRole("navigation", { name: "Menu" }).waitFor({ timeout: 60000 });

    // A shop with a second person whose phone is far too long for its column.
    const worker = await workerBeside(host, page, 800_000);
    let personId;
    try {
      assert.equal((await worker.command("staffSetPin", { id: null, pin: "9876" })).ok, true);
      const created = await worker.command("staffCreate", { name: "Nimal Perera", role: "cashier", pin: "1234", phone: LONG_PHONE });
      assert.equal(created.ok, true, JSON.stringify(created.error));
      personId = created.value.id;
    } finally {
      worker.close();
    }
    // The staff list shows the person's row, and their form their name, once the data is in.
    const shows = (text) => document.body.textContent.includes(text) || [...document.querySelectorAll("input")].some((i) => i.value === text);
    const pages = [
      ...MENU_LEAVES.map(([label, path]) => ({ label, path, ready: path === "/sub-users" ? shows : null })),
      ...FORM_PAGES.map((path) => ({ path })),
      { path: `/sub-users/${personId}`, ready: shows },
    ];

    for (const theme of ["Light", "Dark"]) {
      await chooseTheme(page, theme);
      for (const [width, height] of SIZES) {
        await page.setViewportSize({ width, height });
        for (const { label, path, ready } of pages) {
          await open(page, path, ready);
          const where = `${path} ${width}×${height} ${theme.toLowerCase()}`;
          const notFound = await page.getByRole("heading", { name: "Page not found" }).count();
          if (notFound > 0) failures.push(`${where}: "Page not found"${label ? ` for the menu entry "${label}"` : ""}`);
          for (const problem of await page.evaluate(lookProblems)) failures.push(`${where}: ${problem}`);
          const file = `${path === "/" ? "dashboard" : path.slice(1).replace(/[/:]/g, "_")}-${width}x${height}-${theme.toLowerCase()}.png`;
          await page.screenshot({ path: join(folder, file) });
        }
      }
    }
    // The phone cut in its column shows whole in a tooltip; a collapsed group opens as a
    // menu titled with its label.
    await chooseTheme(page, "Light");
    await page.setViewportSize({ width: 1280, height: 800 });
    await open(page, "/sub-users", (text) => document.body.textContent.includes(text));
    await page.getByRole("gridcell", { name: LONG_PHONE.trim() }).hover();
    const tip = page.getByRole("tooltip");
    await tip.waitFor();
    assert.equal((await tip.textContent()).trim(), LONG_PHONE.trim());
    await page.screenshot({ path: join(folder, "sub-users-phone-tooltip.png") });
    await open(page, "/");
    await page.getByRole("navigation", { name: "Menu" }).getByRole("button", { name: "Invoices" }).click();
    const menu = page.getByRole("menu", { name: "Invoices" });
    await menu.waitFor();
    assert.deepEqual(await menu.getByRole("menuitem").allTextContents(), ["New Invoice", "Quick Invoice", "Recurring", "Invoices", "Sales Return"]);
    await page.screenshot({ path: join(folder, "sidebar-group-menu.png") });
    await menu.getByRole("menuitem", { name: "Recurring" }).click();
    await page.waitForFunction(() => window.location.hash === "#/invoices/recurring");

    // A form with a change asks before leaving on Escape; the question is modal, and Escape
    // answers it with Stay.
    await open(page, "/sub-users/new");
    await page.getByLabel("Name", { exact: true }).fill("Kamal");
    await page.keyboard.press("Escape");
    const leave = page.getByRole("alertdialog", { name: "Leave without saving?" });
    await leave.waitFor();
    assert.equal(await leave.evaluate((d) => d.contains(document.activeElement)), true);
    await page.screenshot({ path: join(folder, "sub-users_new-leave-question.png") });
    await page.keyboard.press("Escape");
    await leave.waitFor({ state: "detached" });
    assert.equal(await page.getByLabel("Name", { exact: true }).inputValue(), "Kamal");
    assert.equal(await page.evaluate(() => window.location.hash), "#/sub-users/new");
  } finally {
    await host.stop();
  }
  assert.deepEqual(failures, [], `${failures.length} problems:\n${failures.join("\n")}`);
});
