// @vitest-environment jsdom
// The editor's save routine over a session held the way the page holds it and a fake shop:
// the checks that stop a save, the payment an issue takes, and what reaches the worker.
import { act } from "react";
import { describe, expect, it } from "vitest";
import { fakeShop, refuse, render } from "../../../../testing/pageKit";
import { useEditorCalls } from "../queries";
import { paymentMethodFor, runEditorSave, type SaveHeld, type SaveState } from "./editorSave";
import { EDITOR_CONFIGS, useEditor, type EditorLoad, type EditorPageState, type EditorSession } from "./editorSession";
import { EditorHarness, makeView } from "./testing/editorHarness";
import type { DraftModel } from "../model/draftModel";

const TODAY = "2026-03-04";

interface Setup {
  view?: EditorLoad;
  edit?: (m: DraftModel) => void;
  page?: Partial<EditorPageState>;
  invalidField?: boolean;
  commissionApplies?: boolean;
  printAfterSave?: boolean;
}

const pen = (m: DraftModel) => m.addLine({ productId: "pen", description: "Pen", qty: 2000, rate: 500 });

async function session(setup: Setup, answers: Record<string, unknown> = {}) {
  const shop = fakeShop({
    editorSaveDraft: (a: { id: string | null }) => a.id ?? "d1",
    editorIssue: "INV1",
    editorUpdateIssued: null,
    editorCommissionAmount: { valid: true, amount: 50 },
    ...answers,
  });
  const seen: { session?: EditorSession; calls?: ReturnType<typeof useEditorCalls> } = {};
  function Probe() {
    seen.session = useEditor();
    seen.calls = useEditorCalls();
    return null;
  }
  const view = setup.view ?? makeView("invoice");
  await render(
    <EditorHarness view={view} today={TODAY}>
      <Probe />
    </EditorHarness>,
    { shop },
  );
  await act(async () => {
    if (setup.edit) seen.session!.change(setup.edit);
    if (setup.page) seen.session!.setPage(setup.page);
  });
  const s = seen.session!;
  const state: SaveState = {
    config: s.config,
    view,
    model: s.model,
    page: s.page,
    figures: s.figures,
    hosted: false,
    today: TODAY,
    invalidField: setup.invalidField ?? false,
    commissionApplies: setup.commissionApplies ?? false,
    printAfterSave: setup.printAfterSave ?? false,
  };
  const held: SaveHeld = { id: view.doc?.id ?? null, version: view.doc?.version ?? null };
  const save = (issue: boolean, after: "print" | "send" | null = null, changed = false) =>
    runEditorSave(state, { issue, after }, held, seen.calls!, changed);
  return { shop, state, held, save };
}

const recordedPay = {
  key: "p1", savedId: "pay1", voucherNo: "R1", methodId: "cash", methodName: "Cash",
  paidOn: "2026-03-01", amount: 400, note: null, slipUri: null, tendered: null,
};

