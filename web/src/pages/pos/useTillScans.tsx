// Products coming into the sale: from the scanner, from Enter in the search box and from the
// grid. A code's answer (see scanStep) adds the product or the unit it names, opens the
// variants of a parent, offers to make a product for an unknown code, or says why it cannot
// be added. Scans made while a sale is being saved are held by the save (useTillSave).
import { useNavigate } from "@tanstack/react-router";
import { useRef, useState, type MutableRefObject } from "react";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { isPopupOpen } from "../../shell/shortcuts";
import { useAccess } from "../../shell/StaffSession";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { VariantChooser, type EditorProduct, type ScanAnswer } from "../documents/public";
import { NoProductDialog } from "./TillDialogs";
import { useTillCalls, type GridProduct } from "./queries";
import { scanStep } from "./tillRules";
import type { TillDraft } from "./useTillDraft";

const NOTHING_SCANNED = "Nothing was scanned. Close the window that is open, then scan again.";

export function useTillScans(p: {
  cart: Pick<TillDraft, "addProduct" | "addUnit">;
  setSearch: (text: string) => void;
  setFailure: (text: string | null) => void;
  savingRef: MutableRefObject<boolean>;
  held: MutableRefObject<string[]>;
}) {
  const { cart, setSearch, setFailure, savingRef, held } = p;
  const { addProduct, addUnit } = cart;
  const calls = useTillCalls();
  const navigate = useNavigate();
  const canProducts = useAccess().allows("products");
  const [noProduct, setNoProduct] = useState<string | null>(null);
  const [variantsOf, setVariantsOf] = useState<EditorProduct | null>(null);

  const pickFromGrid = async (row: GridProduct) => {
    try {
      const product = await calls.product(row.id);
      if (!product) return;
      if (product.variantParent) setVariantsOf(product);
      else addProduct(product);
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  // A code's answer, from the scanner or from Enter in the search box (see scanStep).
  const takeAnswer = (from: "scanner" | "searchBox", answer: ScanAnswer, code: string) => {
    const next = scanStep(from, answer.kind);
    if (from === "searchBox" && (next === "add" || next === "unit" || next === "variants")) setSearch("");
    switch (next) {
      case "askNew":
        setNoProduct((answer.kind === "unknown" ? answer.code : null) ?? code);
        return next;
      case "variants":
        if (answer.kind === "variants") setVariantsOf(answer.parent);
        return next;
      case "refuse":
        if (answer.kind === "refuse" || answer.kind === "ambiguous") setFailure(answer.text);
        return next;
      case "unit":
        if (answer.kind === "unit") addUnit(answer.product, answer.unit);
        return next;
      case "add":
        if (answer.kind === "add") addProduct(answer.product);
        return next;
      default:
        return next;
    }
  };

  const takeScan = async (code: string) => {
    try {
      takeAnswer("scanner", await calls.scan(code), code);
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  // Enter in the search box: a code (barcode, product code or serial number) adds what it
  // names; otherwise a text that finds exactly one product adds it. Anything else leaves the
  // search as typed, with its products in the grid.
  const enterSearch = async (text: string) => {
    if (savingRef.current) return;
    try {
      if (takeAnswer("searchBox", await calls.scan(text), text) !== "search") return;
      const found = await calls.find(text, 2);
      if (found.rows.length === 1 && !found.more) {
        setSearch("");
        await pickFromGrid(found.rows[0]);
      }
    } catch (e) {
      setFailure(errorText(e));
    }
  };

  useScanHandler(
    (code) => {
      // Scans while a sale is being saved wait for the next one.
      if (savingRef.current) {
        held.current.push(code);
        return;
      }
      if (isPopupOpen()) {
        toasts.info(NOTHING_SCANNED);
        return;
      }
      void takeScan(code);
    },
    true,
    { anywhere: true },
  );

  // The grid's two calls, one object for the page's life, so that the grid is not drawn
  // again with each draw of the till.
  const latestGrid = useRef({ pickFromGrid, enterSearch });
  latestGrid.current = { pickFromGrid, enterSearch };
  const [gridActs] = useState(() => ({
    pick: (row: GridProduct) => void latestGrid.current.pickFromGrid(row),
    enter: (text: string) => void latestGrid.current.enterSearch(text),
  }));

  const dialogs = (
    <>
      <VariantChooser
        parent={variantsOf}
        priceKey="saleRate"
        onChoose={(variant) => {
          setVariantsOf(null);
          addProduct(variant);
        }}
        onClose={() => setVariantsOf(null)}
      />
      <NoProductDialog
        code={noProduct}
        canAdd={canProducts}
        onAdd={(code) => {
          setNoProduct(null);
          void navigate({ to: "/products/new", search: { barcode: code } } as never);
        }}
        onClose={() => setNoProduct(null)}
      />
    </>
  );

  return { takeScan, gridActs, dialogs };
}
