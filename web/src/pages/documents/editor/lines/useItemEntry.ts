// The item box's side of the lines: the text typed, the product picked or scanned (with its
// variants chosen first), a free line typed, and the state the page hears of while the box
// holds text. A new line goes on top; the box takes the focus back after a pick.
import { useRouter } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import { useScanHandler } from "../../../../shell/kit/useScanHandler";
import { toasts } from "../../../../shell/toasts";
import { errorText } from "../../../../strings/messages";
import type { ProductChoice } from "../../model/draftModel";
import { useEditorReads, type EditorProduct } from "../../queries";
import type { EditorSession } from "../editorSession";
import { addedLineExtra } from "./lineRules";
import { priceOf } from "./ProductPicker";

export interface Message {
  text: string;
  tone: "error" | "info";
  action?: { label: string; run: () => void };
}

const TOP = () => 0;

// The draft model's view of a product: no unit or code rather than null ones.
const asChoice = (product: EditorProduct): ProductChoice => ({
  ...product,
  unit: product.unit ?? undefined,
});
const NOTHING_SCANNED = "Nothing was scanned. Close the window that is open, then scan again.";

const dialogOpen = () => document.querySelector('[role="dialog"],[role="alertdialog"]') !== null;

export function useItemEntry(s: EditorSession, setMessage: (message: Message | null) => void, canProducts: boolean) {
  const { config, model } = s;
  const reads = useEditorReads();
  const router = useRouter({ warn: false });
  const [text, setText] = useState("");
  const [boxRefusal, setBoxRefusal] = useState<string | null>(null);
  const [variantsOf, setVariantsOf] = useState<{ parent: EditorProduct; from: "pick" | "scan" } | null>(null);
  const [added, setAdded] = useState<string | null>(null);
  const box = useRef<HTMLInputElement | null>(null);

  // The page hears of every change of the item box, in order. Comparing with the page's state
  // instead would read a state one draw old: a scanner types its code into the box and the
  // scanner input puts the old text back before the page has drawn the first change, so the
  // page would be left holding "pending" for a box that is empty.
  const entryPending = text.trim() !== "";
  const reported = useRef(s.page.entryPending);
  useEffect(() => {
    if (reported.current === entryPending) return;
    reported.current = entryPending;
    s.setPage({ entryPending });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entryPending]);

  const extraFor = (product: EditorProduct, picked: boolean) =>
    addedLineExtra(config, s.view.repairJob?.technician, product, picked);

  const addPicked = (product: EditorProduct) => {
    let key = "";
    s.change((m) => {
      const price = priceOf(product, config.priceKey);
      key = m.addLine(
        {
          productId: product.id,
          description: product.name,
          ...(product.unit ? { unit: product.unit } : {}),
          ...(product.code ? { code: product.code } : {}),
          ...(product.kind === "service" ? { service: true } : {}),
          qty: 1000,
          rate: price,
          listRate: price,
          ...extraFor(product, true),
        },
        TOP,
      );
    });
    setAdded(key);
    setText("");
    setBoxRefusal(null);
    setMessage(null);
    box.current?.focus();
  };

  const onPick = (product: EditorProduct) => {
    if (product.variantParent) setVariantsOf({ parent: product, from: "pick" });
    else addPicked(product);
  };

  const addScanned = (product: EditorProduct) => {
    s.change((m) => m.addProduct(asChoice(product), config.priceKey, TOP, extraFor(product, false)));
    setMessage(null);
  };

  const use = config.partyKind === "supplier" ? "buy" : config.serialMode === "pick" ? "sell" : "deliver";

  useScanHandler(
    (code) => {
      if (dialogOpen()) {
        toasts.info(NOTHING_SCANNED);
        return;
      }
      void reads
        .scan(code, use)
        .then((answer) => {
          if (answer.kind === "empty") return;
          setMessage(null);
          switch (answer.kind) {
            case "unknown":
              setMessage({
                text: `No Product found with the Barcode ${answer.code ?? code}`,
                tone: "error",
                ...(canProducts
                  ? {
                      action: {
                        label: "Add Product",
                        run: () =>
                          void router?.navigate({ to: "/products/new", search: { barcode: code } } as never),
                      },
                    }
                  : {}),
              });
              return;
            case "variants":
              setVariantsOf({ parent: answer.parent, from: "scan" });
              return;
            case "refuse":
              setMessage({ text: answer.text, tone: "error" });
              return;
            case "ambiguous":
              if (answer.search) {
                setText(answer.search);
                box.current?.focus();
              }
              setMessage({ text: answer.text, tone: "error" });
              return;
            case "unit": {
              const taken = model.state.lines.some((l) => l.serialIds?.includes(answer.unit.id));
              if (taken) {
                setMessage({ text: `Serial number ${answer.unit.serial} is already on the bill.`, tone: "error" });
                return;
              }
              s.change((m) => m.addSerial(asChoice(answer.product), config.priceKey, answer.unit, TOP, extraFor(answer.product, false)));
              return;
            }
            default:
              addScanned(answer.product);
          }
        })
        .catch((failure: unknown) => setMessage({ text: errorText(failure), tone: "error" }));
    },
    !s.readOnly,
    { anywhere: true },
  );

  const onVariant = (variant: EditorProduct) => {
    const from = variantsOf?.from;
    setVariantsOf(null);
    if (from === "pick") {
      addPicked(variant);
      return;
    }
    if (use === "buy" && variant.kind === "service" && !variant.inventoryEnabled) {
      setMessage({ text: errorText({ code: "document.service_not_bought" }), tone: "error" });
      return;
    }
    addScanned(variant);
  };

  const onEnter = (typed: string) => {
    let key = "";
    s.change((m) => {
      key = m.addLine({ description: typed.trim(), qty: 1000, rate: 0 }, TOP);
    });
    setAdded(key);
    setText("");
    setMessage(null);
  };

  return {
    text,
    setText,
    boxRefusal,
    variantsOf,
    closeVariants: () => setVariantsOf(null),
    added,
    box,
    addPicked,
    onPick,
    onVariant,
    onEnter,
  };
}
