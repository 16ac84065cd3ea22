// @vitest-environment jsdom
import { act } from "react";
import { describe, expect, it } from "vitest";
import { button, click, fakeShop, field, fieldMessage, getByRole, refuse, renderRoutes, rows, type, until } from "../../../testing/pageKit";
import type { ClaimDetail, CoverRow, SupplierClaimDetail } from "./queries";

const cover = (extra: Partial<CoverRow> = {}): CoverRow => ({
  id: "c1",
  kind: "unit",
  status: "active",
  documentId: "inv1",
  documentNumber: "INV1",
  lineId: "l1",
  buildId: null,
  buildNumber: null,
  buildName: null,
  productId: "phone",
  productName: "Phone",
  serialId: "s1",
  serial: "P1",
  partyId: "alice",
  partyName: "Alice",
  startOn: "1999-01-01",
  endOn: "2000-01-01",
  periodValue: 12,
  periodUnit: "months",
  daysLeft: -3,
  openClaim: null,
  claimCount: 1,
  ...extra,
});

const claim = (extra: Partial<ClaimDetail> = {}): ClaimDetail => ({
  id: "w1",
  claimedOn: "2026-01-05",
  issue: "Not charging",
  outcome: "open",
  outcomeOn: null,
  notes: null,
  overrideReason: null,
  coverId: "c1",
  coverEndOn: "2027-01-02",
  coverStatus: "claimed",
  coverKind: "unit",
  productId: "phone",
  productName: "Phone",
  serialId: "s1",
  serial: "P1",
  partyId: "alice",
  partyName: "Alice",
  buildId: null,
  buildNumber: null,
  buildName: null,
  documentId: "inv1",
  documentNumber: "INV1",
  lineId: "l1",
  replacementSerialId: null,
  replacementSerial: null,
  replacementQty: null,
  returnDocumentId: null,
  returnNumber: null,
  supplierClaims: 0,
  history: [{ kind: "opened", occurredOn: "2026-01-05", serialId: null, serial: null, documentId: null, documentNumber: null, note: "Not charging" }],
  ...extra,
});

