import { describe, expect, it } from "vitest";
import { HostCommandError } from "../../services/hostCommands";
import {
  accountScreen,
  accountText,
  checkInvite,
  checkInviteCode,
  deleteAccountText,
  failureCode,
  showInviteCode,
  teamFailureText,
} from "./accountRules";

describe("invite codes", () => {
  it.each([
    ["spaced-lower", "ab12 cd34", "AB12-CD34"],
    ["hyphen-kept-once", "AB12-CD34", "AB12-CD34"],
    ["any-separators", " a.b-1_2/c d3 4 ", "AB12-CD34"],
    ["cut-at-eight", "AB12CD34EF", "AB12-CD34"],
    ["four-no-hyphen", "ab12-", "AB12"],
    ["five", "ab12c", "AB12-C"],
    ["non-latin-dropped", "ab12é cd34", "AB12-CD34"],
  ])("%s", (_id, typed, shown) => {
    expect(showInviteCode(typed)).toBe(shown);
  });

  it.each([
    ["eight", "ab12 cd34", { code: "AB12-CD34" }],
    ["seven", "ab12 cd3", { error: "The code has 8 letters and numbers." }],
    ["separators-only", "-- --", { error: "The code has 8 letters and numbers." }],
  ])("checks %s", (_id, typed, result) => {
    expect(checkInviteCode(typed)).toEqual(result);
  });
});

describe("texts of the hosted service's codes", () => {
  it.each([
    ["offline", "other", "No internet connection. Connect and try again."],
    ["offline", "signIn", "No internet connection. The first sign-in needs the internet."],
    ["blocked", "signIn", "This network cannot reach the VORN POS server. Try another network."],
    ["timeout", "signIn", "Sign-in took too long. Try again."],
    ["invite_used", "other", "This code was already used."],
    ["mail_unavailable", "other", "The email could not be sent. Try again, or give a code instead."],
    ["device_rejected", "other", "This PC was not approved."],
    ["no_such_code", "other", "Unexpected answer from the server. Try again shortly."],
  ] as const)("%s (%s)", (code, during, text) => {
    expect(accountText(code, during)).toBe(text);
  });

  it("reads the code from the host's failure, and names every other failure server", () => {
    expect(failureCode(new HostCommandError("team_invite", "mail_unavailable"))).toBe("mail_unavailable");
    expect(failureCode(new HostCommandError("team_invite", ""))).toBe("server");
    expect(failureCode(new TypeError("Failed to fetch"))).toBe("server");
  });

  it("asks to connect when the team cannot be reached, else gives the code's text", () => {
    expect(teamFailureText(new HostCommandError("team_invite", "offline"))).toBe("Connect to the internet to change online staff.");
    expect(teamFailureText(new HostCommandError("team_invite", "member_exists"))).toBe("This person is already staff of this shop.");
  });
});

describe("what deleting the account costs, by role", () => {
  it.each([
    ["owner", ["for every device", "all your staff lose access", "Save a backup first"]],
    ["staff", ["only lose access to the shop"]],
    [null, ["removed from the server"]],
  ] as const)("%s", (role, phrases) => {
    const text = deleteAccountText(role);
    for (const p of phrases) expect(text).toContain(p);
    expect(text).toContain("The data on this PC stays.");
  });
});

describe("an invitation's details", () => {
  it.each([
    ["ok", "Kamal", "kamal@gmail.com", null],
    ["no-name", "  ", "kamal@gmail.com", "name"],
    ["no-email", "Kamal", "", "email"],
    ["no-domain-dot", "Kamal", "kamal@gmail", "email"],
    ["space-inside", "Kamal", "ka mal@gmail.com", "email"],
  ])("%s", (_id, name, email, field) => {
    expect(checkInvite(name, email)?.field ?? null).toBe(field);
  });
});

describe("the account screen for each gate", () => {
  it.each([
    ["signIn", "signIn"],
    ["waiting", "waiting"],
    ["choose", "choose"],
    ["app", "profile"],
    ["loading", "loading"],
    [undefined, "loading"],
  ])("%s", (gate, screen) => {
    expect(accountScreen(gate)).toBe(screen);
  });
});
