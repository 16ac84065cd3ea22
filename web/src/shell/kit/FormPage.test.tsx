// @vitest-environment jsdom
import { act, useState } from "react";
import { describe, expect, it } from "vitest";
import {
  alertText,
  button,
  click,
  field,
  focus,
  getByRole,
  link,
  press,
  queryByRole,
  renderRoutes,
  settle,
  type,
} from "../../../testing/pageKit";
import { DomainError } from "../../data/domainError";
import type { RouteModule } from "../routes/routeTable";
import { FormPage } from "./FormPage";
import { MoneyField } from "./NumberField";

// The application's frame with two pages: the dashboard, and a form that saves with `save`.
async function mount(save: () => Promise<void>, withAmount = false, titleHidden = false) {
  let saves = 0;
  function EditPage() {
    const [name, setName] = useState("");
    const [amount, setAmount] = useState<number | null>(null);
    return (
      <FormPage
        title="Edit client"
        titleHidden={titleHidden}
        dirty={name !== ""}
        onSave={async () => {
          saves++;
          await save();
        }}
      >
        <input aria-label="Name" value={name} onChange={(e) => setName(e.target.value)} />
        <input aria-label="Note" disabled />
        {withAmount && <MoneyField id="amount" label="Amount" value={amount} onChange={(v) => setAmount(v)} />}
      </FormPage>
    );
  }
  const pages: RouteModule = {
    source: "pages/test/routes",
    routes: [
      { path: "/", page: async () => ({ default: () => <p>Home</p> }) },
      { path: "/edit", page: async () => ({ default: EditPage }) },
    ],
    titles: { "/edit": "Edit client" },
    needs: {},
    prefixNeeds: {},
  };
  const { path } = await renderRoutes({ at: "/edit", modules: [pages], toCome: [] });
  return { path, saves: () => saves };
}

describe("form page", () => {
  it("asks before leaving with unsaved changes; Stay keeps the page and its text", async () => {
    const { path } = await mount(async () => undefined);
    await settle();
    type(field("Name"), "Nimal");
    await click(link("Dashboard"));
    await settle();
    expect(getByRole("alertdialog").textContent).toContain("Leave without saving?");
    await click(button("Stay"));
    await settle();
    expect(path()).toBe("/edit");
    expect(field("Name").value).toBe("Nimal");

    await click(link("Dashboard"));
    await settle();
    await click(button("Leave"));
    await settle();
    expect(path()).toBe("/");
  });

  it("asks on Escape with unsaved changes, and Escape again answers Stay", async () => {
    const { path } = await mount(async () => undefined);
    await settle();
    type(field("Name"), "Nimal");
    press("Escape", {}, field("Name"));
    await settle();
    const dialog = getByRole("alertdialog");
    expect(dialog.textContent).toContain("Leave without saving?");
    // The question is modal: the focus is inside it.
    expect(dialog.contains(document.activeElement)).toBe(true);
    press("Escape");
    await settle();
    expect(queryByRole("alertdialog")).toBeNull();
    expect(path()).toBe("/edit");
    expect(field("Name").value).toBe("Nimal");
  });

  it("leaves without asking when nothing changed", async () => {
    const { path } = await mount(async () => undefined);
    await settle();
    await click(link("Dashboard"));
    await settle();
    expect(queryByRole("alertdialog")).toBeNull();
    expect(path()).toBe("/");
  });

  it("saves once for two quick Ctrl+S and shows a refusal above the form", async () => {
    let release!: () => void;
    const { saves } = await mount(
      () =>
        new Promise<void>((_, reject) => {
          release = () => reject(new DomainError("organization.name_required"));
        }),
    );
    await settle();
    press("s", { ctrlKey: true }, window);
    press("s", { ctrlKey: true }, window);
    expect(saves()).toBe(1);
    await act(async () => release());
    await settle();
    // No field took the key here, so the text stands above the form.
    expect(alertText()).toBeTruthy();
  });

  it("refuses to save while a field's text does not parse, and moves the focus there", async () => {
    const { saves } = await mount(async () => undefined, true);
    await settle();
    const amount = field("Amount");
    focus(amount);
    type(amount, "Rs. 12.345");
    focus(field("Name"));
    await click(button("Save"));
    await settle();
    expect(saves()).toBe(0);
    expect(document.activeElement).toBe(amount);
    type(amount, "12.34");
    await click(button("Save"));
    await settle();
    expect(saves()).toBe(1);
  });

  it("moves to the next enabled field on Enter", async () => {
    await mount(async () => undefined, true);
    await settle();
    focus(field("Name"));
    press("Enter");
    // The disabled note is passed over.
    expect(document.activeElement).toBe(field("Amount"));
  });

  it.each([false, true])("names the page once, and saves from the layout's header with its title hidden (%s)", async (hidden) => {
    const { saves } = await mount(async () => undefined, false, hidden);
    await settle();
    const drawn = [...document.querySelectorAll("h1, h2")].filter(
      (h) => h.textContent === "Edit client" && !h.classList.contains("sr-only"),
    );
    // The layout's header always names the page; the form adds its own only when not hidden.
    expect(drawn.map((h) => h.tagName)).toEqual(hidden ? ["H1"] : ["H1", "H2"]);
    const header = drawn[0].parentElement!;
    expect(header.contains(button("Save"))).toBe(hidden);
    // Still reachable by name for assistive technology.
    expect([...document.querySelectorAll("h2")].some((h) => h.textContent === "Edit client")).toBe(true);
    await click(button("Save"));
    await settle();
    expect(saves()).toBe(1);
  });
});
