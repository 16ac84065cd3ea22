// @vitest-environment jsdom
import {
  createMemoryHistory,
  createRootRoute,
  createRoute,
  createRouter,
  Outlet,
  RouterProvider,
} from "@tanstack/react-router";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { createDataClient } from "../../data/dataClient";
import { fakeWorker } from "../../data/dataClientFake";
import { DataProvider } from "../../data/queryCacheHooks";
import { StaffSessionProvider } from "../../shell/StaffSession";
import { roleDefaults, type StaffView } from "./staffCatalogue";
import UserFormPage from "./UserFormPage";
import UsersPage from "./UsersPage";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
window.scrollTo = () => undefined;
// jsdom lays nothing out; the staff table draws the rows that fit a window of this size.
Object.defineProperty(HTMLElement.prototype, "clientHeight", { configurable: true, get: () => 600 });
Object.defineProperty(HTMLElement.prototype, "clientWidth", { configurable: true, get: () => 800 });

const person = (p: Partial<StaffView>): StaffView => ({
  id: "s1",
  name: "Nimal",
  phone: null,
  email: null,
  role: "cashier",
  permissions: roleDefaults("cashier"),
  active: true,
  hasPin: true,
  lockedUntil: null,
  memberId: null,
  inviteId: null,
  pending: false,
  partnerId: null,
  ...p,
});

const OWNER = person({ id: "own", name: "Owner", role: "owner", permissions: [], hasPin: true });

type Answer = unknown | ((args: Record<string, unknown>) => unknown);
class Refusal {
  constructor(readonly code: string) {}
}

// A worker holding one shop: answers by operation name, records every command.
function shopWorker(answers: Record<string, Answer>) {
  const commands: { name: string; args: Record<string, unknown> }[] = [];
  const worker = fakeWorker((m, link) => {
    if (m.kind === "start") {
      link.deliver({ kind: "state", state: { phase: "open", recoveredFrom: null } });
      return;
    }
    if (m.kind !== "query" && m.kind !== "command") return;
    const args = (m.args ?? {}) as Record<string, unknown>;
    if (m.kind === "command" && m.name !== "staffStart") commands.push({ name: m.name, args });
    const answer = answers[m.name];
    const value = typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
    if (value instanceof Refusal) {
      link.deliver({ kind: "reply", id: m.id, ok: false, error: { code: value.code, message: value.code } });
    } else {
      link.deliver({ kind: "reply", id: m.id, ok: true, value: value ?? null });
    }
  });
  return { worker, commands };
}

const MODE_OFF = { mode: false, ownPc: false, active: null, linkedPartnerId: null };

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

const settle = () => act(() => new Promise((r) => setTimeout(r, 20)));

// Waits until `check` passes (the fake worker answers asynchronously).
async function until(check: () => void, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      check();
      return;
    } catch (e) {
      if (Date.now() > end) throw e;
      await settle();
    }
  }
}

async function mount(path: string, answers: Record<string, Answer>) {
  const shop = shopWorker({ staffStart: MODE_OFF, staffSession: MODE_OFF, ...answers });
  const client = createDataClient(shop.worker.connect);
  const rootRoute = createRootRoute({ component: Outlet });
  const router = createRouter({
    routeTree: rootRoute.addChildren([
      createRoute({ getParentRoute: () => rootRoute, path: "/", component: () => <p>Home</p> }),
      createRoute({ getParentRoute: () => rootRoute, path: "/sub-users", component: UsersPage }),
      createRoute({ getParentRoute: () => rootRoute, path: "/sub-users/new", component: UserFormPage }),
      createRoute({ getParentRoute: () => rootRoute, path: "/sub-users/$id", component: UserFormPage }),
    ]),
    history: createMemoryHistory({ initialEntries: [path] }),
  });
  const host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () =>
    root!.render(
      <DataProvider client={client}>
        <StaffSessionProvider>{() => <RouterProvider router={router} />}</StaffSessionProvider>
      </DataProvider>,
    ),
  );
  return { router, commands: shop.commands };
}

const button = (name: string) =>
  [...document.querySelectorAll<HTMLButtonElement>("button")].find((b) => b.textContent?.trim() === name);
const field = (label: string) =>
  [...document.querySelectorAll("label")]
    .find((l) => l.firstChild?.textContent?.trim() === label)
    ?.querySelector<HTMLInputElement & HTMLSelectElement>("input, select");

function type(input: HTMLInputElement | HTMLSelectElement, value: string) {
  const proto = input instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
  const setter = Object.getOwnPropertyDescriptor(proto, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event(input instanceof HTMLSelectElement ? "change" : "input", { bubbles: true }));
  });
}

