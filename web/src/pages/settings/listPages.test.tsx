// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, field, getByRole, press, renderRoutes, rows, settle, type, until } from "../../../testing/pageKit";

const STATE = {
  invoice: { prefix: "INV", start: 12 },
  estimate: { prefix: "EST", start: 1 },
  purchase: { prefix: "PUR", start: 3 },
  receipt: { prefix: "", start: 1 },
};

// Each test renders the whole frame with lazy pages: on a busy machine that takes seconds.
describe("settings list pages", { timeout: 20_000 }, () => {
  it("numbers: refuses a clashing prefix in the dialog, keeps edits until Save, and sends before and after", async () => {
    const shop = fakeShop({ transactionNumbers: { rows: Object.keys(STATE), state: STATE }, transactionNumbersSave: null });
    const app = await renderRoutes({ at: "/settings/numbers", shop });
    await until(() => expect(rows("Transaction numbers")).toHaveLength(4), 15_000);
    expect(rows("Transaction numbers").map((r) => r.slice(0, 2))).toEqual([
      ["Invoice", "INV12"],
      ["Estimate", "EST1"],
      ["Purchase", "PUR3"],
      ["Receipt", "1"],
    ]);

    await click(button("Edit Purchase"));
    let dialog = getByRole("dialog", "Transaction No.");
    type(field("Enter Prefix", dialog), "inv");
    await click(button("Done", dialog));
    expect(dialog.textContent).toContain("inv is already the prefix of Invoice. Choose a different prefix.");
    type(field("Enter Prefix", dialog), "PB");
    type(field("Starting Transaction No.", dialog), "007");
    expect(dialog.textContent).toContain("Next Transaction no. : PB7, PB8, PB9 ...");
    await click(button("Done", dialog));

    await click(button("Edit Receipt"));
    dialog = getByRole("dialog", "Transaction No.");
    type(field("Enter Prefix", dialog), "INV");
    await click(button("Done", dialog));
    await until(() => expect(rows("Transaction numbers")[3][1]).toBe("INV1"));
    expect(app.commands()).toEqual([]);

    press("s", { ctrlKey: true });
    await until(() => expect(app.commands()).toHaveLength(1));
    expect(app.commands()[0]).toEqual({
      name: "transactionNumbersSave",
      args: {
        before: STATE,
        after: { ...STATE, purchase: { prefix: "PB", start: 7 }, receipt: { prefix: "INV", start: 1 } },
      },
    });
  });

  it("taxes: a rate added to a tax joins its list in order and the tax is saved with it", async () => {
    const tax = {
      id: "t1",
      name: "VAT",
      rateBp: 500,
      rates: [500, 1000],
      inclusive: false,
      withholding: false,
      defaultChecked: true,
      level: "overall",
      archivedAt: null,
    };
    const shop = fakeShop({ appSettings: { discountLevel: "overall" }, taxList: [tax], taxSave: tax });
    const app = await renderRoutes({ at: "/settings/tax-discount", shop });
    await until(() => expect(rows("Taxes")).toHaveLength(1), 15_000);
    expect(rows("Taxes")[0].slice(0, 4)).toEqual(["VAT", "5.00%", "On Overall Invoice", "Exclusive"]);
    await click(button("Edit VAT"));
    const dialog = getByRole("dialog", "Tax Settings");
    type(field("New rate (%)", dialog), "15");
    await click(button("Add Rate", dialog));
    expect([...dialog.querySelectorAll("[role=radiogroup][aria-label='Tax rates'] label")].map((l) => l.textContent)).toEqual([
      "5.00%Selected",
      "10.00%",
      "15.00%",
    ]);
    await click(button("Save", dialog));
    await settle();
    expect(app.commands()).toEqual([
      {
        name: "taxSave",
        args: {
          id: "t1",
          input: { name: "VAT", rateBp: 500, rates: [500, 1000, 1500], inclusive: false, withholding: false, defaultChecked: true, level: "overall" },
        },
      },
    ]);
  });

  it("bill labels: a box typed in and cleared again leaves the page clean; Save sends every key's box", async () => {
    const shop = fakeShop({
      fieldLabels: {
        fields: [
          { key: "item", original: "Product", name: "" },
          { key: "terms", original: "Please Note", name: "Terms" },
        ],
        max: 30,
      },
      fieldLabelsSave: null,
    });
    const app = await renderRoutes({ at: "/settings/rename-fields", shop });
    await until(() => field("Product"), 15_000);
    type(field("Product"), "Item");
    type(field("Product"), "");
    type(field("Please Note"), " Terms ");
    press("s", { ctrlKey: true });
    await settle();
    expect(app.commands()).toEqual([]);
    type(field("Product"), "Item");
    press("s", { ctrlKey: true });
    await until(() => expect(app.commands()).toHaveLength(1));
    expect(app.commands()[0]).toEqual({ name: "fieldLabelsSave", args: { names: { item: "Item", terms: " Terms " } } });
  });
});
