// @vitest-environment jsdom
import { useState } from "react";
import { toast, Toaster } from "sonner";
import { afterEach, describe, expect, it } from "vitest";
import { useDataQuery } from "../../../../data/queryCacheHooks";
import {
  alertText,
  allByRole,
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  getByRole,
  isChecked,
  press,
  queryByRole,
  refuse,
  render,
  settle,
  type,
  until,
  type FakeShop,
} from "../../../../../testing/pageKit";
import type { EditorSession, EditorType } from "../editorSession";
import { EditorHarness, makeView } from "../testing/editorHarness";
import { EditorMoreMenu } from "./EditorMoreMenu";
import { EditorPreview } from "./EditorPreview";
import { ExtrasTabs } from "./ExtrasTabs";
import { extrasKind, readSignature, tickTerm, toBox, visibleTabs, writeSignature } from "./extrasModel";
import { EDITOR_CONFIGS } from "../editorSession";
import { appliedHidden } from "./LayoutDialog";

afterEach(() => void toast.dismiss());

const tabNames = () => allByRole("tab", undefined, getByRole("tablist", "Extras")).map((t) => t.textContent);

// Opens the More menu once the last one has gone (a menu closed by a pick is still leaving
// for a moment, and a press then would shut it instead of opening a new one).
async function openMore() {
  await until(() => expect(queryByRole("menu", "More")).toBeNull());
  press("Enter", {}, button("More"));
  await until(() => getByRole("menu", "More"));
  return getByRole("menu", "More");
}

// The editor as the page holds it: its view is the shop's `editorLoad` answer, loaded again
// whenever a write changes one of its topics, while the draft lives on.
function LoadedEditor(p: { onSession?: (s: EditorSession) => void; children: React.ReactNode }) {
  const load = useDataQuery("editorLoad", { type: "invoice" });
  return load.data ? (
    <EditorHarness view={load.data} onSession={p.onSession}>
      {p.children}
    </EditorHarness>
  ) : null;
}

describe("extras rules", () => {
  it.each([
    { id: "tick appends and drops blank lines", terms: "A\n\n B\n", text: "C", tick: true, out: "A\n B\nC" },
    { id: "untick removes only that line", terms: "A\nC\n\nB", text: "C", tick: false, out: "A\nB" },
    { id: "untick of a term not there keeps the rest", terms: "A\nB", text: "C", tick: false, out: "A\nB" },
  ])("terms: $id", ({ terms, text, tick, out }) => {
    expect(tickTerm(terms, text, tick)).toBe(out);
  });

  it("reads back only a signature with drawable paths", () => {
    const cases: [string, string | null, ReturnType<typeof readSignature>][] = [
      ["drawn", JSON.stringify({ by: "Ann", paths: ["M 1 2 L 3 4"] }), { by: "Ann", paths: ["M 1 2 L 3 4"] }],
      ["foreign characters dropped", JSON.stringify({ by: "", paths: ['M 1 2"/><script>', "M 5 5 L 6 6"] }), { by: "", paths: ["M 5 5 L 6 6"] }],
      ["no path left", JSON.stringify({ by: "Ann", paths: ["url(x)"] }), null],
      ["not JSON", "M 1 2", null],
      ["no signer text", JSON.stringify({ paths: ["M 1 2"] }), null],
      ["empty", "", null],
    ];
    for (const [id, text, want] of cases) expect(readSignature(text), id).toEqual(want);
  });

  it("writes strokes in the 320 by 160 box, a single point as a short dash", () => {
    const area = { left: 100, top: 50, width: 640, height: 320 };
    expect(toBox(164.13, 82, area)).toEqual({ x: 32.065, y: 16 });
    expect(toBox(2000, -10, area)).toEqual({ x: 320, y: 0 });
    const text = writeSignature("  Ann  ", [[toBox(164.13, 82, area)], [], [{ x: 1, y: 2 }, { x: 3.26, y: 4 }]]);
    expect(JSON.parse(text)).toEqual({ by: "Ann", paths: ["M 32.1 16 L 32.2 16", "M 1 2 L 3.3 4"] });
  });

  it("hides the head and foot notes with the signature, and keeps what a print dialog does not offer", () => {
    const invoice = extrasKind("invoice", EDITOR_CONFIGS.invoice);
    expect(visibleTabs(invoice, []).map((t) => t.id)).toEqual(["note", "terms", "headfoot", "signature", "image", "custom"]);
    expect(visibleTabs(invoice, ["signature", "note"]).map((t) => t.id)).toEqual(["terms", "image", "custom"]);
    const print = [{ key: "sr", label: "" }, { key: "qty", label: "" }];
    expect(appliedHidden(["balance", "qty"], print, new Set(["qty"]))).toEqual(["balance", "sr"]);
    expect(appliedHidden(["sr"], print, new Set(["sr", "qty"]))).toEqual([]);
  });
});