describe("staff list", () => {
  it("shows each person's role and status, and finds them by name or phone", async () => {
    await mount("/sub-users", {
      staffList: [
        OWNER,
        person({ id: "a", name: "Amal", phone: "077 111 2222" }),
        person({ id: "b", name: "Bimal", role: "manager", active: false }),
        person({ id: "c", name: "Chamari", role: "accountant", pending: true, hasPin: false, inviteId: "i1" }),
        person({ id: "d", name: "Dilan", memberId: "m1" }),
      ],
    });
    const rows = () =>
      [...document.querySelectorAll('[role="grid"] [role="row"][data-index]')].map((r) =>
        [...r.querySelectorAll('[role="gridcell"]')].map((c) => c.textContent),
      );
    await until(() => expect(rows()).toHaveLength(5));
    expect(rows()).toEqual([
      ["Owner", "Owner", "", ""],
      ["Amal", "Cashier", "PIN only", "077 111 2222"],
      ["Bimal", "Manager", "Turned off", ""],
      ["Chamari", "Accountant", "Waiting to join", ""],
      ["Dilan", "Cashier", "Online", ""],
    ]);
    expect(document.body.textContent).not.toContain("No sub users yet");
    type(document.querySelector<HTMLInputElement>('input[type="search"]')!, "2222");
    expect(rows().map((r) => r[0])).toEqual(["Amal"]);
    type(document.querySelector<HTMLInputElement>('input[type="search"]')!, "CHAM");
    expect(rows().map((r) => r[0])).toEqual(["Chamari"]);
  });

  it("asks for the owner PIN before the first person and sets it with staffSetPin", async () => {
    const { router, commands } = await mount("/sub-users", {
      staffList: [person({ ...OWNER, hasPin: false })],
      staffSetPin: (args: Record<string, unknown>) =>
        String(args.pin).length < 4 ? new Refusal("staff.invalid_pin") : { ...OWNER },
      secure_set: null,
    });
    await until(() => expect(document.body.textContent).toContain("No sub users yet"));
    act(() => button("Add Subuser")!.click());
    const dialog = document.querySelector('[role="dialog"][aria-label="Set the owner PIN"]')!;
    expect(dialog).not.toBeNull();
    const pin = field("Owner PIN (4 to 6 digits)")!;
    type(pin, "12a3");
    expect(pin.value).toBe("123");
    expect(button("Save")!.disabled).toBe(true);
    type(pin, "1234");
    act(() => button("Save")!.click());
    await until(() => expect(router.state.location.pathname).toBe("/sub-users/new"));
    expect(commands).toEqual([{ name: "staffSetPin", args: { id: null, pin: "1234" } }]);
  });
});

describe("staff form", () => {
  it("creates a cashier with the cashier's ticks, and a role change replaces them", async () => {
    const { router, commands } = await mount("/sub-users/new", {
      staffForm: { member: null, partners: [] },
      staffCreate: (args: Record<string, unknown>) => person({ id: "new", name: String(args.name) }),
      staffList: [OWNER],
    });
    const ticked = () =>
      [...document.querySelectorAll<HTMLInputElement>('fieldset input[type="checkbox"]')]
        .filter((c) => c.checked)
        .map((c) => c.parentElement!.textContent);
    await until(() => expect(field("Role")!.value).toBe("cashier"));
    expect(ticked()).toEqual(["Create invoices, estimates and sales documents", "Record payments", "Add and change clients and suppliers"]);
    type(field("Role")!, "accountant");
    expect(ticked()).toHaveLength(5);
    type(field("Role")!, "cashier");
    type(field("Name")!, "Nimal");
    type(field("PIN (4 to 6 digits)")!, "2468");
    act(() => (document.querySelectorAll<HTMLInputElement>('fieldset input[type="checkbox"]')[0]).click());
    act(() => button("Save")!.click());
    await until(() => expect(router.state.location.pathname).toBe("/sub-users"));
    expect(commands).toEqual([
      {
        name: "staffCreate",
        args: {
          name: "Nimal",
          phone: "",
          email: "",
          role: "cashier",
          permissions: ["payments.record", "clients.manage"],
          partnerId: null,
          pin: "2468",
        },
      },
    ]);
  });

  it("shows the worker's refusal under the field it concerns and stays", async () => {
    const { router } = await mount("/sub-users/new", {
      staffForm: { member: null, partners: [] },
      staffCreate: (args: Record<string, unknown>) =>
        args.name === "" ? new Refusal("staff.name_required") : new Refusal("staff.invalid_pin"),
    });
    await until(() => expect(button("Save")).toBeDefined());
    act(() => button("Save")!.click());
    const nameLabel = field("Name")!.parentElement!;
    await until(() => expect(nameLabel.querySelector('[role="alert"]')?.textContent).toBe("Enter a name."));
    type(field("Name")!, "Nimal");
    type(field("PIN (4 to 6 digits)")!, "12");
    act(() => button("Save")!.click());
    await until(() =>
      expect(field("PIN (4 to 6 digits)")!.parentElement!.querySelector('[role="alert"]')?.textContent).toBe(
        "A PIN is 4 to 6 digits.",
      ),
    );
    expect(nameLabel.querySelector('[role="alert"]')).toBeNull();
    expect(router.state.location.pathname).toBe("/sub-users/new");
  });

  it("turns a person off, and saves their changes and then their new PIN", async () => {
    const member = person({ id: "s1", name: "Nimal", phone: "0771234567", partnerId: "p1" });
    const { router, commands } = await mount("/sub-users/s1", {
      staffForm: { member, partners: [{ id: "p1", name: "Kamal" }] },
      staffUpdate: member,
      staffSetPin: member,
      staffSetActive: { ...member, active: false },
      staffList: [OWNER, member],
    });
    await until(() => expect(field("Partner")!.value).toBe("p1"));
    expect(field("New PIN (leave empty to keep)")!.value).toBe("");
    act(() => button("Turn off")!.click());
    await until(() => expect(commands).toHaveLength(1));
    type(field("Email")!, "nimal@shop.lk");
    type(field("New PIN (leave empty to keep)")!, "5678");
    act(() => button("Save")!.click());
    await until(() => expect(router.state.location.pathname).toBe("/sub-users"));
    expect(commands).toEqual([
      { name: "staffSetActive", args: { id: "s1", active: false } },
      {
        name: "staffUpdate",
        args: {
          id: "s1",
          patch: {
            name: "Nimal",
            phone: "0771234567",
            email: "nimal@shop.lk",
            role: "cashier",
            permissions: roleDefaults("cashier"),
            partnerId: "p1",
          },
        },
      },
      { name: "staffSetPin", args: { id: "s1", pin: "5678" } },
    ]);
  });
});
