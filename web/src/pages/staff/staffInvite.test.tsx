// @vitest-environment jsdom
// The staff form on a PC signed in as the shop's owner: people join the shop's team by an
// invitation, and a team member's changes go to the team before this PC.
import { describe, expect, it } from "vitest";
import {
  alertText,
  button,
  click,
  fakeHost,
  fakeShop,
  field,
  fieldMessage,
  getByRole,
  hostFailure,
  queryByRole,
  refuse,
  renderRoutes,
  settle,
  type,
  until,
} from "../../../testing/pageKit";
import type { StaffView } from "./queries";
import { roleDefaults } from "./staffCatalogue";

const OWNER_ACCOUNT = {
  ready: true,
  account: { id: "a1", email: "owner@shop.test", name: "Nimal", picture: null },
  shop: { id: "shop1", name: "Lanka Mart", type: null, role: "owner" },
  pending: false,
  endedBy: null,
  gate: "app",
};

const person = (p: Partial<StaffView>): StaffView => ({
  id: "s1",
  name: "Kamal",
  phone: null,
  email: "kamal@gmail.com",
  role: "cashier",
  permissions: roleDefaults("cashier"),
  active: true,
  hasPin: false,
  lockedUntil: null,
  memberId: null,
  inviteId: null,
  pending: false,
  partnerId: null,
  ...p,
});

const INVITE = { id: "inv1", name: "Kamal", email: "kamal@gmail.com", role: "cashier", expiresAt: 0, sentAt: null };
const teamCalls = (host: ReturnType<typeof fakeHost>) => host.calls.filter((c) => c.command.startsWith("team_"));

async function newPersonForm(staffCreate: unknown = (a: { name: string }) => person({ id: "new", name: a.name })) {
  const routes = await renderRoutes({
    at: "/sub-users/new",
    shop: fakeShop({ staffForm: { member: null, partners: [] }, staffCreate, staffList: [] }),
  });
  await until(() => getByRole("radio", "Email a code"));
  return routes;
}

describe("inviting from the staff form", { timeout: 20_000 }, () => {
  it("offers only a PIN while this PC is not signed in as the owner", async () => {
    fakeHost({ account_state: { ...OWNER_ACCOUNT, shop: null, gate: "choose" } });
    await renderRoutes({ at: "/sub-users/new", shop: fakeShop({ staffForm: { member: null, partners: [] } }) });
    await until(() => field("PIN (4 to 6 digits)"));
    await settle(50);
    expect(queryByRole("radio", "Email a code")).toBeNull();
  });

  it("e-mails a code: the invitation first, then the waiting row with its id", async () => {
    const host = fakeHost({ account_state: OWNER_ACCOUNT, team_invite: { invite: INVITE, code: null } });
    const { path, commands } = await newPersonForm();
    expect(getByRole("radio", "Email a code").getAttribute("aria-checked")).toBe("true");
    expect(() => field("PIN (4 to 6 digits)")).toThrow();
    type(field("Name"), "Kamal");
    type(field("Email"), "kamal@gmail.com");
    await click(button("Save"));
    await until(() => expect(path()).toBe("/sub-users"));
    expect(teamCalls(host)).toEqual([
      {
        command: "team_invite",
        args: { name: "Kamal", role: "cashier", permissions: roleDefaults("cashier"), email: "kamal@gmail.com", deliver: "email" },
      },
    ]);
    expect(commands()).toEqual([
      {
        name: "staffCreate",
        args: {
          name: "Kamal",
          phone: "",
          email: "kamal@gmail.com",
          role: "cashier",
          permissions: roleDefaults("cashier"),
          partnerId: null,
          inviteId: "inv1",
        },
      },
    ]);
  });

  it("shows a code to hand over, and leaves once it is closed", async () => {
    const host = fakeHost({ account_state: OWNER_ACCOUNT, team_invite: { invite: INVITE, code: "AB12CD34" } });
    const { path } = await newPersonForm();
    await click(getByRole("radio", "Show a code"));
    type(field("Name"), "Kamal");
    type(field("Email"), "kamal@gmail.com");
    await click(button("Save"));
    await until(() => getByRole("dialog", "Invite code"));
    const dialog = getByRole("dialog", "Invite code");
    expect(dialog.textContent).toContain("AB12-CD34");
    expect(dialog.textContent).toContain("Works once, for 2 days");
    expect(teamCalls(host)[0].args.deliver).toBe("show");
    expect(path()).toBe("/sub-users/new");
    await click(button("Done", dialog));
    await until(() => expect(path()).toBe("/sub-users"));
  });

  it("asks for their Gmail before any invitation, and shows a refused invitation's text", async () => {
    const host = fakeHost({ account_state: OWNER_ACCOUNT, team_invite: hostFailure("mail_unavailable") });
    const { path, commands } = await newPersonForm();
    type(field("Name"), "Kamal");
    await click(button("Save"));
    await until(() =>
      expect(fieldMessage(field("Email"))).toBe("Enter their Gmail. The code works only for this Google account."),
    );
    expect(teamCalls(host)).toEqual([]);
    type(field("Email"), "kamal@gmail.com");
    await click(button("Save"));
    await until(() => expect(alertText()).toBe("The email could not be sent. Try again, or give a code instead."));
    expect(commands()).toEqual([]);
    expect(path()).toBe("/sub-users/new");
  });

  it("takes the invitation back when the row cannot be saved here", async () => {
    const host = fakeHost({ account_state: OWNER_ACCOUNT, team_invite: { invite: INVITE, code: null }, team_revoke: null });
    const { path } = await newPersonForm(refuse("staff.duplicate_name"));
    type(field("Name"), "Kamal");
    type(field("Email"), "kamal@gmail.com");
    await click(button("Save"));
    await until(() => expect(fieldMessage(field("Name"))).toBe("A staff member with this name already exists."));
    expect(teamCalls(host).map((c) => [c.command, c.args])).toEqual([
      ["team_invite", expect.objectContaining({ deliver: "email" })],
      ["team_revoke", { id: "inv1" }],
    ]);
    expect(path()).toBe("/sub-users/new");
  });
});