describe("the save's checks", () => {
  it.each([
    ["a field that does not parse", { invalidField: true, edit: pen }, "invalid", ["Fix the fields marked in red first."], null],
    ["typed text in the item box", { edit: pen, page: { entryPending: true } }, "item", ["Add the item or clear it."], null],
    ["a purchase without supplier", { view: makeView("purchase") , edit: pen }, "party", [], "Please Add Supplier First"],
    ["an invoice without client", { view: makeView("invoice", { walkInId: null }), edit: pen }, "party", [], "Please Add Client First"],
    ["no line", {}, "item", [], "Please Add Product"],
    ["a payment box with no amount", { edit: pen, page: { payBad: true } }, "payments", ["Enter an amount above 0."], null],
    [
      "an adjustment below the total",
      { edit: (m: DraftModel) => { pen(m); m.setAdjustment(-5000); } },
      "adjustment",
      ["The adjustment makes the total negative."],
      null,
    ],
  ] as const)("refuses %s before writing", async (_name, setup, field, summary, toast) => {
    const { shop, save } = await session(setup as Setup);
    const outcome = await save(true);
    expect(outcome).toMatchObject({ kind: "refused", refusal: { field, summary, toast } });
    expect(shop.commands).toEqual([]);
  });

  it.each([
    [
      "a draft save with payments listed",
      false,
      { edit: pen, page: { pending: [{ ...recordedPay, savedId: undefined, key: "pay-1" }] } },
      "Payments can only be added when the invoice is saved, not as a draft.",
    ],
    [
      "an issue paying more than the invoice",
      true,
      { edit: pen, page: { pending: [{ ...recordedPay, savedId: undefined, key: "pay-1", amount: 1200 }] } },
      "The payments are more than the invoice total.",
    ],
    [
      "an issue paying more than the purchase",
      true,
      {
        view: makeView("purchase", { initial: { partyId: "acme" } }),
        edit: pen,
        page: { pending: [{ ...recordedPay, savedId: undefined, key: "pay-1", amount: 1200 }] },
      },
      "The payments are more than the purchase total.",
    ],
  ] as [string, boolean, Setup, string][])("refuses %s", async (_name, issue, setup, text) => {
    const { shop, save } = await session(setup);
    const outcome = await save(issue);
    expect(outcome).toMatchObject({ kind: "refused", refusal: { field: "payments", summary: [text] } });
    expect(shop.commands).toEqual([]);
  });

  it("asks for an agent and for a valid commission before writing", async () => {
    const noAgent = await session({ edit: pen, commissionApplies: true, page: { commission: { staffId: "", kind: "percent", value: "5", payNow: false } } });
    expect(await noAgent.save(true)).toMatchObject({ refusal: { field: "commission", fieldText: "Please Enter Agent Name" } });

    const bad = await session(
      { edit: pen, commissionApplies: true, page: { commission: { staffId: "s1", kind: "amount", value: "0", payNow: false } } },
      { editorCommissionAmount: { valid: false, amount: 0 } },
    );
    expect(await bad.save(true)).toMatchObject({ refusal: { field: "commission", fieldText: "Enter a commission above 0." } });
    expect(bad.shop.commands).toEqual([]);
    expect(bad.shop.queries.find((q) => q.name === "editorCommissionAmount")?.args).toEqual({
      kind: "amount", value: "0", totals: { subtotal: 1000, discountTotal: 0 },
    });
  });
});

describe("the payment an issue takes", () => {
  it.each([
    // name, type, typed, issue, what is paid, tendered
    ["more than the balance on an invoice", "invoice", "15.00", true, 1000, 1500],
    ["part of an invoice", "invoice", "4.00", true, 400, null],
    ["more than the balance on a purchase keeps no tendered", "purchase", "15.00", true, 1000, null],
    ["a draft save takes no typed amount", "invoice", "4.00", false, null, null],
  ] as const)("%s", async (_name, type, typed, issue, paid, tendered) => {
    const view = makeView(type, type === "purchase" ? { initial: { partyId: "acme" } } : {});
    const { shop, save } = await session({ view, edit: pen, page: { payDraft: typed } });
    const outcome = await save(issue);
    expect(outcome.kind).toBe("saved");
    const issued = shop.commands.find((c) => c.name === "editorIssue");
    if (paid === null) {
      expect(issued).toBeUndefined();
      // The page keeps the amount and stays: no detail page to go to.
      expect(outcome).toMatchObject({ toasts: ["Draft saved"], target: null, paymentKept: true });
      return;
    }
    const payment = (issued!.args.payments as Record<string, unknown>[])[0];
    expect(payment).toMatchObject({ amount: paid, paidOn: TODAY, methodId: "cash" });
    expect(payment.tendered ?? null).toBe(tendered);
    expect(issued!.args).toMatchObject({ documentId: "d1", version: 1, direction: EDITOR_CONFIGS[type].direction });
    const change = typed === "15.00" ? ["Change 5.00"] : [];
    expect(outcome).toMatchObject({ toasts: [EDITOR_CONFIGS[type].issuedToast, ...change] });
  });

  it.each([
    ["the chosen method while offered", "card", "card"],
    ["a cash method when the chosen one is gone", "gone", "till"],
  ])("takes %s", (_name, chosen, expected) => {
    const methods = [
      { id: "bank", name: "Bank", kind: "bank", isDefault: true },
      { id: "card", name: "Card", kind: "card", isDefault: false },
      { id: "till", name: "Till", kind: "cash", isDefault: false },
    ];
    expect(paymentMethodFor(chosen, methods)).toBe(expected);
  });

  it("falls back on a name with cash, then the default, then the first method, then none", () => {
    const m = (id: string, name: string, isDefault = false) => ({ id, name, kind: "other", isDefault });
    expect(paymentMethodFor(null, [m("a", "Bank"), m("b", "Petty CASH")])).toBe("b");
    expect(paymentMethodFor(null, [m("a", "Bank"), m("b", "Card", true)])).toBe("b");
    expect(paymentMethodFor(null, [m("a", "Bank"), m("b", "Card")])).toBe("a");
    expect(paymentMethodFor(null, [])).toBeNull();
  });
});

