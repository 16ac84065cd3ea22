// The party of the bill: the walk-in switch of client documents, the chosen party's card
// with its edit and change buttons, the party search (with adding a new one) while none is
// chosen, and the ship-to text. A locked party says why and cannot change.
import { useState } from "react";
import { useDataClient } from "../../../../data/queryCacheHooks";
import { messageText } from "../../../../strings/messages";
import { RemoteSearchBox } from "../../../../shell/kit/RemoteSearchBox";
import { SegmentedChoice } from "../../../../shell/kit/SegmentedChoice";
import { partyOptionsSource, type PartyOption } from "../../../../shell/queries";
import { useEditor } from "../editorSession";
import { usePartyCard } from "../../queries";
import { focusSoon, ITEM_BOX_ID, PARTY_BOX_ID } from "./billPieces";
import { CreatePartyDialog, EditPartyDialog, ShipToDialog } from "./PartyDialogs";

export function lockText(lock: "source" | "paid" | null, kind: "client" | "supplier"): string | null {
  if (lock === "source") {
    return kind === "supplier"
      ? "This purchase was made from a purchase order, so its supplier cannot change."
      : "This invoice was made from an estimate or sale order, so its client cannot change.";
  }
  if (lock === "paid") return messageText("document.party_locked");
  return null;
}

function PartySearch(p: { kind: "client" | "supplier"; error?: string | null; onPicked: (id: string) => void; onCreate: (name: string) => void }) {
  const client = useDataClient();
  const [source] = useState(() => partyOptionsSource(client, p.kind));
  const client_ = p.kind === "client";
  return (
    <RemoteSearchBox<PartyOption>
      id={PARTY_BOX_ID}
      source={source}
      value={null}
      onChange={(option) => p.onPicked(option.id)}
      label={client_ ? "Client Name" : "Supplier Name"}
      // The row's own label ("Bill To", "Purchase From :") and the placeholder say it.
      labelHidden
      placeholder={client_ ? "Type client name" : "Type supplier name"}
      emptyText="No match"
      create={{ label: () => (client_ ? "Add This Client" : "Add This Supplier"), run: p.onCreate }}
      error={p.error}
      invalid={!!p.error}
    />
  );
}

export function PartyCardBlock({ partyError }: { partyError?: string | null }) {
  const s = useEditor();
  const kind = s.config.partyKind;
  const state = s.model.state;
  const partyId = state.partyId;
  const lock = s.view.partyLock;
  const locked = lock !== null || s.readOnly;
  const showSwitch = kind === "client" && !s.hosted && s.view.walkInId !== null && !locked;
  const walkIn = showSwitch && !s.page.customer;
  const card = usePartyCard(walkIn ? null : partyId);
  const [creating, setCreating] = useState<string | null>(null);
  const [editing, setEditing] = useState(false);
  const [shipping, setShipping] = useState(false);
  const data = card.data && card.data.id === partyId ? card.data : null;

  const setParty = (id: string | null, customer: boolean) => {
    s.change((m) => m.setParty(id));
    s.setPage({ customer });
  };

  // A return's party is its source's; the return form says which source.
  const lockNote = s.followed ? null : lockText(lock, kind);
  const shipText = state.hideShipTo ? "Hide Shipping Address" : (state.shipTo || data?.shippingAddress || "").trim();

  return (
    <section aria-label="Party" className="flex flex-col gap-2 border-b border-line py-3">
      {lockNote && <p className="text-sm text-muted">{lockNote}</p>}
      {showSwitch && (
        <div className="flex items-center justify-between gap-3">
          <span className="text-sm font-medium">Bill To</span>
          <SegmentedChoice
            label="Customer type"
            size="sm"
            options={[
              { value: "walk-in", label: "Walk-in" },
              { value: "customer", label: "Customer" },
            ]}
            value={walkIn ? "walk-in" : "customer"}
            onChange={(v) => {
              if (v === "walk-in") {
                setParty(s.view.walkInId, false);
              } else {
                setParty(null, true);
                focusSoon(PARTY_BOX_ID);
              }
            }}
          />
        </div>
      )}
      {!walkIn && partyId !== null && (
        <div className="flex flex-col gap-1 text-sm">
          {data && (
            <>
              <p className="font-semibold">{data.name}</p>
              {(data.phone || data.email) && <p>{[data.phone, data.email].filter(Boolean).join(", ")}</p>}
              {data.address && <p className="whitespace-pre-line">{data.address}</p>}
              {data.taxId && <p>Tax Id: {data.taxId}</p>}
            </>
          )}
          <div className="flex gap-2">
            {data && !s.readOnly && (
              <button type="button" className="btn btn-sm" onClick={() => setEditing(true)}>
                Edit
              </button>
            )}
            {!locked && (
              <button
                type="button"
                className="btn btn-sm"
                onClick={() => {
                  setParty(null, true);
                  focusSoon(PARTY_BOX_ID);
                }}
              >
                {kind === "client" ? "Change Client" : "Change Supplier"}
              </button>
            )}
          </div>
          {partyError && (
            <p role="alert" className="text-xs font-medium text-danger">
              {partyError}
            </p>
          )}
        </div>
      )}
      {!walkIn && partyId === null && !locked && (
        <div className="flex flex-col gap-1">
          {!showSwitch && <span className="text-sm font-medium">{kind === "client" ? "Bill To" : "Purchase From :"}</span>}
          <PartySearch
            kind={kind}
            error={partyError}
            onPicked={(id) => {
              setParty(id, true);
              focusSoon(ITEM_BOX_ID);
            }}
            onCreate={(name) => setCreating(name)}
          />
        </div>
      )}
      {!walkIn && partyId !== null && !s.view.layout.hideShipTo && (
        <div className="flex items-start justify-between gap-3 text-sm">
          <span className="font-medium">Ship To</span>
          <span className="min-w-0 flex-1 whitespace-pre-line text-right">{shipText}</span>
          {!s.readOnly && (
            <button type="button" className="btn btn-sm" onClick={() => setShipping(true)}>
              Edit Ship To
            </button>
          )}
        </div>
      )}
      {creating !== null && (
        <CreatePartyDialog
          kind={kind}
          name={creating}
          onClose={() => setCreating(null)}
          onCreated={(id) => {
            setCreating(null);
            setParty(id, true);
            focusSoon(ITEM_BOX_ID);
          }}
        />
      )}
      {editing && data && <EditPartyDialog card={data} onClose={() => setEditing(false)} />}
      {shipping && (
        <ShipToDialog
          text={state.shipTo}
          hide={state.hideShipTo}
          onClose={() => setShipping(false)}
          onDone={(text, hide) => {
            setShipping(false);
            s.change((m) => m.setShipTo(text, hide));
          }}
        />
      )}
    </section>
  );
}