describe("a team member's changes", { timeout: 20_000 }, () => {
  const member = person({ id: "s1", memberId: "m1", hasPin: true });

  it("go to the team first; offline, nothing changes here", async () => {
    const host = fakeHost({ account_state: OWNER_ACCOUNT, team_update_member: hostFailure("offline") });
    const { commands } = await renderRoutes({
      at: "/sub-users/s1",
      shop: fakeShop({ staffForm: { member, partners: [] }, staffUpdate: member, staffSetActive: member, staffList: [member] }),
    });
    await until(() => expect(field("Name").value).toBe("Kamal"));
    type(field("Role"), "manager");
    await click(button("Save"));
    await until(() => expect(alertText()).toBe("Connect to the internet to change online staff."));
    await click(button("Turn off"));
    await settle(50);
    expect(commands()).toEqual([]);

    host.answer("team_update_member", { member: {} });
    await click(button("Turn off"));
    await until(() => expect(commands().map((c) => c.name)).toEqual(["staffSetActive"]));
    expect(teamCalls(host).map((c) => c.args)).toEqual([
      { id: "m1", name: "Kamal", role: "manager", permissions: roleDefaults("manager") },
      { id: "m1", status: "suspended" },
      { id: "m1", status: "suspended" },
    ]);
  });

  it("for a person still invited: a new code replaces the open invitation", async () => {
    const pending = person({ id: "s2", inviteId: "inv1", pending: true });
    const host = fakeHost({
      account_state: OWNER_ACCOUNT,
      team_revoke: null,
      team_invite: { invite: { ...INVITE, id: "inv2" }, code: "ZZ99YY88" },
    });
    const { commands } = await renderRoutes({
      at: "/sub-users/s2",
      shop: fakeShop({ staffForm: { member: pending, partners: [] }, staffSetInvite: pending, staffList: [pending] }),
    });
    await until(() => button("Make a new code"));
    await click(button("Make a new code"));
    await until(() => getByRole("dialog", "Invite code"));
    expect(getByRole("dialog", "Invite code").textContent).toContain("ZZ99-YY88");
    expect(teamCalls(host).map((c) => c.command)).toEqual(["team_revoke", "team_invite"]);
    expect(commands()).toEqual([{ name: "staffSetInvite", args: { id: "s2", inviteId: "inv2" } }]);
  });
});