describe("extras tabs", () => {
  it("ticks and unticks a saved term without touching the other terms", async () => {
    const shop = fakeShop({
      editorTerms: [
        { id: "t1", text: "No returns", isDefault: false },
        { id: "t2", text: "Goods stay ours until paid", isDefault: true },
      ],
    });
    let session!: EditorSession;
    await render(
      <EditorHarness view={makeView("invoice", { initial: { terms: "Typed by hand\n\nGoods stay ours until paid" } })} onSession={(s) => (session = s)}>
        <ExtrasTabs section="terms" ask={1} />
      </EditorHarness>,
      { shop },
    );
    await until(() => field("No returns"));
    // A term typed by hand with the same text counts as ticked.
    expect(isChecked(field("Goods stay ours until paid"))).toBe(true);
    expect(isChecked(field("No returns"))).toBe(false);

    await click(field("No returns"));
    expect(session.model.state.terms).toBe("Typed by hand\nGoods stay ours until paid\nNo returns");
    await click(field("No returns"));
    expect(session.model.state.terms).toBe("Typed by hand\nGoods stay ours until paid");
    await click(field("Goods stay ours until paid"));
    expect(session.model.state.terms).toBe("Typed by hand");
    expect(field("Please Note / Terms and Conditions").value).toBe("Typed by hand");
  });

  it("adds a typed term to the shop and to the document, and refuses an empty one", async () => {
    const shop = fakeShop({
      editorTerms: [],
      editorAddTerm: (a: Record<string, unknown>) => (a.text === "Dup" ? refuse("terms.duplicate") : { id: "n", text: a.text, isDefault: false }),
    });
    let session!: EditorSession;
    await render(
      <EditorHarness view={makeView("invoice")} onSession={(s) => (session = s)}>
        <ExtrasTabs section="terms" ask={1} />
      </EditorHarness>,
      { shop },
    );
    const box = () => field("Please Enter Terms And Condition");
    await click(button("Add Terms"));
    expect(alertText()).toBe("Please Enter Terms And Condition");
    expect(shop.commands).toEqual([]);

    type(box(), "  Pay in 7 days ");
    press("Enter", {}, box());
    await until(() => expect(session.model.state.terms).toBe("Pay in 7 days"));
    expect(shop.commands).toEqual([{ name: "editorAddTerm", args: { text: "Pay in 7 days" } }]);
    expect(box().value).toBe("");

    type(box(), "Dup");
    await click(button("Add Terms"));
    await until(() => expect(alertText()).toMatch(/\S/));
    expect(alertText()).not.toBe("Please Enter Terms And Condition");
    expect(box().value).toBe("Dup");
    expect(session.model.state.terms).toBe("Pay in 7 days");
  });

  it("edits and deletes a saved term in the shop's list while the document keeps its old text", async () => {
    let saved = [{ id: "t1", text: "No returns", isDefault: false }];
    const shop = fakeShop({
      editorTerms: () => saved,
      editorUpdateTerm: (a: Record<string, unknown>) => {
        const patch = a.patch as { text: string };
        saved = [{ ...saved[0], ...patch }];
        return saved[0];
      },
      editorDeleteTerm: () => {
        saved = [];
        return null;
      },
    });
    let session!: EditorSession;
    await render(
      <EditorHarness view={makeView("invoice", { initial: { terms: "No returns" } })} onSession={(s) => (session = s)}>
        <ExtrasTabs section="terms" ask={1} />
      </EditorHarness>,
      { shop },
    );
    await until(() => button("Edit No returns"));
    await click(button("Edit No returns"));
    const box = field("Edit No returns");
    type(box, "   ");
    await click(button("Save"));
    expect(shop.commands).toEqual([]);
    type(box, " No returns after 7 days ");
    await click(button("Save"));
    await until(() => expect(isChecked(field("No returns after 7 days"))).toBe(false));
    expect(shop.commands).toEqual([{ name: "editorUpdateTerm", args: { id: "t1", patch: { text: "No returns after 7 days" } } }]);
    expect(session.model.state.terms).toBe("No returns");

    await click(button("Delete No returns after 7 days"));
    const ask = getByRole("alertdialog", "Delete these terms?");
    expect(ask.textContent).toContain("Invoices that already use them keep their text.");
    await click(button("Delete", ask));
    await until(() => expect(queryByRole("button", "Delete No returns after 7 days")).toBeNull());
    expect(shop.commands.at(-1)).toEqual({ name: "editorDeleteTerm", args: { id: "t1" } });
    expect(session.model.state.terms).toBe("No returns");
  });

  it("hiding the signature in Customize Form takes away the head and foot tab and the signature tab", async () => {
    let formHidden: string[] = [];
    const shop = fakeShop({
      editorLoad: () => makeView("invoice", { layout: { ...makeView("invoice").layout, formHidden } }),
      editorTerms: [],
      editorSaveLayout: (a: Record<string, unknown>) => {
        formHidden = a.formHidden as string[];
        return null;
      },
    });
    await render(
      <LoadedEditor>
        <EditorMoreMenu />
        <ExtrasTabs collapsible />
      </LoadedEditor>,
      { shop },
    );
    await until(() => button("More"));
    expect(tabNames()).toEqual(["Note", "Please Note", "Head Note & Foot Note", "Signature", "Image", "Custom Fields"]);

    await click(getByRole("menuitem", "Customize Form", await openMore()));
    const dialog = getByRole("dialog", "Customize Invoice Creation Form");
    await click(field("Signature, Head Note/Foot Note", dialog));
    await click(button("Apply", dialog));
    await until(() => expect(queryByRole("dialog", "Customize Invoice Creation Form")).toBeNull());
    expect(shop.commands).toEqual([{ name: "editorSaveLayout", args: { formHidden: ["signature"] } }]);
    await until(() => expect(tabNames()).toEqual(["Note", "Please Note", "Image", "Custom Fields"]));
  });

  it("keeps the balance choice when the items on the PDF change, and leaves it as it was when a save fails", async () => {
    let billHidden = ["balance", "qty"];
    const shop = fakeShop({
      editorLoad: () => makeView("invoice", { layout: { ...makeView("invoice").layout, billHidden } }),
      editorSaveLayout: (a: Record<string, unknown>) => {
        const asked = a.billHidden as string[];
        if (!asked.includes("balance")) return refuse("auth.forbidden");
        billHidden = asked;
        return null;
      },
    });
    await render(
      <LoadedEditor>
        <EditorMoreMenu />
        <Toaster />
      </LoadedEditor>,
      { shop },
    );
    await until(() => button("More"));
    const balanceTick = async () =>
      getByRole("menuitemcheckbox", "Show Balance and Received amount on PDF", await openMore());
    const balance = await balanceTick();
    expect(balance.getAttribute("aria-checked")).toBe("false");
    await click(balance);
    await until(() => expect(document.querySelector("[data-sonner-toast]")?.textContent).toMatch(/\S/));
    expect(shop.commands.map((c) => c.args)).toEqual([{ billHidden: ["qty"] }]);
    const again = await balanceTick();
    expect(again.getAttribute("aria-checked")).toBe("false");
    press("Escape", {}, again);
    await settle();
    await click(getByRole("menuitem", "Show / Hide Items on PDF", await openMore()));
    let dialog = getByRole("dialog", "Show / Hide Items on PDF");
    expect([field("Serial Number", dialog), field("Quantity", dialog)].map(isChecked)).toEqual([true, false]);
    await click(field("Serial Number", dialog));
    await click(field("Quantity", dialog));
    await click(button("Apply", dialog));
    await until(() => expect(shop.commands).toHaveLength(2));
    expect(shop.commands[1].args).toEqual({ billHidden: ["balance", "sr"] });
    await until(() => expect(queryByRole("dialog", "Show / Hide Items on PDF")).toBeNull());

    await click(getByRole("menuitem", "Show / Hide Items on PDF", await openMore()));
    dialog = getByRole("dialog", "Show / Hide Items on PDF");
    await until(() => expect([field("Serial Number", dialog), field("Quantity", dialog)].map(isChecked)).toEqual([false, true]));
    expect(billHidden).toEqual(["balance", "sr"]);
  });

  it.each<[EditorType, string[], string[]]>([
    [
      "delivery_note",
      ["Note", "Signature", "Custom Fields on Delivery Note"],
      ["Customize Form", "Show / Hide Items on PDF"],
    ],
    [
      "invoice",
      ["Note", "Please Note", "Head Note & Foot Note", "Signature", "Image", "Custom Fields"],
      ["Discount (On Each Item)", "Show Balance and Received amount on PDF", "Customize Form", "Show / Hide Items on PDF", "Head Note & Foot Note"],
    ],
  ])("%s: its tabs and the menu's entries before the links", async (kind, tabs, entries) => {
    await render(
      <EditorHarness view={makeView(kind)}>
        <EditorMoreMenu />
        <ExtrasTabs />
      </EditorHarness>,
      { shop: fakeShop({ editorTerms: [] }) },
    );
    expect(tabNames()).toEqual(tabs);
    const menu = await openMore();
    const items = [...menu.querySelectorAll('[role="menuitem"], [role="menuitemcheckbox"]')].map((i) => i.textContent);
    expect(items.slice(0, entries.length)).toEqual(entries);
    expect(items.slice(entries.length)).toEqual([
      "Add Banking Details",
      "Customize Field Name",
      "Printer Settings",
      "Barcode / QR code Scanner Settings",
      "Change Template",
    ]);
  });

  it("sets the discount level from the menu, which clears the overall discount", async () => {
    let session!: EditorSession;
    await render(
      <EditorHarness view={makeView("invoice", { initial: { overallDiscount: { kind: "percent", bp: 1000 } } })} onSession={(s) => (session = s)}>
        <EditorMoreMenu />
      </EditorHarness>,
      { shop: fakeShop() },
    );
    await click(getByRole("menuitemcheckbox", "Discount (On Each Item)", await openMore()));
    expect(session.model.state.discountLevel).toBe("item");
    expect(session.model.state.overallDiscount).toBeUndefined();
    expect(getByRole("menuitemcheckbox", "Discount (On Each Item)", await openMore()).getAttribute("aria-checked")).toBe("true");
  });

  it("collapses and expands: shut while empty, opened by an asked section, shut again by Escape alone", async () => {
    let escapesSeen = 0;
    const seen = () => escapesSeen++;
    window.addEventListener("keydown", seen);
    function AskingPage() {
      const [ask, setAsk] = useState(0);
      return (
        <>
          <button type="button" onClick={() => setAsk((n) => n + 1)}>
            Ask
          </button>
          <ExtrasTabs collapsible section={ask ? "headfoot" : null} ask={ask} />
        </>
      );
    }
    try {
      await render(
        <EditorHarness view={makeView("invoice")}>
          <AskingPage />
        </EditorHarness>,
        { shop: fakeShop({ editorTerms: [] }) },
      );
      const toggle = button("Notes and signature");
      expect(toggle.getAttribute("aria-expanded")).toBe("false");
      expect(queryByRole("tabpanel")).toBeNull();

      await click(button("Ask"));
      expect(toggle.getAttribute("aria-expanded")).toBe("true");
      const head = field("Add Head Note");
      type(head, "Thanks");
      press("Escape", {}, head);
      expect(toggle.getAttribute("aria-expanded")).toBe("false");
      expect(escapesSeen).toBe(0);
      // The tab just filled reopens on the next ask, with its dot.
      await click(button("Ask"));
      expect(field("Add Head Note").value).toBe("Thanks");
    } finally {
      window.removeEventListener("keydown", seen);
    }
  });

  it("starts open on the first filled tab", async () => {
    await render(
      <EditorHarness view={makeView("invoice", { initial: { footNote: "Bye" } })}>
        <ExtrasTabs collapsible />
      </EditorHarness>,
      { shop: fakeShop({ editorTerms: [] }) },
    );
    expect(button("Notes and signature").getAttribute("aria-expanded")).toBe("true");
    expect(getByRole("tab", "Head Note & Foot Note").getAttribute("aria-selected")).toBe("true");
    expect(field("Add Foot Note").value).toBe("Bye");
  });
});

