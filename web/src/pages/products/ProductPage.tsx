// /products/new, /products/:id, /products/:id/edit and the tab routes of a product: the
// details tab always, then the tabs the product's settings call for, each its own route.
// Someone who may not manage products sees the product read-only. A saved product can be
// archived (a stock product may stop tracking stock at once) and, in a shop with partners,
// have units moved to or from a partner.
import { Link, useNavigate, useParams, useRouterState } from "@tanstack/react-router";
import { useEffect, useState, type ReactNode } from "react";
import { formatQty } from "../../data/qty";
import { useAccess } from "../../shell/StaffSession";
import { Checkbox } from "../../shell/kit/Checkbox";
import { Dialog } from "../../shell/kit/Dialog";
import { QuantityField } from "../../shell/kit/NumberField";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { TextField } from "../../shell/kit/TextField";
import { toasts } from "../../shell/toasts";
import { errorText, messageText } from "../../strings/messages";
import { ProductDetails } from "./ProductDetails";
import { tabsOf, type ProductTab } from "./productRules";
import { useMoveToPartner, useProductArchive, useProductForm, useProductListHeader, useProductStock, type Named, type ProductRecord } from "./queries";
import { ProductBatchesTab } from "./lots/ProductBatchesTab";
import { ProductSerialsTab } from "./lots/ProductSerialsTab";
import { VariantsTab } from "./VariantsTab";

interface TabEntry {
  tab: ProductTab;
  label: string;
  // The route's last segment; "" for the details (the product's own path).
  segment: string;
  body: (p: { productId: string; readOnly: boolean }) => ReactNode;
}

// The tabs after the details, each shown when the product's settings call for it.
export const PRODUCT_TABS: TabEntry[] = [
  { tab: "serials", label: "Serial numbers", segment: "serials", body: (p) => <ProductSerialsTab {...p} /> },
  { tab: "batches", label: "Batches", segment: "batches", body: (p) => <ProductBatchesTab {...p} /> },
  { tab: "variants", label: "Sizes and colours", segment: "variants", body: (p) => <VariantsTab {...p} /> },
];

const BUILT = new Set<ProductTab>(["details", ...PRODUCT_TABS.map((t) => t.tab)]);

function tabOfPath(path: string): ProductTab {
  const last = path.split("/").filter(Boolean).at(-1);
  return PRODUCT_TABS.find((t) => t.segment === last)?.tab ?? "details";
}

function ArchiveDialog(p: { product: ProductRecord | null; onClose: () => void; onDone: () => void }) {
  const archive = useProductArchive();
  const [stopStock, setStopStock] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    setStopStock(false);
    setProblem(null);
  }, [p.product]);
  const run = async () => {
    if (!p.product) return;
    try {
      await archive.mutateAsync({ id: p.product.id, disableInventory: stopStock });
      toasts.success("Product archived");
      p.onDone();
    } catch (e) {
      setProblem(errorText(e));
    }
  };
  return (
    <Dialog
      open={p.product !== null}
      role="alertdialog"
      title="Archive product"
      text="This product will be hidden from lists and pickers, with its sizes and colours. Its bills and stock history stay."
      busy={archive.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={archive.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-danger" onClick={() => void run()} disabled={archive.isPending}>
            Archive
          </button>
        </>
      }
    >
      {p.product?.inventoryEnabled && <Checkbox label="Also stop tracking stock" checked={stopStock} onChange={setStopStock} />}
      {problem && (
        <p role="alert" className="text-sm text-danger">
          {problem}
        </p>
      )}
    </Dialog>
  );
}

