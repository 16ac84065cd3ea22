// "Manage Images": the pictures that documents and the signature show, tab by tab, with
// their sizes, and their removal (the file goes too when nothing else shows it).
import * as Popover from "@radix-ui/react-popover";
import { useEffect, useMemo, useState } from "react";
import { toast } from "sonner";
import { invoke } from "../../services/hostCommands";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { EmptyBox, errorFromQuery, tableBoxHeight } from "../../shell/kit/listPieces";
import { pictureNameOf } from "../../shell/pictures";
import { useImageUrl } from "../../shell/useImageUrl";
import { errorText } from "../../strings/messages";
import {
  distinctNames,
  linkedLabels,
  loadSizes,
  ROWS_SHOWN,
  sizeText,
  totalText,
} from "./imagesModel";
import { useImageList, useImageRemove, type ImageRow, type ImageTab } from "./queries";

const TABS: { id: ImageTab; label: string }[] = [
  { id: "invoice", label: "Invoice" },
  { id: "pos", label: "POS" },
  { id: "signature", label: "Signature" },
];

function Thumbnail({ uri }: { uri: string }) {
  const url = useImageUrl(uri);
  return url ? (
    <img src={url} alt="" className="size-7 rounded object-cover" />
  ) : (
    <span aria-hidden className="inline-block size-7 rounded bg-black/10" />
  );
}

function LinkedDocuments({ labels }: { labels: string[] }) {
  return (
    <span title={labels.join(", ")} className="flex min-w-0 items-center gap-1">
      <span className="truncate">{labels.slice(0, 2).join(", ")}</span>
      {labels.length > 2 && (
        <Popover.Root>
          <Popover.Trigger asChild>
            <button type="button" className="link-btn shrink-0">
              ...More
            </button>
          </Popover.Trigger>
          <Popover.Portal>
            <Popover.Content className="z-50 max-h-64 overflow-auto rounded border border-line bg-panel p-3 shadow-lg">
              <h3 className="mb-1 font-semibold">Linked documents</h3>
              <ul>
                {labels.map((l, i) => (
                  <li key={`${l}-${i}`}>{l}</li>
                ))}
              </ul>
            </Popover.Content>
          </Popover.Portal>
        </Popover.Root>
      )}
    </span>
  );
}

export default function ImagesPage() {
  const [tab, setTab] = useState<ImageTab>("invoice");
  const invoice = useImageList("invoice");
  const pos = useImageList("pos");
  const signature = useImageList("signature");
  const lists = { invoice, pos, signature };
  const remove = useImageRemove();
  const [asked, setAsked] = useState<ImageRow | null>(null);

  const names = useMemo(
    () => distinctNames([invoice.data ?? [], pos.data ?? [], signature.data ?? []]),
    [invoice.data, pos.data, signature.data],
  );
  const namesKey = names.join("\n");
  const [sizes, setSizes] = useState<{ key: string; sizes: Map<string, number> } | null>(null);
  useEffect(() => {
    let current = true;
    loadSizes(names, (slice) => invoke("image_sizes", { names: slice }))
      // A failure counts as no sizes known.
      .catch(() => new Map<string, number>())
      .then((found) => current && setSizes({ key: namesKey, sizes: found }));
    return () => {
      current = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [namesKey]);
  const known = sizes?.key === namesKey ? sizes.sizes : null;
  const sizeOf = (uri: string) => {
    const name = pictureNameOf(uri);
    return name && known ? known.get(name) : undefined;
  };

  const confirmDelete = async () => {
    if (!asked) return;
    const row = asked;
    try {
      const answer = await remove.mutateAsync({ tab, uri: row.uri });
      const name = pictureNameOf(row.uri);
      if (answer.fileUnused && name) await invoke("image_delete", { name }).catch(() => undefined);
      toast.success("Image deleted");
    } catch (e) {
      toast.error(errorText(e));
    } finally {
      setAsked(null);
    }
  };

  const columns = (shown: ImageTab): Column<ImageRow>[] => [
    { id: "picture", header: "Picture", text: () => "", cell: (r) => <Thumbnail uri={r.uri} />, width: 64 },
    {
      id: "documents",
      header: "Linked documents",
      grow: true,
      text: (r) => linkedLabels(shown, r).join(", "),
      cell: (r) => <LinkedDocuments labels={linkedLabels(shown, r)} />,
    },
    { id: "size", header: "Size", align: "end", text: (r) => sizeText(sizeOf(r.uri)) },
    {
      id: "delete",
      header: "",
      text: () => "Delete",
      cell: (r) => (
        <button type="button" className="btn-danger py-0.5 text-sm" onClick={() => setAsked(r)}>
          Delete
        </button>
      ),
    },
  ];

  return (
    <section aria-label="Manage Images" className="flex flex-col gap-3 p-4">
      <p>
        Total size: <strong data-testid="images-total">{totalText(names, known)}</strong>
      </p>
      <div role="tablist" aria-label="Pictures" className="flex gap-1 border-b border-line">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            role="tab"
            id={`images-tab-${t.id}`}
            aria-selected={tab === t.id}
            aria-controls={`images-panel-${t.id}`}
            className={`px-3 py-1.5 ${tab === t.id ? "border-b-2 border-accent font-semibold" : ""}`}
            onClick={() => setTab(t.id)}
          >
            {t.label}
          </button>
        ))}
      </div>
      {TABS.map((t) => {
        const query = lists[t.id];
        const rows = query.data ?? [];
        return (
          <div
            key={t.id}
            role="tabpanel"
            id={`images-panel-${t.id}`}
            aria-labelledby={`images-tab-${t.id}`}
            hidden={tab !== t.id}
            className="flex flex-col rounded border border-line"
            style={rows.length > 0 ? { height: tableBoxHeight(rows.length, ROWS_SHOWN) } : undefined}
          >
            {errorFromQuery(query) ??
              (query.isSuccess && rows.length === 0 ? (
                <EmptyBox
                  title="No Image Available"
                  text="You haven't added any image to your invoices/estimate. Add images so that you can view all the images linked to the invoices/estimate"
                />
              ) : (
                <DataTable label={`${t.label} pictures`} rows={rows} columns={columns(t.id)} rowKey={(r) => r.uri} />
              ))}
          </div>
        );
      })}
      <ConfirmDialog
        open={asked !== null}
        kind="delete"
        title="Delete Image"
        text="Do you want to delete this image? It is removed from every document that shows it."
        confirmLabel="Delete"
        busy={remove.isPending}
        onCancel={() => setAsked(null)}
        onConfirm={confirmDelete}
      />
    </section>
  );
}