describe("signature", () => {
  it("refuses a name without strokes, saves a drawn one, and shows a stored one with foreign paths as none", async () => {
    let session!: EditorSession;
    const bad = JSON.stringify({ by: "Eve", paths: ["M 1 1 <x>"] });
    await render(
      <EditorHarness view={makeView("invoice", { initial: { signature: bad } })} onSession={(s) => (session = s)}>
        <ExtrasTabs section="signature" ask={1} />
      </EditorHarness>,
      { shop: fakeShop({ editorTerms: [] }) },
    );
    expect(queryByRole("img", "Signature")).toBeNull();
    expect(queryByRole("button", "Clear")).toBeNull();

    await click(button("Draw Signature"));
    const dialog = getByRole("dialog", "Client Signature");
    type(field("Signature By", dialog), " Sam ");
    await click(button("Save", dialog));
    expect(alertText(dialog)).toBe("Draw the signature first");
    expect(session.model.state.signature).toBe(bad);

    const area = getByRole("img", "Draw Signature", dialog);
    area.getBoundingClientRect = () => ({ left: 0, top: 0, width: 640, height: 320 }) as DOMRect;
    const pointer = (kind: string, x: number, y: number) =>
      void area.dispatchEvent(new MouseEvent(kind, { bubbles: true, clientX: x, clientY: y }));
    await settle(0);
    pointer("pointerdown", 20, 20);
    pointer("pointermove", 40, 60);
    pointer("pointerup", 40, 60);
    await settle(0);
    await click(button("Save", dialog));
    expect(JSON.parse(session.model.state.signature)).toEqual({ by: "Sam", paths: ["M 10 10 L 20 30"] });
    expect(queryByRole("dialog", "Client Signature")).toBeNull();
    expect(getByRole("img", "Signature")).toBeTruthy();

    await click(button("Clear"));
    expect(session.model.state.signature).toBe("");
  });
});

