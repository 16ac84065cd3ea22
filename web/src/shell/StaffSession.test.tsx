// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { fakeShop, refuse, render, STAFF_MODE_OFF_SESSION, until } from "../../testing/pageKit";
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
