// @vitest-environment jsdom
// /account: the screen for where the account stands, from the host's snapshot.
import { describe, expect, it } from "vitest";
import {
  alertText,
  button,
  click,
  fakeHost,
  field,
  fieldMessage,
  getByRole,
  hostFailure,
  renderRoutes,
  settle,
  type,
  until,
} from "../../../testing/pageKit";

const snapshot = (p: Record<string, unknown>) => ({
  ready: true,
  account: { id: "a1", email: "owner@shop.test", name: "Nimal Perera", picture: null },
  shop: null,
  pending: false,
  endedBy: null,
  gate: "choose",
  ...p,
});

const PNG = "data:image/png;base64,iVBORw0KGgo=";

describe("account screens", { timeout: 20_000 }, () => {
  it("signs in through the browser; a refusal shows its text, a cancel adds none", async () => {
    const host = fakeHost({
      account_state: snapshot({ account: null, gate: "signIn", endedBy: "session_revoked" }),
      account_sign_in: { ok: false, code: "offline" },
    });
    await renderRoutes({ at: "/account" });
    await until(() => expect(alertText()).toBe("You were signed out. Please sign in again."));
    await click(getByRole("checkbox", "Send me news and offers from VORN POS"));
    await click(button("Sign in with Google"));
    await until(() => expect(alertText()).toBe("No internet connection. The first sign-in needs the internet."));
    expect(host.calls.filter((c) => c.command === "account_sign_in")).toEqual([
      { command: "account_sign_in", args: { marketingConsent: true } },
    ]);
    host.answer("account_sign_in", { ok: false, code: "cancelled" });
    await click(button("Sign in with Google"));
    await until(() => expect(alertText()).toBe("You were signed out. Please sign in again."));
    expect(host.calls.filter((c) => c.command === "account_sign_in")).toHaveLength(2);
  });

  it("joins with a code typed in any case, and refuses a short one without asking", async () => {
    const host = fakeHost({ account_state: snapshot({}), team_accept: hostFailure("invite_expired") });
    await renderRoutes({ at: "/account" });
    await until(() => field("Invite code"));
    type(field("Invite code"), "ab12 cd3");
    expect(field("Invite code").value).toBe("AB12-CD3");
    await click(button("Join the shop"));
    await until(() => expect(fieldMessage(field("Invite code"))).toBe("The code has 8 letters and numbers."));
    expect(host.calls.filter((c) => c.command === "team_accept")).toEqual([]);
    type(field("Invite code"), "ab12 cd34");
    await click(button("Join the shop"));
    await until(() => expect(fieldMessage(field("Invite code"))).toBe("This code has expired. Ask the owner for a new one."));
    expect(host.calls.filter((c) => c.command === "team_accept")).toEqual([{ command: "team_accept", args: { code: "AB12-CD34" } }]);
  });

  it("waits for approval: shows the account and this PC, and asks again", async () => {
    const host = fakeHost({
      account_state: snapshot({ gate: "waiting", pending: true }),
      device_name: "  ",
      account_check_approval: hostFailure("device_rejected"),
    });
    await renderRoutes({ at: "/account" });
    await until(() => expect(getByRole("region", "Waiting for approval").textContent).toContain("This PCThis PC"));
    await click(button("Check again"));
    await until(() => expect(alertText()).toBe("This PC was not approved."));
    expect(host.calls.filter((c) => c.command === "account_check_approval")).toHaveLength(1);
  });
});

describe("profile", { timeout: 20_000 }, () => {
  it("shows the owner with the host's picture, and deletes the account after the owner's warning", async () => {
    const owner = snapshot({ gate: "app", shop: { id: "s", name: "Lanka Mart", type: null, role: "owner" } });
    const host = fakeHost({
      account_state: owner,
      account_picture: PNG,
      account_delete: snapshot({ account: null, gate: "signIn" }),
    });
    await renderRoutes({ at: "/account" });
    await until(() => expect(getByRole("region", "Signed in as").querySelector("img")?.getAttribute("src")).toBe(PNG));
    expect(getByRole("region", "Signed in as").textContent).toContain("Lanka Mart · Owner");
    await click(button("Delete account"));
    const ask = getByRole("alertdialog", "Delete your account?");
    expect(ask.textContent).toContain("all your staff lose access");
    await click(button("Delete account", ask));
    await until(() => expect(host.calls.map((c) => c.command)).toContain("account_delete"));
    await until(() => button("Sign in with Google"));
  });

  it("warns a staff member of what they lose, and keeps the profile when deleting fails", async () => {
    const staff = snapshot({
      gate: "app",
      shop: { id: "s", name: "Lanka Mart", type: null, role: "staff", memberId: "m1", staffRole: "cashier", permissions: [] },
    });
    fakeHost({ account_state: staff, account_picture: null, account_delete: hostFailure("offline") });
    await renderRoutes({ at: "/account" });
    await until(() => button("Delete account"));
    await click(button("Delete account"));
    const ask = getByRole("alertdialog", "Delete your account?");
    expect(ask.textContent).toContain("You only lose access to the shop.");
    await click(button("Delete account", ask));
    await settle(100);
    expect(document.querySelector('[role="alertdialog"]')).toBeNull();
    expect(document.body.textContent).toContain("Lanka Mart · Cashier");
  });
});