describe("custom fields", () => {
  it("holds a value per field cut to 100 characters, and says what the shop refuses", async () => {
    const view = makeView("invoice", {
      layout: { ...makeView("invoice").layout, customFields: [{ id: "f1", label: "PO", scope: "invoice" }], itemFields: [{ id: "i1", label: "Colour", scope: "item" }] },
    });
    const shop = fakeShop({ editorAddCustomField: refuse("custom_field.too_many"), editorDeleteCustomField: null });
    let session!: EditorSession;
    await render(
      <EditorHarness view={view} onSession={(s) => (session = s)}>
        <ExtrasTabs section="custom" ask={1} />
        <Toaster />
      </EditorHarness>,
      { shop },
    );
    type(field("PO"), "x".repeat(130));
    expect(session.model.state.customValues).toEqual([{ label: "PO", value: "x".repeat(100) }]);

    await click(button('Configure "Custom Fields on Invoice"'));
    const dialog = getByRole("dialog", "Custom Fields");
    const items = getByRole("region", "List Item Custom Field", dialog);
    await click(button("Add", items));
    expect(alertText(items)).toBe("Please Enter Field Name");
    type(field(/Custom Field Name$/, items), "Size");
    await click(button("Add", items));
    await until(() => expect(alertText(items)).not.toBe("Please Enter Field Name"));
    expect(shop.commands).toEqual([{ name: "editorAddCustomField", args: { scope: "item", label: "Size" } }]);
    expect(alertText(getByRole("region", "Invoices Custom Field Name", dialog))).toBeNull();

    await click(button("Delete PO", dialog));
    await until(() => expect(shop.commands).toHaveLength(2));
    expect(shop.commands[1]).toEqual({ name: "editorDeleteCustomField", args: { id: "f1" } });
  });
});

