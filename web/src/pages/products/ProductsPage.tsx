// /products: the shop's products, searched, by kind, by stock (all, low, out, with their
// counts), by name or sale rate, by owner when the shop has partners, with archived ones
// on request; as a table or as cards (kept per PC), fifty more as the end comes near. A
// row opens the product; its menu edits it, adjusts its stock (the quick dialog when the
// product suits it, else the adjust page), and opens its stock history, claims, serial
// numbers, batches and labels. A scanned code opens its product or searches for it.
import { useNavigate } from "@tanstack/react-router";
import { useCallback, useEffect, useState, type UIEvent } from "react";
import { formatScreenMoney } from "../../data/displayFormat";
import { pageStorage } from "../../services/pageStorage";
import { useAccess } from "../../shell/StaffSession";
import { DataTable, type Column, type RowMenuItem } from "../../shell/kit/DataTable";
import { ListFrame } from "../../shell/kit/ListFrame";
import { SegmentedChoice } from "../../shell/kit/SegmentedChoice";
import { SelectField } from "../../shell/kit/SelectField";
import { Switch } from "../../shell/kit/Switch";
import { useAddressChoice, useDebouncedText } from "../../shell/kit/listState";
import { useScanHandler } from "../../shell/kit/useScanHandler";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { notFoundText } from "../inventory/public";
import { detailsText, ProductPicture, StockCell, StockChip, stockText } from "./productLook";
import { offersQuickAdjust, readView, stockTone, VIEW_KEY, type ProductView } from "./productRules";
import { QuickAdjustDialog } from "./QuickAdjustDialog";
import { useProductList, useProductListHeader, useProductReads, type ProductRow } from "./queries";

const KINDS = ["all", "item", "service"] as const;
const CHIPS = ["all", "low", "out"] as const;
const SORTS = ["name", "rate"] as const;

const productPath = (id: string, tab = "") => `/products/${encodeURIComponent(id)}${tab}`;
const withProduct = (path: string, id: string) => `${path}?product=${encodeURIComponent(id)}`;

