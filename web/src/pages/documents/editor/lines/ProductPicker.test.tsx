// @vitest-environment jsdom
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { allByRole, fakeShop, field, press, render, settle, type, until } from "../../../../../testing/pageKit";
import { anyCalls, type DataClient } from "../../../../data/dataClient";
import type { QueryName } from "../../../../data/operations";
import { DataProvider } from "../../../../data/queryCacheHooks";
import type { EditorProduct } from "../../queries";
import { ProductPicker, SEARCH_DELAY_MS } from "./ProductPicker";

const product = (id: string, name: string): EditorProduct => ({
  id,
  name,
  code: null,
  barcode: null,
  unit: "Pcs",
  kind: "item",
  saleRate: 1000,
  buyRate: 800,
  commissionBp: 0,
  inventoryEnabled: false,
  onHand: 0,
  variantParent: false,
  ownerPartnerId: null,
  trackSerials: false,
  batchMode: "off",
  trackMadeOn: false,
});

// A picker whose searches wait until the test answers them; `picked` holds the ids picked,
// and "free" for a line kept as typed.
async function pickerWithHeldSearches() {
  const shop = fakeShop();
  const asked: { search: string; answer: (rows: EditorProduct[]) => void }[] = [];
  const client = Object.create(shop.client) as DataClient;
  client.query = ((name: string, args: { search: string }) =>
    name === "editorProducts"
      ? new Promise<unknown>((answer) => asked.push({ search: args.search, answer }))
      : anyCalls(shop.client).query(name as QueryName, args)) as DataClient["query"];
  const picked: string[] = [];
  function Box() {
    const [text, setText] = useState("");
    return (
      <ProductPicker
        config={{ pick: null, priceKey: "saleRate" }}
        label="Item"
        text={text}
        onText={setText}
        onPick={(p) => picked.push(p.id)}
        onEnter={() => picked.push("free")}
      />
    );
  }
  await render(
    <DataProvider client={client}>
      <Box />
    </DataProvider>,
  );
  return { asked, picked };
}

describe("the product picker", () => {
  it("shows only the newest search's answer, whatever order the answers come in", async () => {
    const { asked, picked } = await pickerWithHeldSearches();
    type(field("Item"), "ph");
    await settle(SEARCH_DELAY_MS + 30);
    type(field("Item"), "pho");
    await settle(SEARCH_DELAY_MS + 30);
    expect(asked.map((a) => a.search)).toEqual(["ph", "pho"]);
    asked[1].answer([product("phone", "Nova Phone")]);
    await settle();
    asked[0].answer([product("pen", "Blue Pen"), product("phial", "Phial")]);
    await settle();
    await until(() => expect(allByRole("option").map((o) => o.textContent)).toEqual([expect.stringContaining("Nova Phone")]));
    press("Enter", {}, field("Item"));
    await settle();
    expect(picked).toEqual(["phone"]);
  });

  it("takes a scanned code's own product when its Enter comes before the search answers", async () => {
    // The list shows the answer of the code's first digits when the rest and Enter arrive.
    const { asked, picked } = await pickerWithHeldSearches();
    type(field("Item"), "4790");
    await settle(SEARCH_DELAY_MS + 30);
    asked[0].answer([product("jam", "Jam"), product("treacle", "Treacle")]);
    await until(() => expect(allByRole("option")).toHaveLength(2));
    type(field("Item"), "4790200004");
    press("Enter", {}, field("Item"));
    await settle();
    // Enter's own search, then the typed text's search after the pause, answered newest first.
    await settle(SEARCH_DELAY_MS + 30);
    expect(asked.map((a) => a.search)).toEqual(["4790", "4790200004", "4790200004"]);
    asked[2].answer([product("treacle", "Treacle")]);
    await settle();
    asked[1].answer([product("treacle", "Treacle")]);
    await until(() => expect(picked).toEqual(["treacle"]));
  });
});