describe("preview", () => {
  async function preview(shop: FakeShop) {
    let session!: EditorSession;
    await render(
      <EditorHarness view={makeView("invoice", { initial: { partyId: "cara" } })} onSession={(s) => (session = s)}>
        <ExtrasTabs section="headfoot" ask={1} />
        <EditorPreview />
      </EditorHarness>,
      { shop },
    );
    return () => session;
  }

  it("shows the worker's page in a frame that runs no script, with the typed head note sent as text", async () => {
    fakeHost({ image_read: new Uint8Array([0x89, 0x50, 0x4e, 0x47]) });
    const page = (head: string) =>
      `<html><body><p>${head.replace(/</g, "&lt;").replace(/>/g, "&gt;")}</p><img src="vpos-desktop:images/logo.png"><script>parent.x=1</script></body></html>`;
    const shop = fakeShop({
      desktopPrinters: { invoicePaper: "A5" },
      editorPreview: (a: Record<string, unknown>) => ({ html: page(String((a.state as { headNote?: string }).headNote ?? "")) }),
    });
    await preview(shop);
    const note = '<b>Hi</b><script>alert(1)</script>';
    type(field("Add Head Note"), note);
    await until(() => expect(getByRole("region", "Preview").querySelector("iframe")?.getAttribute("srcdoc")).toContain("&lt;b&gt;Hi"));

    const frame = getByRole("region", "Preview").querySelector("iframe")!;
    expect(frame.getAttribute("sandbox")).toBe("");
    expect(frame.title).toBe("Preview");
    const sent = shop.queries.filter((q) => q.name === "editorPreview").at(-1)!.args;
    expect(sent).toMatchObject({ type: "invoice", number: "INV-1", paid: [] });
    expect((sent.state as { headNote: string; partyId: string }).headNote).toBe(note);
    // The stored picture is drawn in the frame; the page is otherwise what the worker made.
    const srcdoc = frame.getAttribute("srcdoc")!;
    expect(srcdoc).toContain('src="data:image/png;base64,iVBORw=="');
    expect(srcdoc.replace(/data:image\/png;base64,iVBORw==/, "vpos-desktop:images/logo.png")).toBe(page(note));
    expect(frame.style.width).toBe("560px");
  });

  it("shows nothing while the worker refuses the preview", async () => {
    await preview(fakeShop({ desktopPrinters: { invoicePaper: "A4" }, editorPreview: refuse("document.invalid_input") }));
    await settle(50);
    expect(queryByRole("region", "Preview")).toBeNull();
  });
});
