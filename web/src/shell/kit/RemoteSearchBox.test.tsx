// @vitest-environment jsdom
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { allByRole, click, fakeShop, field, focus, press, render, settle, type, until } from "../../../testing/pageKit";
import { useDataClient } from "../../data/queryCacheHooks";
import { partyOptionsSource, type PartyOption } from "../queries";
import { RemoteSearchBox, SEARCH_WAIT_MS, type RemotePage, type RemoteSource } from "./RemoteSearchBox";

interface Row {
  id: string;
  name: string;
}

// A source whose answers the test gives, one search at a time, in any order.
function heldSource() {
  const asked: { search: string; cursor: unknown; answer(page: RemotePage<Row>): void; fail(): void }[] = [];
  const source: RemoteSource<Row> = {
    key: (r) => r.id,
    label: (r) => r.name,
    load: (search, cursor) =>
      new Promise((answer, fail) => asked.push({ search, cursor, answer, fail: () => fail(new Error("gone")) })),
  };
  return { source, asked };
}

const page = (...names: string[]): RemotePage<Row> => ({
  options: names.map((name) => ({ id: name, name })),
  more: false,
  next: null,
});

const optionTexts = () => allByRole("option").map((o) => o.textContent);

function Box(p: { source: RemoteSource<Row>; create?: (text: string) => void; picked?: (row: Row) => void }) {
  const [value, setValue] = useState<Row | null>(null);
  return (
    <RemoteSearchBox
      source={p.source}
      value={value}
      onChange={(row) => {
        setValue(row);
        p.picked?.(row);
      }}
      label="Client Name"
      emptyText="No match"
      create={p.create && { label: () => "Add This Client", run: p.create }}
    />
  );
}

describe("the search box with remote options", () => {
  it("shows only the newest search's answer when older answers come back late", async () => {
    const { source, asked } = heldSource();
    await render(<Box source={source} />);
    const box = field("Client Name");
    type(box, "al");
    await settle(SEARCH_WAIT_MS + 30);
    type(box, "ali");
    await settle(SEARCH_WAIT_MS + 30);
    expect(asked.map((a) => a.search)).toEqual(["al", "ali"]);

    // The older search answers after the newer one was sent: nothing of it is shown.
    await settle(0);
    asked[0].answer(page("Alan", "Alma"));
    await settle();
    expect(optionTexts()).toEqual([]);
    asked[1].answer(page("Alice"));
    await until(() => expect(optionTexts()).toEqual(["Alice"]));
    // Nor does a late failure of an older one clear the newest list.
    type(box, "alic");
    await settle(SEARCH_WAIT_MS + 30);
    type(box, "alice");
    await settle(SEARCH_WAIT_MS + 30);
    asked[3].answer(page("Alice Brown"));
    await until(() => expect(optionTexts()).toEqual(["Alice Brown"]));
    asked[2].fail();
    await settle();
    expect(optionTexts()).toEqual(["Alice Brown"]);
  });

  it("waits for typing to pause before searching", async () => {
    const { source, asked } = heldSource();
    await render(<Box source={source} />);
    const box = field("Client Name");
    for (const text of ["s", "sa", "sam"]) {
      type(box, text);
      await settle(20);
    }
    await settle(SEARCH_WAIT_MS + 30);
    expect(asked.map((a) => a.search)).toEqual(["sam"]);
  });

  it("loads the next page once when the highlight nears the end", async () => {
    const { source, asked } = heldSource();
    await render(<Box source={source} />);
    focus(field("Client Name"));
    type(field("Client Name"), "c");
    await settle(SEARCH_WAIT_MS + 30);
    const names = Array.from({ length: 8 }, (_, i) => `C${i}`);
    asked[0].answer({ ...page(...names), more: true, next: "after-C7" });
    await until(() => expect(optionTexts()).toHaveLength(8));
    for (let i = 0; i < 4; i++) press("ArrowDown");
    await settle();
    expect(asked.slice(1).map((a) => [a.search, a.cursor])).toEqual([["c", "after-C7"]]);
    press("ArrowDown");
    await settle();
    expect(asked).toHaveLength(2);
    asked[1].answer(page("C8", "C9"));
    await until(() => expect(optionTexts()).toEqual([...names, "C8", "C9"]));
  });

  it("picks with Enter, offers to create the typed text, and says when nothing matched", async () => {
    const { source, asked } = heldSource();
    const made: string[] = [];
    const picked: string[] = [];
    await render(<Box source={source} create={(t) => made.push(t)} picked={(r) => picked.push(r.name)} />);
    const box = field("Client Name");
    type(box, "  Nadia ");
    await settle(SEARCH_WAIT_MS + 30);
    asked[0].answer(page());
    await until(() => expect(optionTexts()).toEqual(["Add This Client"]));
    await click(allByRole("option")[0]);
    expect(made).toEqual(["Nadia"]);

    const { source: plain, asked: plainAsked } = heldSource();
    document.body.innerHTML = "";
    await render(<Box source={plain} picked={(r) => picked.push(r.name)} />);
    const second = field("Client Name");
    focus(second);
    type(second, "zz");
    await settle(SEARCH_WAIT_MS + 30);
    plainAsked[0].answer(page());
    await until(() => expect(allByRole("listbox")[0].textContent).toBe("No match"));
    type(second, "bo");
    await settle(SEARCH_WAIT_MS + 30);
    plainAsked[1].answer(page("Bob", "Bora"));
    await until(() => expect(optionTexts()).toEqual(["Bob", "Bora"]));
    press("ArrowDown");
    press("Enter");
    expect(picked).toEqual(["Bora"]);
    expect(second.value).toBe("Bora");
    expect(second.getAttribute("aria-expanded")).toBe("false");
  });

  it("sends a party search to the worker as typed, wildcards and all", async () => {
    const shop = fakeShop({
      partyOptions: { rows: [{ id: "p1", name: "50% Off Traders", phone: "0771", cursor: ["50% Off Traders", "p1"] }], more: false },
    });
    function PartyBox() {
      const client = useDataClient();
      const [source] = useState(() => partyOptionsSource(client, "client"));
      const [value, setValue] = useState<PartyOption | null>(null);
      return <RemoteSearchBox source={source} value={value} onChange={setValue} label="Client Name" />;
    }
    await render(<PartyBox />, { shop });
    type(field("Client Name"), "50%");
    await until(() => expect(optionTexts()).toEqual(["50% Off Traders0771"]));
    expect(shop.queries.filter((q) => q.name === "partyOptions").map((q) => q.args)).toEqual([
      { kind: "client", search: "50%", after: null, limit: 50 },
    ]);
  });
});