describe("a part payment typed before a draft save", () => {
  it("stays for the issue, which takes it on the same draft", async () => {
    const { shop, save } = await session({ edit: pen, page: { payDraft: "3.00" } });
    expect(await save(false)).toMatchObject({ kind: "saved", paymentKept: true, target: null });
    expect(shop.commands.map((c) => c.name)).toEqual(["editorSaveDraft"]);
    expect(await save(true)).toMatchObject({ kind: "saved", paymentKept: false, target: "/invoices/d1" });
    const issued = shop.commands.find((c) => c.name === "editorIssue")!;
    expect(issued.args).toMatchObject({ documentId: "d1", payments: [{ amount: 300, methodId: "cash" }] });
  });

  it("goes to the draft's page when nothing was typed", async () => {
    const { save } = await session({ edit: pen });
    expect(await save(false)).toMatchObject({ paymentKept: false, target: "/invoices/d1" });
  });
});

describe("what the save writes", () => {
  it("makes one draft when saved twice and sends the version it left", async () => {
    const { shop, save, held } = await session({ edit: pen });
    await save(false);
    await save(false);
    const saves = shop.commands.filter((c) => c.name === "editorSaveDraft").map((c) => c.args);
    expect(saves[0]).toMatchObject({ id: null });
    expect(saves[0].version).toBeUndefined();
    expect(saves[1]).toMatchObject({ id: "d1", version: 1 });
    expect((saves[1].input as Record<string, unknown>).orgId).toBeUndefined();
    expect(held).toEqual({ id: "d1", version: 2 });
  });

  it("keeps the draft's id when the issue after it is refused, and sends the version back", async () => {
    const view = makeView("invoice", {
      doc: { id: "d7", status: "draft", number: null, version: 3, sourceDocumentId: null, plannedNumber: null },
      initial: { partyId: "c1" },
    });
    const { shop, save, held } = await session({ view, edit: pen }, { editorIssue: refuse("document.changed") });
    await expect(save(true)).rejects.toMatchObject({ code: "document.changed" });
    expect(shop.commands.map((c) => [c.name, c.args.version])).toEqual([
      ["editorSaveDraft", 3],
      ["editorIssue", 4],
    ]);
    expect(held).toEqual({ id: "d7", version: 4 });
  });

  it("updates an issued invoice with its payment changes, its version and no unchanged commission", async () => {
    const view = makeView("invoice", {
      doc: { id: "i1", status: "issued", number: "INV9", version: 5, sourceDocumentId: null, plannedNumber: null },
      initial: { partyId: "c1", lines: [{ key: "l1", productId: "pen", description: "Pen", qty: 2000, rate: 500, taxIds: [] }] },
      recorded: { payments: [recordedPay, { ...recordedPay, key: "p2", savedId: "pay2", amount: 100 }], writtenOff: 0, credit: 0 },
    });
    const { shop, save } = await session({
      view,
      commissionApplies: true,
      page: {
        pending: [
          { ...recordedPay, amount: 300 },
          { key: "pay-3", amount: 200, paidOn: TODAY, note: null, methodId: "cash", methodName: "Cash", slipUri: null, voucherNo: null, tendered: null },
        ],
      },
    });
    const outcome = await save(false, "print");
    expect(outcome).toMatchObject({ kind: "saved", toasts: ["Record Updated Successfully"], target: "/invoices/i1?do=print" });
    const update = shop.commands.find((c) => c.name === "editorUpdateIssued")!.args;
    expect(update).toMatchObject({
      id: "i1",
      version: 5,
      commission: null,
      payments: {
        remove: ["pay2"],
        edit: [{ id: "pay1", amount: 300, paidOn: "2026-03-01", slipUri: null }],
        add: [{ amount: 200, paidOn: TODAY, note: "", methodId: "cash" }],
      },
    });
    expect((update.input as Record<string, unknown>).type).toBeUndefined();
  });

  it("opens the print dialog after an issue when the PC prints after saving", async () => {
    const { save } = await session({ edit: pen, printAfterSave: true });
    expect(await save(true)).toMatchObject({ target: "/invoices/d1?do=print", toasts: ["Invoice issued"] });
  });
});