// The row menu of a card, where the card was right-clicked; any click elsewhere closes it.
function CardMenu(p: { menu: { x: number; y: number; items: RowMenuItem[] } | null; onClose: () => void }) {
  const { onClose } = p;
  useEffect(() => {
    if (!p.menu) return;
    const close = (e: MouseEvent) => !(e.target instanceof Element && e.target.closest('[role="menu"]')) && onClose();
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [p.menu, onClose]);
  if (!p.menu) return null;
  return (
    <ul
      role="menu"
      aria-label="Product"
      className="fixed z-50 min-w-40 rounded border border-line bg-panel py-1 shadow-lg"
      style={{ left: p.menu.x, top: p.menu.y }}
      onKeyDown={(e) => e.key === "Escape" && onClose()}
    >
      {p.menu.items.map((item) => (
        <li key={item.label} role="none">
          <button
            type="button"
            role="menuitem"
            className="w-full px-3 py-1.5 text-left hover:bg-black/5"
            onClick={() => {
              onClose();
              item.run();
            }}
          >
            {item.label}
          </button>
        </li>
      ))}
    </ul>
  );
}

function ProductCard(p: { row: ProductRow; onOpen: () => void; onMenu: (x: number, y: number) => void }) {
  const r = p.row;
  return (
    <li>
      <button
        type="button"
        aria-label={r.name}
        className="flex h-full w-full flex-col gap-1 rounded border border-line p-2 text-left hover:bg-field-off"
        onClick={p.onOpen}
        onContextMenu={(e) => (e.preventDefault(), p.onMenu(e.clientX, e.clientY))}
      >
        <ProductPicture name={r.name} imageUri={r.imageUri} size="lg" />
        <span className="truncate font-medium">{r.name}</span>
        <span className="truncate text-xs text-muted">{r.code ?? ""}</span>
        <span className="tabular-nums">{formatScreenMoney(r.saleRate)}</span>
        <span className="min-h-5">
          <StockChip tone={stockTone(r)} text={stockText(r)} />
        </span>
        <span className="truncate text-xs text-muted">{r.categoryName ?? "no category"}</span>
      </button>
    </li>
  );
}

export default function ProductsPage() {
  const navigate = useNavigate();
  const access = useAccess();
  const canManage = access.allows("products");
  const canStock = access.can("inventory.manage");
  const reads = useProductReads();
  const [kind, setKind] = useAddressChoice("kind", KINDS, "all");
  const [chip, setChip] = useAddressChoice("stock", CHIPS, "all");
  const [sort, setSort] = useAddressChoice("sort", SORTS, "name");
  const [archivedChoice, setArchived] = useAddressChoice("archived", ["0", "1"] as const, "0");
  const archived = archivedChoice === "1";
  const [owner, setOwner] = useState("");
  const [view, setViewState] = useState<ProductView>(() => readView(pageStorage.getItem(VIEW_KEY)));
  const [typed, setTyped] = useState("");
  const search = useDebouncedText(typed, { clearAtOnce: true }).trim();
  const [adjusting, setAdjusting] = useState<ProductRow | null>(null);
  const [cardMenu, setCardMenu] = useState<{ x: number; y: number; items: RowMenuItem[] } | null>(null);
  const closeCardMenu = useCallback(() => setCardMenu(null), []);
  const header = useProductListHeader(owner === "" ? null : owner).data;
  const list = useProductList({
    search,
    kind: kind === "all" ? null : kind,
    stock: chip === "all" ? null : chip,
    sort,
    owner: owner === "" ? null : owner,
    archived,
  });

  const setView = (next: ProductView) => {
    setViewState(next);
    void pageStorage.setItem(VIEW_KEY, next).catch(() => toasts.error("The view could not be kept for the next start."));
  };
  const open = (r: ProductRow) => void navigate({ to: canManage ? `${productPath(r.id)}/edit` : productPath(r.id) });

  useScanHandler(
    (code) =>
      void (async () => {
        try {
          const found = await reads.scan(code);
          if (found.kind === "open") {
            await navigate({ to: canManage ? `${productPath(found.id)}/edit` : productPath(found.id) });
          } else if (found.kind === "ambiguous") {
            toasts.warning(found.text);
            if (found.search) setTyped(found.search);
          } else if (found.kind === "unknown") {
            toasts.warning(notFoundText(found.code));
            setTyped(found.code);
          }
        } catch (e) {
          toasts.error(errorText(e));
        }
      })(),
    adjusting === null,
  );

  const columns: Column<ProductRow>[] = [
    { id: "picture", header: "Picture", width: 56, text: () => "", cell: (r) => <ProductPicture name={r.name} imageUri={r.imageUri} size="sm" /> },
    {
      id: "name",
      header: "Name",
      grow: true,
      text: (r) => r.name,
      cell: (r) => (
        <span className={`flex min-w-0 items-center gap-2 ${r.archived ? "text-muted" : ""}`}>
          <span className="truncate">{r.name}</span>
          {(r.owners ?? []).filter((o) => o.partnerId !== null).map((o) => (
            <span key={o.partnerId} className="shrink-0 rounded-full border border-line px-2 text-xs text-muted">
              {o.name}
            </span>
          ))}
          {r.kind === "service" && <span className="shrink-0 rounded-full border border-line px-2 text-xs text-muted">Service</span>}
          {r.variantCount > 0 && <span className="shrink-0 rounded-full border border-line px-2 text-xs text-muted">{r.variantCount} sizes and colours</span>}
          {r.archived && <span className="shrink-0 rounded-full border border-line px-2 text-xs text-muted">Archived</span>}
        </span>
      ),
    },
    { id: "code", header: "Code", width: 110, text: (r) => r.code ?? "" },
    { id: "category", header: "Category", width: 130, text: (r) => r.categoryName ?? "" },
    { id: "details", header: "Details", grow: true, text: detailsText },
    { id: "rate", header: "Sale rate", align: "end", width: 110, text: (r) => formatScreenMoney(r.saleRate) },
    { id: "stock", header: "Stock", align: "end", width: 90, text: (r) => (r.inventoryEnabled ? stockText(r) : ""), cell: (r) => <StockCell {...r} /> },
    { id: "unit", header: "Unit", width: 70, text: (r) => r.unit },
  ];

  const rowMenu = (r: ProductRow): RowMenuItem[] => {
    const quick = offersQuickAdjust(r);
    return [
      ...(canManage ? [{ label: "Edit", run: () => void navigate({ to: `${productPath(r.id)}/edit` }) }] : []),
      ...(canStock && r.inventoryEnabled && !r.archived
        ? [{ label: "Adjust stock", run: () => (quick ? setAdjusting(r) : void navigate({ href: withProduct("/inventory/adjust", r.id) })) }]
        : []),
      ...(canStock && r.inventoryEnabled ? [{ label: "Stock history", run: () => void navigate({ href: withProduct("/inventory", r.id) }) }] : []),
      ...(access.can("sales.edit") && r.kind === "item" && r.warrantyValue > 0
        ? [{ label: "Warranty claim", run: () => void navigate({ href: withProduct("/claims/find", r.id) }) }]
        : []),
      ...(canStock && r.kind === "item" ? [{ label: "Supplier claim", run: () => void navigate({ href: withProduct("/supplier-claims/new", r.id) }) }] : []),
      ...(r.trackSerials ? [{ label: "Serial numbers", run: () => void navigate({ to: productPath(r.id, "/serials") }) }] : []),
      ...(r.batchMode !== "off" ? [{ label: "Batches", run: () => void navigate({ to: productPath(r.id, "/batches") }) }] : []),
      ...(canManage && r.kind === "item" ? [{ label: "Print label", run: () => void navigate({ href: withProduct("/inventory/labels", r.id) }) }] : []),
    ];
  };

  const summary = header?.summary;
  const partners = header?.partners ?? [];
  const showChips = (summary?.items ?? 0) > 0 || chip !== "all";
  const rows = list.rows;
  const nearEnd = (e: UIEvent<HTMLElement>) => {
    const el = e.currentTarget;
    if (el.scrollTop + el.clientHeight >= el.scrollHeight - 200) list.onEndReached();
  };

  return (
    <ListFrame
      title="Products"
      search={typed}
      onSearch={setTyped}
      searchPlaceholder="Search products"
      filters={
        <>
          <SegmentedChoice
            label="Kind"
            options={[
              { value: "all", label: "All" },
              { value: "item", label: "Items" },
              { value: "service", label: "Services" },
            ]}
            value={kind}
            onChange={(k) => setKind(k as (typeof KINDS)[number])}
          />
          {showChips && (
            <SegmentedChoice
              label="Stock"
              options={[
                { value: "all", label: "All" },
                { value: "low", label: `Low (${summary?.low ?? 0})` },
                { value: "out", label: `Out (${summary?.out ?? 0})` },
              ]}
              value={chip}
              onChange={(c) => setChip(c as (typeof CHIPS)[number])}
            />
          )}
          <div className="w-40">
            <SelectField
              label="Sort by"
              value={sort}
              options={[
                { value: "name", label: "By Name" },
                { value: "rate", label: "By Sale Rate" },
              ]}
              onChange={(s) => setSort(s as (typeof SORTS)[number])}
            />
          </div>
          {(header?.flags.partners || owner !== "") && (
            <div className="w-44">
              <SelectField label="Owner" value={owner} options={[{ value: "", label: "All owners" }, ...partners.map((x) => ({ value: x.id, label: x.name }))]} onChange={setOwner} />
            </div>
          )}
          {(header?.flags.archived || archived) && (
            <label className="flex items-center gap-2 text-sm">
              <Switch label="Show archived" checked={archived} onChange={(on) => setArchived(on ? "1" : "0")} />
              Show archived
            </label>
          )}
        </>
      }
      totals={summary ? [["Stock value", formatScreenMoney(summary.value)], ["In stock", String(summary.inStock)]] : undefined}
      toolbarEnd={
        <>
          {canManage && (
            <button
              type="button"
              className="btn"
              disabled={kind === "service" || chip === "out" || archived}
              onClick={() => void navigate({ href: search === "" ? "/inventory/labels" : `/inventory/labels?search=${encodeURIComponent(search)}` })}
            >
              Print labels
            </button>
          )}
          <SegmentedChoice
          label="View"
          square
          options={[
            { value: "list", label: "List", title: "List" },
            { value: "grid", label: "Grid", title: "Grid" },
          ]}
          value={view}
          onChange={(v) => setView(v as ProductView)}
          />
        </>
      }
      onNew={canManage ? () => void navigate({ to: "/products/new" }) : undefined}
      newLabel="New Product"
      error={list.query.isError ? { error: list.query.error, retry: () => void list.query.refetch() } : null}
      empty={list.query.isSuccess && rows.length === 0 ? { title: search !== "" ? "No products match your search." : "No products yet. Add your first product." } : null}
    >
      {view === "list" ? (
        <DataTable label="Products" rows={rows} columns={columns} rowKey={(r) => r.id} onOpen={open} rowMenu={rowMenu} onEndReached={list.onEndReached} loadingMore={list.loadingMore} />
      ) : (
        <ul aria-label="Products" onScroll={nearEnd} className="grid min-h-0 flex-1 auto-rows-min grid-cols-[repeat(auto-fill,minmax(10rem,1fr))] gap-2 overflow-auto p-2">
          {rows.map((r) => (
            <ProductCard key={r.id} row={r} onOpen={() => open(r)} onMenu={(x, y) => setCardMenu({ x, y, items: rowMenu(r) })} />
          ))}
          {list.query.hasNextPage && (
            <li className="col-span-full flex justify-center p-2">
              <button type="button" className="link-btn" disabled={list.loadingMore} onClick={list.onEndReached}>
                Show more
              </button>
            </li>
          )}
        </ul>
      )}
      <CardMenu menu={cardMenu} onClose={closeCardMenu} />
      <QuickAdjustDialog product={adjusting} partners={partners} onClose={() => setAdjusting(null)} />
    </ListFrame>
  );
}
