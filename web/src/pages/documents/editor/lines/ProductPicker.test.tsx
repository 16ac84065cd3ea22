// @vitest-environment jsdom
import { useState } from "react";
import { describe, expect, it } from "vitest";
import { allByRole, fakeShop, field, press, render, settle, type, until } from "../../../../../testing/pageKit";
import type { DataClient } from "../../../../data/dataClient";
import { DataProvider } from "../../../../data/queryCacheHooks";
import type { EditorProduct } from "../../queries";
import { ProductPicker, SEARCH_DELAY_MS } from "./ProductPicker";

const product = (id: string, name: string): EditorProduct => ({
  id,
  name,
  code: null,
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

describe("the product picker", () => {
  it("shows only the newest search's answer, whatever order the answers come in", async () => {
    const shop = fakeShop();
    // Searches wait until the test answers them.
    const asked: { search: string; answer: (rows: EditorProduct[]) => void }[] = [];
    const client = Object.create(shop.client) as DataClient;
    client.query = ((name: string, args: { search: string }) =>
      name === "editorProducts"
        ? new Promise<unknown>((answer) => asked.push({ search: args.search, answer }))
        : shop.client.query(name as never, args)) as DataClient["query"];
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
});
