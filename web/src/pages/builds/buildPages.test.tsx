// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, getByRole, refuse, renderRoutes, rows, until } from "../../../testing/pageKit";

const row = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  number: id.toUpperCase(),
  name: `Build ${id}`,
  partyId: null,
  partyName: null,
  status: "draft",
  builtOn: "2026-01-05",
  partCount: 3,
  price: 1800000,
  warranty: { value: 3, unit: "months" },
  cursor: ["2026-01-05", 1, id],
  ...extra,
});

const detail = (extra: Record<string, unknown> = {}) => ({
  id: "b1",
  number: "PC1",
  name: "Gaming PC",
  status: "draft",
  partyId: null,
  partyName: null,
  builtOn: "2026-01-05",
  builtByName: null,
  note: null,
  warranty: { value: 3, unit: "months" },
  parts: [{ id: "p1", description: "CPU", qty: 1000, unitPrice: 1000000, onHand: 5000, warranty: null }],
  canSeeCost: false,
  totals: { listTotal: 1000000, discountTotal: 0, price: 1000000, manual: false, taxTotal: 0, invoiceTotal: 1000000 },
  documents: [],
  sale: null,
  covers: [],
  returns: [],
  claimCount: 0,
  billKey: "b:b1",
  ...extra,
});

describe("build pages", { timeout: 40_000 }, () => {
  it("lists the builds with their sale state and asks again for the cancelled tab", async () => {
    const { shop } = await renderRoutes({
      at: "/builds",
      shop: fakeShop({
        buildPage: { rows: [row("pc1", { partyName: "Alice", status: "sold" }), row("pc2")], more: false },
        buildTotals: { count: 2, total: 3600000 },
      }),
    });
    await until(() => expect(rows("Builds")).toHaveLength(2), 15_000);
    expect(rows("Builds")[0]).toEqual(["PC1", "Build pc1", "Alice", "05-01-2026", "3", "Sold", "18,000.00"]);
    expect(rows("Builds")[1]).toContain("Not sold yet");
    await click(button("Cancelled"));
    await until(() =>
      expect(shop.queries.filter((q) => q.name === "buildPage").at(-1)?.args).toMatchObject({
        filters: { status: "void", hideVoid: false },
      }),
    );
  });

  it("makes an invoice only with a customer, and shows a refusal in the dialog", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1/sell",
      shop: fakeShop({
        buildDetail: detail(),
        partyOptions: { rows: [{ id: "alice", name: "Alice", phone: null, cursor: ["alice"] }], more: false },
        buildSell: refuse("build.already_sold"),
      }),
    });
    // The page's first load brings the bill actions' code with it, which takes a while.
    await until(() => getByRole("dialog", "Make Invoice"), 15_000);
    const dialog = getByRole("dialog", "Make Invoice");
    expect((button("Create Invoice", dialog) as HTMLButtonElement).disabled).toBe(true);
    const select = dialog.querySelector("select") as HTMLSelectElement;
    await until(() => expect(select.options.length).toBe(2));
    select.value = "alice";
    select.dispatchEvent(new Event("change", { bubbles: true }));
    await click(button("Create Invoice", dialog));
    await until(() => expect(dialog.textContent).toContain("This build is already sold on an invoice."));
    expect(shop.commands.at(-1)).toEqual({ name: "buildSell", args: { id: "b1", partyId: "alice" } });
  });

  it("asks before voiding a sale and offers only what a sold build allows", async () => {
    const { shop } = await renderRoutes({
      at: "/builds/b1",
      shop: fakeShop({
        buildDetail: detail({
          status: "sold",
          partyId: "alice",
          partyName: "Alice",
          billKey: null,
          documents: [{ id: "inv1", type: "invoice", number: "INV1", status: "issued", issueDate: "2026-01-06", total: 1000000 }],
          sale: { documentId: "inv1", number: "INV1", issueDate: "2026-01-06", total: 1000000, paid: 0, balance: 1000000, partyName: "Alice" },
        }),
        buildVoidSale: null,
      }),
    });
    await until(() => button("Void Sale"), 15_000);
    expect(document.body.textContent).not.toContain("Make Invoice");
    expect(document.body.textContent).not.toContain("Preview Bill");
    await click(button("Void Sale"));
    const dialog = getByRole("alertdialog", "Void sale?");
    await click(button("Void Sale", dialog));
    await until(() => expect(shop.commands.at(-1)).toEqual({ name: "buildVoidSale", args: { documentId: "inv1" } }));
  });
});
