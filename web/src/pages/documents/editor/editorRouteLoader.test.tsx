// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { fakeShop, refuse, render, until } from "../../../../testing/pageKit";
import { documentsRoutes } from "../routes";

const loaderOf = (path: string) => {
  const route = documentsRoutes.routes.find((r) => r.path === path);
  if (!route?.loader) throw new Error(`no loader on ${path}`);
  return route.loader;
};

describe("the editor route's loader", () => {
  it.each([
    ["/invoices/new", {}, "?copy=inv-1&party=c2", { type: "invoice", id: null, copy: "inv-1", party: null }],
    ["/estimates/new", {}, "?party=c2&party=c3", { type: "estimate", id: null, copy: null, party: null }],
    ["/purchases/:id/edit", { id: "p9" }, "?copy=x", { type: "purchase", id: "p9", copy: null, party: null }],
  ])("%s asks for the view the page will read, before it draws", async (path, params, searchStr, args) => {
    const shop = fakeShop({ editorLoad: { type: "invoice" } });
    await render(<div />, { shop });
    await loaderOf(path)({ params, searchStr });
    expect(shop.queries.filter((q) => q.name === "editorLoad").map((q) => q.args)).toEqual([args]);
  });

  it("ignores a failed load: the page shows the failure itself", async () => {
    const shop = fakeShop({ editorLoad: refuse("document.not_found", "gone") });
    await render(<div />, { shop });
    await until(() => expect(shop.client.state.phase).toBe("open"));
    await expect(loaderOf("/invoices/:id/edit")({ params: { id: "d1" }, searchStr: "" })).resolves.toBeUndefined();
    expect(shop.queries.map((q) => q.name)).toContain("editorLoad");
  });

  it.each([
    ["till mode sends a new invoice to the till", "/invoices/new", {}, "", true, true],
    ["full=1 keeps the full form", "/invoices/new", {}, "?full=1", true, false],
    ["full with another value still goes to the till", "/invoices/new", {}, "?full=0", true, true],
    ["a copy opens the editor", "/invoices/new", {}, "?copy=inv-1", true, false],
    ["a saved invoice opens the editor", "/invoices/:id/edit", { id: "d1" }, "", true, false],
    ["without till mode the editor opens", "/invoices/new", {}, "", false, false],
    ["an estimate is never sent to the till", "/estimates/new", {}, "", true, false],
  ])("%s", async (_, path, params, searchStr, posMode, toTill) => {
    const shop = fakeShop({ editorLoad: { type: "invoice" }, appOrganization: { posMode } });
    await render(<div />, { shop });
    await until(() => expect(shop.client.state.phase).toBe("open"));
    const outcome = await loaderOf(path)({ params, searchStr }).then(
      () => null,
      (thrown: unknown) => thrown,
    );
    if (toTill) {
      expect(outcome).toMatchObject({ options: { to: "/invoices/quick", replace: true } });
      expect(shop.queries.some((q) => q.name === "editorLoad")).toBe(false);
    } else {
      expect(outcome).toBeNull();
      expect(shop.queries.some((q) => q.name === "editorLoad")).toBe(true);
    }
  });
});
