// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import {
  accessibleName,
  allByRole,
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  isChecked,
  refuse,
  renderRoutes,
  rows,
  settle,
  type,
  until,
} from "../../../testing/pageKit";
import { OWNER_PIN_KEY } from "./ownerPin";
import type { StaffView } from "./queries";
import { roleDefaults } from "./staffCatalogue";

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

const ticked = () =>
  allByRole("checkbox", undefined, getByRole("group", "Permissions"))
    .filter(isChecked)
    .map(accessibleName);

// Each test renders the whole frame with lazy pages: on a busy machine that takes seconds.
describe("staff list", { timeout: 20_000 }, () => {
  it("shows each person's role and status, and finds them by name or phone", async () => {
    await renderRoutes({
      at: "/sub-users",
      shop: fakeShop({
        staffList: [
          OWNER,
          person({ id: "a", name: "Amal", phone: "077 111 2222" }),
          person({ id: "b", name: "Bimal", role: "manager", active: false }),
          person({ id: "c", name: "Chamari", role: "accountant", pending: true, hasPin: false, inviteId: "i1" }),
          person({ id: "d", name: "Dilan", memberId: "m1" }),
        ],
      }),
    });
    await until(() => expect(rows("Staff")).toHaveLength(5));
    expect(rows("Staff")).toEqual([
      ["Owner", "Owner", "", ""],
      ["Amal", "Cashier", "PIN only", "077 111 2222"],
      ["Bimal", "Manager", "Turned off", ""],
      ["Chamari", "Accountant", "Waiting to join", ""],
      ["Dilan", "Cashier", "Online", ""],
    ]);
    expect(document.body.textContent).not.toContain("No sub users yet");
    type(field("Search by name or phone"), "2222");
    expect(rows("Staff").map((r) => r[0])).toEqual(["Amal"]);
    type(field("Search by name or phone"), "CHAM");
    expect(rows("Staff").map((r) => r[0])).toEqual(["Chamari"]);
  });

  it("asks for the owner PIN before the first person, sets it with staffSetPin and queues it", async () => {
    const host = fakeHost({ secure_set: null });
    const { path, commands } = await renderRoutes({
      at: "/sub-users",
      shop: fakeShop({
        staffList: [person({ ...OWNER, hasPin: false })],
        staffSetPin: (args: { pin: string }) => (args.pin.length < 4 ? refuse("staff.invalid_pin") : { ...OWNER }),
      }),
    });
    await until(() => expect(document.body.textContent).toContain("No sub users yet"));
    await click(button("Add Subuser"));
    const dialog = getByRole("dialog", "Set the owner PIN");
    const pin = field("Owner PIN (4 to 6 digits)", dialog);
    type(pin, "12a3");
    expect(pin.value).toBe("123");
    expect(button("Save", dialog).disabled).toBe(true);
    type(pin, "1234");
    await click(button("Save", dialog));
    await until(() => expect(path()).toBe("/sub-users/new"));
    expect(commands()).toEqual([{ name: "staffSetPin", args: { id: null, pin: "1234" } }]);
    expect(host.calls.filter((c) => c.command === "secure_set")).toEqual([{ command: "secure_set", args: { key: OWNER_PIN_KEY, value: "1234" } }]);
  });
});

describe("staff form", { timeout: 20_000 }, () => {
  it("creates a cashier with the cashier's ticks, and a role change replaces them", async () => {
    const { path, commands } = await renderRoutes({
      at: "/sub-users/new",
      shop: fakeShop({
        staffForm: { member: null, partners: [] },
        staffCreate: (args: { name: string }) => person({ id: "new", name: args.name }),
        staffList: [OWNER],
      }),
    });
    await until(() => expect(field("Role").value).toBe("cashier"));
    expect(ticked()).toEqual(["Create invoices, estimates and sales documents", "Record payments", "Add and change clients and suppliers"]);
    type(field("Role"), "accountant");
    expect(ticked()).toHaveLength(5);
    type(field("Role"), "cashier");
    type(field("Name"), "Nimal");
    type(field("PIN (4 to 6 digits)"), "2468");
    await click(field("Create invoices, estimates and sales documents"));
    await click(button("Save"));
    await until(() => expect(path()).toBe("/sub-users"));
    expect(commands()).toEqual([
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
    const { path } = await renderRoutes({
      at: "/sub-users/new",
      shop: fakeShop({
        staffForm: { member: null, partners: [] },
        staffCreate: (args: { name: string }) =>
          args.name === "" ? refuse("staff.name_required") : refuse("staff.invalid_pin"),
      }),
    });
    await until(() => button("Save"));
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Name"))).toBe("Enter a name."));
    type(field("Name"), "Nimal");
    type(field("PIN (4 to 6 digits)"), "12");
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("PIN (4 to 6 digits)"))).toBe("A PIN is 4 to 6 digits."));
    expect(fieldMessage(field("Name"))).toBeNull();
    expect(path()).toBe("/sub-users/new");
  });

  it("refuses a pasted text beyond a field's limit under the field, and will not save it", async () => {
    const { commands } = await renderRoutes({
      at: "/sub-users/new",
      shop: fakeShop({ staffForm: { member: null, partners: [] }, staffCreate: person({ id: "new", name: "Nimal" }) }),
    });
    await until(() => button("Save"));
    type(field("Name"), "Nimal");
    type(field("PIN (4 to 6 digits)"), "2468");
    const cases: [string, string, string][] = [
      ["Phone", "+94 77 123 4567 ".repeat(20), "A phone number can have at most 20 characters."],
      ["Name", "N".repeat(61), "This field can have at most 60 characters."],
      ["Email", `${"a".repeat(250)}@b.lk`, "This field can have at most 254 characters."],
    ];
    for (const [label, text, refusal] of cases) {
      type(field(label), text);
      expect(field(label).value, label).toBe(text);
      expect(fieldMessage(field(label)), label).toBe(refusal);
      await click(button("Save"));
      await settle();
      expect(commands(), label).toEqual([]);
      expect(document.activeElement, label).toBe(field(label));
      type(field(label), label === "Name" ? "Nimal" : "");
    }
    // One keystroke beyond the limit is simply not taken.
    type(field("Name"), "N".repeat(60));
    type(field("Name"), "N".repeat(61));
    expect(field("Name").value).toBe("N".repeat(60));
    expect(fieldMessage(field("Name"))).toBeNull();
  });

  it("turns a person off, and saves their changes and then their new PIN", async () => {
    const member = person({ id: "s1", name: "Nimal", phone: "0771234567", partnerId: "p1" });
    const { path, commands } = await renderRoutes({
      at: "/sub-users/s1",
      shop: fakeShop({
        staffForm: { member, partners: [{ id: "p1", name: "Kamal" }] },
        staffUpdate: member,
        staffSetPin: member,
        staffSetActive: { ...member, active: false },
        staffList: [OWNER, member],
      }),
    });
    await until(() => expect(field("Partner").value).toBe("p1"));
    expect(field("New PIN (leave empty to keep)").value).toBe("");
    await click(button("Turn off"));
    await until(() => expect(commands()).toHaveLength(1));
    type(field("Email"), "nimal@shop.lk");
    type(field("New PIN (leave empty to keep)"), "5678");
    await click(button("Save"));
    await until(() => expect(path()).toBe("/sub-users"));
    expect(commands()).toEqual([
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
