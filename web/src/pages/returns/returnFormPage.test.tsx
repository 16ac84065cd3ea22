// @vitest-environment jsdom
// The return form over a fake shop: the document editor with the return's lines, each within
// its source line's limit; changes saved in the background with the version, a quantity over
// the limit refused under its field, then issued; a fresh draft dropped when left.
import { describe, expect, it } from "vitest";
import { blur, click, fakeShop, field, fieldMessage, focus, getByRole, queryByRole, refuse, renderRoutes, settle, type, until } from "../../../testing/pageKit";
import type { ReturnForm } from "./queries";

const form = (lines: ReturnForm["view"]["initial"]["lines"], rules: ReturnForm["lines"]): ReturnForm => ({
  kind: "sales",
  sourceId: "inv1",
  sourceNumber: "INV-7",
  partyName: "Alice",
  lines: rules,
  view: {
    type: "sales_return",
    doc: { id: "r1", status: "draft", number: null, version: 1, sourceDocumentId: "inv1", plannedNumber: null },
    initial: { partyId: "alice", issueDate: "2026-03-02", discountLevel: "overall", lines },
    walkInId: "walk-in",
    taxes: [],
    nextNumber: "SR-1",
    recorded: { payments: [], writtenOff: 0, credit: 0 },
    paymentMethods: [],
    partyLock: "source",
    madeFromSource: true,
    commission: { enabled: true, saved: null, start: null, agents: [], ownerMissing: false },
    repairJob: null,
    cctvProject: null,
    technicians: [],
    partners: [],
    layout: { formHidden: [], billHidden: [], hideShipTo: false, fieldLabels: {}, customFields: [], itemFields: [] },
  },
});

const pens = form(
  [{ key: "saved-1", productId: "pen", description: "Pen", qty: 1000, rate: 500, taxIds: [], sourceLineId: "s1" }],
  [{ sourceLineId: "s1", sold: 5000, limit: 3000, serials: [], batches: [] }],
);

const answers = (view: ReturnForm) => ({
  returnLoad: view,
  returnSaveDraft: ({ version }: { version?: number | null }) => ({ id: "r1", version: (version ?? 1) + 1 }),
  returnIssue: "SR-1",
  returnDiscard: null,
  partyCard: { id: "alice", kind: "client", name: "Alice", phone: null, email: null, address: null, shippingAddress: null, taxId: null, contactName: null },
  editorLineStock: {},
  editorLineOwners: {},
  docDetail: refuse("document.not_found"),
});

describe("the return form", { timeout: 40_000 }, () => {
  it("saves each change in the background, refuses a quantity over the limit under its field, then issues", async () => {
    const app = await renderRoutes({ at: "/sales-returns/r1/edit", shop: fakeShop(answers(pens)) });
    await until(() => expect(field("Qty Pen")).toBeTruthy(), 15000);
    expect(fieldMessage(field("Qty Pen"))).toBe("At most 3.00");
    // The lines follow the invoice: nothing offers another item.
    expect(queryByRole("combobox", "Search or scan an item")).toBeNull();
    expect(document.body.textContent).toContain("Saving creates a credit note for this amount.");
    expect(document.body.textContent).toContain("INV-7");

    const qty = field("Qty Pen") as HTMLInputElement;
    focus(qty);
    type(qty, "3.001");
    blur(qty);
    await until(() => expect(app.commands().map((c) => c.name)).toEqual(["returnSaveDraft"]), 3000);
    expect(app.commands()[0].args).toMatchObject({ id: "r1", version: 1, input: { lines: [{ qty: 3001, sourceLineId: "s1" }] } });

    await click(getByRole("button", "Save"));
    await until(() => expect(fieldMessage(field("Qty Pen"))).toBe("Quantity must be less or equal to 3.00 quantity"));
    expect(app.commands().map((c) => c.name)).toEqual(["returnSaveDraft"]);

    focus(qty);
    type(qty, "3");
    blur(qty);
    await settle();
    await click(getByRole("button", "Save"));
    await until(() => expect(app.path()).toBe("/sales-returns/r1"));
    const issued = app.commands().find((c) => c.name === "returnIssue")!;
    expect(issued.args).toMatchObject({ id: "r1", input: { lines: [{ qty: 3000 }] } });
    // The issue carries the version the background saves left (each answered one more).
    const saves = app.commands().filter((c) => c.name === "returnSaveDraft").length;
    expect((issued.args as { version: number }).version).toBe(1 + saves);
    expect(app.commands().map((c) => c.name)).not.toContain("returnDiscard");
  });

  it("drops a fresh draft when left, and ticks a unit's serial number into the quantity", async () => {
    const app = await renderRoutes({ at: "/sales-returns/r1/edit", shop: fakeShop(answers(pens)) });
    await until(() => expect(field("Qty Pen")).toBeTruthy(), 15000);
    await app.router.navigate({ to: "/sales-returns" });
    await until(() => expect(app.commands().map((c) => c.name)).toEqual(["returnDiscard"]));
    expect(app.commands()[0].args).toEqual({ id: "r1", onlyUntouched: true });

    const phones = form(
      [{ key: "saved-1", productId: "phone", description: "Phone", qty: 1000, rate: 9000, taxIds: [], sourceLineId: "s2", serialIds: ["u1"] }],
      [{ sourceLineId: "s2", sold: 2000, limit: 2000, serials: [{ id: "u1", label: "IMEI-1" }, { id: "u2", label: "IMEI-2" }], batches: [] }],
    );
    const second = await renderRoutes({ at: "/sales-returns/r1/edit", shop: fakeShop(answers(phones)) });
    await until(() => expect(field("IMEI-2")).toBeTruthy(), 15000);
    await click(field("IMEI-2"));
    await until(() => expect(second.commands().map((c) => c.name)).toEqual(["returnSaveDraft"]), 3000);
    expect(second.commands()[0].args).toMatchObject({ input: { lines: [{ qty: 2000, serialIds: ["u1", "u2"] }] } });
  });
});