function MoveStockDialog(p: { product: ProductRecord | null; partners: Named[]; onClose: () => void }) {
  const move = useMoveToPartner();
  const stock = useProductStock(p.product?.id ?? null).data;
  const [direction, setDirection] = useState<"to" | "from">("to");
  const [partnerId, setPartnerId] = useState("");
  const [qty, setQty] = useState<number | null>(null);
  const [note, setNote] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  useEffect(() => {
    setDirection("to");
    setPartnerId(p.partners[0]?.id ?? "");
    setQty(null);
    setNote("");
    setProblem(null);
  }, [p.product, p.partners]);
  const run = async () => {
    if (!p.product) return;
    if (qty === null || qty <= 0) return setProblem("Enter a quantity above 0.");
    try {
      await move.mutateAsync({ productId: p.product.id, partnerId, qty: direction === "to" ? qty : -qty, note: note.trim() === "" ? null : note.trim() });
      toasts.success("Stock moved");
      p.onClose();
    } catch (e) {
      setProblem(errorText(e));
    }
  };
  return (
    <Dialog
      open={p.product !== null}
      title="Move stock"
      text={p.product && stock ? `${p.product.name}: ${formatQty(stock.onHand)} ${stock.unit} on hand` : undefined}
      busy={move.isPending}
      onClose={p.onClose}
      footer={
        <>
          <button type="button" className="btn" onClick={p.onClose} disabled={move.isPending}>
            Cancel
          </button>
          <button type="button" className="btn-primary" onClick={() => void run()} disabled={move.isPending || partnerId === ""}>
            Move
          </button>
        </>
      }
    >
      <SegmentedChoice
        label="Direction"
        options={[
          { value: "to", label: "To partner" },
          { value: "from", label: "From partner" },
        ]}
        value={direction}
        onChange={(d) => setDirection(d as "to" | "from")}
      />
      <SelectField label="Partner" value={partnerId} options={p.partners.map((x) => ({ value: x.id, label: x.name }))} onChange={setPartnerId} />
      <QuantityField label="Quantity" value={qty} onChange={(v) => (setQty(v), setProblem(null))} />
      <TextField label="Note" maxLength={200} value={note} onChange={setNote} />
      {problem && (
        <p role="alert" className="text-sm text-danger">
          {problem}
        </p>
      )}
    </Dialog>
  );
}

export default function ProductPage() {
  const navigate = useNavigate();
  const params: { id?: string } = useParams({ strict: false });
  const id = params.id ?? null;
  const location = useRouterState({ select: (s) => s.location });
  const access = useAccess();
  const readOnly = !access.allows("products");
  const form = useProductForm(id);
  const header = useProductListHeader(null).data;
  const [archiving, setArchiving] = useState<ProductRecord | null>(null);
  const [moving, setMoving] = useState<ProductRecord | null>(null);
  const startBarcode = id === null ? (new URLSearchParams(location.searchStr).get("barcode") ?? "") : "";

  if (form.isError) return <p role="alert">{errorText(form.error)}</p>;
  if (!form.data) return null;
  const product = form.data.product;
  if (id !== null && product === null) return <p role="alert">{messageText("product.not_found")}</p>;

  const partners = header?.partners ?? [];
  const tabs = tabsOf(product ? { ...product, parentProductId: product.parentProductId } : null, form.data.fields, BUILT);
  const wanted = tabOfPath(location.pathname);
  const tab = tabs.includes(wanted) ? wanted : "details";
  const base = product ? `/products/${encodeURIComponent(product.id)}` : "/products/new";
  const entry = PRODUCT_TABS.find((t) => t.tab === tab);
  const archived = product !== null && product.archivedAt !== null;

  const actions = product !== null && !readOnly && !archived && (
    <>
      {product.inventoryEnabled && access.can("partners.manage") && partners.length > 0 && (
        <button type="button" className="btn" onClick={() => setMoving(product)}>
          Move stock
        </button>
      )}
      <button type="button" className="btn" onClick={() => setArchiving(product)}>
        Archive
      </button>
    </>
  );

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {product && (
        <div className="flex items-center gap-3 px-2 pt-2">
          <h2 className="truncate text-base font-semibold">{product.name}</h2>
          {archived && <span className="shrink-0 rounded-full border border-line px-2 py-0.5 text-xs text-muted">Archived</span>}
        </div>
      )}
      {tabs.length > 1 && (
        <nav aria-label="Product tabs" className="flex gap-1 border-b border-line px-2">
          {tabs.map((t) => {
            const e = PRODUCT_TABS.find((x) => x.tab === t);
            const to = e ? `${base}/${e.segment}` : readOnly ? base : `${base}/edit`;
            return (
              <Link key={t} to={to} aria-current={t === tab ? "page" : undefined} className={`px-3 py-2 ${t === tab ? "border-b-2 border-accent font-medium" : "text-muted"}`}>
                {e ? e.label : "Details"}
              </Link>
            );
          })}
        </nav>
      )}
      {entry && product ? (
        entry.body({ productId: product.id, readOnly })
      ) : (
        <ProductDetails
          key={product?.id ?? "new"}
          data={form.data}
          readOnly={readOnly || archived}
          partners={partners}
          startBarcode={startBarcode}
          actions={actions}
          title={product ? "Product" : "New Product"}
        />
      )}
      <ArchiveDialog product={archiving} onClose={() => setArchiving(null)} onDone={() => (setArchiving(null), void navigate({ to: "/products" }))} />
      <MoveStockDialog product={moving} partners={partners} onClose={() => setMoving(null)} />
    </div>
  );
}