describe("warranty pages", { timeout: 20_000 }, () => {
  it("finds covers with their days left and opens a claim on one that ended only with a reason", async () => {
    const { shop, router } = await renderRoutes({
      at: "/claims/find?serial=P1",
      shop: fakeShop({
        claimFind: { rows: [cover()] },
        claimInvoiceOptions: [{ id: "inv1", number: "INV1", issueDate: "2025-01-02", partyName: "Alice" }],
        partyOptions: { rows: [{ id: "alice", name: "Alice", phone: null, cursor: ["alice"] }], more: false },
        claimCover: cover(),
        claimOpen: { id: "w9" },
        claimDetail: claim({ id: "w9" }),
      }),
    });
    await until(() => expect(rows("Warranties")).toHaveLength(1));
    expect(shop.queries.find((q) => q.name === "claimFind")?.args).toMatchObject({ search: "P1", state: "under" });
    expect(rows("Warranties")[0]).toEqual(expect.arrayContaining(["Phone", "P1", "Alice", "INV1", "Ended 3 days ago", "1 earlier"]));

    // A customer narrows the covers and the invoices offered.
    type(field("Customer"), "ali");
    await until(() => expect(getByRole("option", /Alice/)).toBeTruthy());
    await click(getByRole("option", /Alice/));
    await until(() => expect(shop.queries.filter((q) => q.name === "claimFind").at(-1)?.args).toMatchObject({ partyId: "alice", search: "P1" }));
    await until(() => expect(shop.queries.filter((q) => q.name === "claimInvoiceOptions").at(-1)?.args).toMatchObject({ partyId: "alice" }));

    await act(async () => {
      getByRole("gridcell", "Phone").dispatchEvent(new MouseEvent("dblclick", { bubbles: true }));
    });
    await until(() => expect(router.state.location.searchStr).toBe("?cover=c1"));
    await until(() => expect(getByRole("group", "Quick problems")).toBeTruthy());
    await click(button("Not charging"));
    expect(field("Problem").value).toBe("Not charging");
    // Today is past the cover's end: the reason is asked for before anything is sent.
    await click(button("Open Claim"));
    expect(fieldMessage(field("Why accept it anyway?"))).toBe("The warranty has expired.");
    expect(shop.commands.filter((c) => c.name === "claimOpen")).toEqual([]);
    type(field("Why accept it anyway?"), "Loyal customer");
    await click(button("Open Claim"));
    await until(() =>
      expect(shop.commands.find((c) => c.name === "claimOpen")?.args).toMatchObject({
        coverId: "c1",
        issue: "Not charging",
        overrideReason: "Loyal customer",
      }),
    );
    await until(() => expect(router.state.location.pathname).toBe("/claims/w9"));
  });

  it("rejects a claim only with a reason, and starts a refund on the draft return's form", async () => {
    const { shop, router } = await renderRoutes({
      at: "/claims/w1",
      shop: fakeShop({
        claimDetail: claim(),
        claimResolve: null,
        claimRefundStart: { kind: "draft", id: "sr1" },
      }),
    });
    await until(() => expect(getByRole("list", "History").textContent).toContain("Opened"));
    await click(button("Reject"));
    const dialog = getByRole("dialog", "Reject");
    await click(button("Reject", dialog));
    expect(fieldMessage(field("Reason"))).toBe("Enter a note.");
    type(field("Reason"), "Water damage");
    await click(button("Reject", dialog));
    await until(() =>
      expect(shop.commands.at(-1)).toEqual({ name: "claimResolve", args: { id: "w1", resolution: { outcome: "rejected", note: "Water damage" } } }),
    );

    await click(button("Refund"));
    await until(() => expect(router.state.location.pathname).toBe("/sales-returns/sr1/edit"));
  });

  it("answers a supplier claim: a rejection takes the unit back unless switched off, a refusal shows in the dialog", async () => {
    const detail: SupplierClaimDetail = {
      id: "sc1",
      sentOn: "2026-01-05",
      issue: "Dead",
      outcome: "open",
      outcomeOn: null,
      notes: null,
      qty: 1000,
      unitCost: 50000,
      productId: "phone",
      productName: "Phone",
      tracksSerials: true,
      serialId: "s3",
      serial: "P3",
      supplierId: "acme",
      supplierName: "Acme",
      purchaseId: null,
      purchaseNumber: null,
      customerClaimId: null,
      customerName: null,
      replacementSerial: null,
      returnId: null,
      returnNumber: null,
      unit: "pcs",
    };
    const { shop } = await renderRoutes({
      at: "/supplier-claims/sc1",
      shop: fakeShop({ supplierClaimDetail: detail, supplierClaimResolve: refuse("serial.duplicate") }),
    });
    await until(() => expect(document.body.textContent).toContain("Acme"));
    await click(button("Credited"));
    await click(button("Credited", getByRole("dialog", "Credited")));
    expect(getByRole("dialog", "Credited").textContent).toContain("Choose the purchase of the unit.");
    await click(button("Cancel"));

    await click(button("Repaired"));
    await click(button("Repaired", getByRole("dialog", "Repaired")));
    await until(() => expect(getByRole("dialog", "Repaired").textContent).toContain("already registered"));
    await click(button("Cancel"));

    shop.answer("supplierClaimResolve", null);
    await click(button("Rejected"));
    const dialog = getByRole("dialog", "Rejected");
    type(field("Reason"), "Out of warranty");
    await click(button("Rejected", dialog));
    await until(() =>
      expect(shop.commands.at(-1)?.args).toMatchObject({ id: "sc1", resolution: { outcome: "rejected", takeBack: true, note: "Out of warranty" } }),
    );
  });
});
