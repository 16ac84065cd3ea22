// @vitest-environment jsdom
// The editor page at its address over a fake shop: the print keys follow the print button's
// lock, F9 fills the payment box with the balance, and a save while one runs is ignored.
import { act } from "react";
import { describe, expect, it } from "vitest";
import { fakeShop, press, refuse, renderRoutes, settle, until } from "../../../../testing/pageKit";
import { currentCart } from "../../../customer/cart";
import { setTerminal } from "../../../shell/displayPrefs";
import { makeView } from "./testing/editorHarness";

const view = makeView("invoice", {
  initial: { partyId: "c1", lines: [{ key: "l1", productId: "pen", description: "Pen", qty: 2000, rate: 500, taxIds: [] }] },
});

describe("the editor page", { timeout: 20_000 }, () => {
  it("prints only once the payment covers the bill, and saves once for two quick key presses", async () => {
    let release: () => void = () => undefined;
    const shop = fakeShop({
      editorLoad: view,
      desktopPrinters: { printAfterSave: false },
      editorSaveDraft: () => new Promise((done) => (release = () => done("d1"))),
      editorIssue: "INV1",
      docDetail: refuse("document.not_found"),
    });
    const app = await renderRoutes({ at: "/invoices/new", shop });
    await until(() => expect(document.body.textContent).toContain("Items 1"));
    expect(document.body.textContent).toContain("Qty 2");

    // Locked: nothing is typed in the payment box, so Ctrl+P asks nothing of the worker.
    press("p", { ctrlKey: true });
    await settle(50);
    expect(app.commands()).toEqual([]);

    // F9 fills the box with the whole balance; Ctrl+P then issues with it, once.
    press("F9");
    await settle();
    press("p", { ctrlKey: true });
    press("p", { ctrlKey: true });
    await until(() => expect(app.commands().map((c) => c.name)).toEqual(["editorSaveDraft"]));
    release();
    await until(() => expect(app.path()).toBe("/invoices/d1"));
    const names = app.commands().map((c) => c.name);
    expect(names).toEqual(["editorSaveDraft", "editorIssue"]);
    expect(app.commands()[1].args).toMatchObject({ documentId: "d1", payments: [{ amount: 1000, methodId: "cash" }] });
    expect(app.router.state.location.search).toEqual({ do: "print" });
  });

  it("publishes the sale being written to the customer display on a touch terminal only", async () => {
    const shop = fakeShop({ editorLoad: view, desktopPrinters: { printAfterSave: false } });
    await renderRoutes({ at: "/invoices/new", shop });
    await until(() => expect(document.body.textContent).toContain("Items 1"));
    expect(currentCart()).toBeNull();
    try {
      act(() => setTerminal("touch"));
      await until(() => expect(currentCart()?.state.lines.map((l) => [l.description, l.qty])).toEqual([["Pen", 2000]]));
      expect(currentCart()?.totals?.total).toBe(1000);
    } finally {
      act(() => setTerminal("pc"));
    }
    await until(() => expect(currentCart()).toBeNull());
  });

  it.each([
    ["drops a conversion draft left untouched", false, ["editorDropFresh"]],
    ["keeps a conversion draft saved from the page", true, ["editorSaveDraft"]],
  ])("%s", async (_name, save, sent) => {
    const converted = makeView("invoice", {
      doc: { id: "d9", status: "draft", number: null, version: 1, sourceDocumentId: "e1", plannedNumber: null },
      madeFromSource: true,
      initial: { partyId: "c1", lines: [{ key: "l1", productId: "pen", description: "Pen", qty: 1000, rate: 500, taxIds: [] }] },
    });
    const shop = fakeShop({ editorLoad: converted, editorSaveDraft: "d9", editorDropFresh: null, docDetail: refuse("document.not_found") });
    const app = await renderRoutes({ at: "/invoices/d9/edit", shop });
    await until(() => expect(document.body.textContent).toContain("Items 1"));
    if (save) {
      press("s", { ctrlKey: true });
      await until(() => expect(app.path()).toBe("/invoices/d9"));
    } else {
      await app.router.navigate({ to: "/invoices/d9" });
    }
    await settle(50);
    expect(app.commands().map((c) => c.name)).toEqual(sent);
    if (!save) expect(app.commands()[0].args).toEqual({ id: "d9" });
  });
});
