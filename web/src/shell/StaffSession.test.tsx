// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeHost, fakeShop, refuse, render, STAFF_MODE_OFF_SESSION, until } from "../../testing/pageKit";
import { StaffSessionProvider } from "./StaffSession";

function seat() {
  return (
    <StaffSessionProvider switchUser={<p data-testid="switch">Who is it?</p>}>
      {(access) => <p data-testid="seat">{access.allows("sales.create") ? "can sell" : "cannot sell"}</p>}
    </StaffSessionProvider>
  );
}

const shown = (id: string) => document.querySelector(`[data-testid=${id}]`);

afterEach(() => vi.restoreAllMocks());

describe("staff session at the start", () => {
  it("is the session staffStart answers: nothing waits for a read of it", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const staffMode = { mode: true, ownPc: false, active: null, linkedPartnerId: null };
    const shop = fakeShop({ staffStart: staffMode, staffSession: refuse("test.not_read") });
    await render(seat(), { shop });
    await until(() => expect(shown("switch")).not.toBeNull());
    expect(shown("seat")).toBeNull();
    expect(shop.commands.map((c) => c.name)).toEqual(["staffStart"]);
  });

  it("a start that is refused: the session is read as it is", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const shop = fakeShop({ staffStart: refuse("staff.no_facts"), staffSession: STAFF_MODE_OFF_SESSION });
    await render(seat(), { shop });
    await until(() => expect(shown("seat")?.textContent).toBe("can sell"));
  });
});

describe("staff session and the signed-in account", () => {
  const snapshot = (shop: object | null) => ({
    ready: true,
    account: { id: "a1", email: "me@shop.test", name: "Me", picture: null },
    shop,
    pending: false,
    endedBy: null,
    gate: shop ? "app" : "choose",
  });

  it("an owner's account sends the waiting owner PIN", async () => {
    const host = fakeHost({
      account_state: snapshot({ id: "s1", name: "Shop", type: null, role: "owner" }),
      owner_pin_flush: true,
    });
    const shop = fakeShop({ staffStart: STAFF_MODE_OFF_SESSION, staffSession: STAFF_MODE_OFF_SESSION });
    await render(seat(), { shop });
    await until(() => expect(host.calls.map((c) => c.command)).toContain("owner_pin_flush"));
  });

  it("a staff member's own PC by the account never shows the switch-user screen", async () => {
    fakeHost({
      account_state: snapshot({
        id: "s1",
        name: "Shop",
        type: null,
        role: "staff",
        memberId: "m1",
        staffRole: "cashier",
        permissions: ["sales.create"],
      }),
    });
    const waiting = { mode: true, ownPc: false, active: null, linkedPartnerId: null };
    const shop = fakeShop({ staffStart: waiting, staffSession: waiting });
    await render(seat(), { shop });
    await until(() => expect(shown("seat")?.textContent).toBe("cannot sell"));
    expect(shown("switch")).toBeNull();
  });
});
