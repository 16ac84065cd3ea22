// The till's client: a search box while the sale is the walk-in's, and once a client is
// chosen, their name with a button back to Walk-In.
import { useState } from "react";
import { useDataClient } from "../../data/queryCacheHooks";
import { RemoteSearchBox } from "../../shell/kit/RemoteSearchBox";
import { partyOptionsSource, type PartyOption } from "../../shell/queries";
import { useClientCard } from "./queries";

export const CLIENT_ID = "till-client";

export function ClientBox(p: { walkInId: string | null; partyId: string | null; onChange: (id: string | null) => void }) {
  const client = useDataClient();
  const [source] = useState(() => partyOptionsSource(client, "client"));
  const chosen = p.partyId !== null && p.partyId !== p.walkInId;
  const card = useClientCard(chosen ? p.partyId : null);
  if (chosen) {
    return (
      <div className="flex items-center gap-2 text-sm">
        <span className="rounded-full border border-line px-3 py-1">{card.data?.name ?? "…"}</span>
        <button type="button" className="btn" onClick={() => p.onChange(p.walkInId)}>
          Walk-In
        </button>
      </div>
    );
  }
  return (
    <RemoteSearchBox<PartyOption>
      id={CLIENT_ID}
      source={source}
      value={null}
      onChange={(option) => p.onChange(option.id)}
      label="Client"
      labelHidden
      placeholder="Walk-In: Search clients"
      emptyText="No match"
    />
  );
}
