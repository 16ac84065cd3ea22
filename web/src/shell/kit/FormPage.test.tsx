// @vitest-environment jsdom
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  Link,
  Outlet,
  RouterProvider,
} from "@tanstack/react-router";
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { DomainError } from "../../data/domainError";
import { FormPage } from "./FormPage";
import { MoneyField } from "./NumberField";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom has no scrolling; the router restores scroll positions after each navigation.
window.scrollTo = () => undefined;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

const byRole = (role: string, name: string) =>
  [...document.querySelectorAll<HTMLElement>(`[role="${role}"], ${role === "button" ? "button" : role === "link" ? "a" : "x"}`)].find(
    (el) => (el.getAttribute("aria-label") ?? el.textContent ?? "").trim() === name,
  );

const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

function mount(save: () => Promise<void>, withAmount = false) {
  let saves = 0;
  function EditPage() {
    const [name, setName] = useState("");
    const [amount, setAmount] = useState<number | null>(null);
    return (
      <FormPage
        title="Edit client"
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
  const rootRoute = createRootRoute({
    component: () => (
      <>
        <Link to="/">Dashboard</Link>
        <Outlet />
      </>
    ),
  });
  const router = createRouter({
    routeTree: rootRoute.addChildren([
      createRoute({ getParentRoute: () => rootRoute, path: "/", component: () => <p>Home</p> }),
      createRoute({ getParentRoute: () => rootRoute, path: "/edit", component: EditPage }),
    ]),
    history: createMemoryHistory({ initialEntries: ["/edit"] }),
  });
  const host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  act(() => root!.render(<RouterProvider router={router} />));
  return { router, saves: () => saves };
}

function type(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

describe("form page", () => {
  it("asks before leaving with unsaved changes; Stay keeps the page and its text", async () => {
    const { router } = mount(async () => undefined);
    await settle();
    const input = document.querySelector<HTMLInputElement>('input[aria-label="Name"]')!;
    type(input, "Nimal");
    act(() => byRole("link", "Dashboard")!.click());
    await settle();
    expect(document.querySelector('[role="alertdialog"]')?.textContent).toContain("Leave without saving?");
    act(() => byRole("button", "Stay")!.click());
    await settle();
    expect(router.state.location.pathname).toBe("/edit");
    expect(document.querySelector<HTMLInputElement>('input[aria-label="Name"]')!.value).toBe("Nimal");

    act(() => byRole("link", "Dashboard")!.click());
    await settle();
    act(() => byRole("button", "Leave")!.click());
    await settle();
    expect(router.state.location.pathname).toBe("/");
  });

  it("leaves without asking when nothing changed", async () => {
    const { router } = mount(async () => undefined);
    await settle();
    act(() => byRole("link", "Dashboard")!.click());
    await settle();
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
    expect(router.state.location.pathname).toBe("/");
  });

  it("saves once for two quick Ctrl+S and shows a refusal above the form", async () => {
    let release!: () => void;
    const { saves } = mount(
      () =>
        new Promise<void>((_, reject) => {
          release = () => reject(new DomainError("organization.name_required"));
        }),
    );
    await settle();
    const key = () =>
      act(() => {
        window.dispatchEvent(new KeyboardEvent("keydown", { key: "s", ctrlKey: true, cancelable: true }));
      });
    key();
    key();
    expect(saves()).toBe(1);
    await act(async () => release());
    await settle();
    // No field took the key here, so the text stands above the form.
    expect(document.querySelector('[role="alert"]')?.textContent).toBeTruthy();
  });

  it("refuses to save while a field's text does not parse, and moves the focus there", async () => {
    const { saves } = mount(async () => undefined, true);
    await settle();
    const amount = document.querySelector<HTMLInputElement>('input[aria-label="Amount"]')!;
    act(() => amount.focus());
    type(amount, "Rs. 12.345");
    act(() => document.querySelector<HTMLInputElement>('input[aria-label="Name"]')!.focus());
    act(() => byRole("button", "Save")!.click());
    await settle();
    expect(saves()).toBe(0);
    expect(document.activeElement).toBe(amount);
    type(amount, "12.34");
    act(() => byRole("button", "Save")!.click());
    await settle();
    expect(saves()).toBe(1);
  });

  it("moves to the next enabled field on Enter", async () => {
    mount(async () => undefined, true);
    await settle();
    const name = document.querySelector<HTMLInputElement>('input[aria-label="Name"]')!;
    act(() => name.focus());
    act(() => void name.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true, cancelable: true })));
    // The disabled note is passed over.
    expect(document.activeElement?.getAttribute("aria-label")).toBe("Amount");
  });
});
