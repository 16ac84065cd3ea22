// /clients/:id/hub and /suppliers/:id/hub: the party's frame (its name, kind and phone, an
// archived badge, the buttons that start a bill or a payment, the chat summary and, with the
// right to manage clients, edit, archive or restore) over its overview tab.
import { useNavigate, useParams } from "@tanstack/react-router";
import { MessageCircle, Pencil } from "lucide-react";
import { useAccess } from "../../shell/StaffSession";
import { LoadError } from "../../shell/kit/listPieces";
import { toasts } from "../../shell/toasts";
import { openShareText } from "../../services/chatLink";
import { errorText, messageText } from "../../strings/messages";
import { PartyOverview } from "./PartyOverview";
import { useArchiveParty } from "./partyArchive";
import { newDocumentPath, PARTY_KINDS, paymentPath, type PartyKind } from "./partyKinds";
import { ArchivedBadge } from "./partyLook";
import { usePartyHub, usePartySettings } from "./queries";

function PartyPage({ kind }: { kind: PartyKind }) {
  const k = PARTY_KINDS[kind];
  const navigate = useNavigate();
  const { id } = useParams({ strict: false }) as { id: string };
  const canManage = useAccess().can("clients.manage");
  const { payStart } = usePartySettings();
  const hub = usePartyHub(kind, id);
  const archive = useArchiveParty(kind);

  if (hub.isError) return <LoadError error={hub.error} onRetry={() => void hub.refetch()} />;
  if (hub.isSuccess && hub.data === null) return <p role="alert" className="p-4">{messageText("party.not_found")}</p>;
  if (!hub.data) return null;
  const { party } = hub.data;
  const active = party.archivedAt === null;
  const sendSummary = async () => {
    try {
      await openShareText(hub.data!.whatsapp);
    } catch (e) {
      toasts.error(errorText(e));
    }
  };

  return (
    <section aria-label={party.name} className="flex min-h-0 flex-1 flex-col">
      <header className="flex flex-wrap items-center gap-3 border-b border-line px-4 py-3">
        <div className="min-w-0 flex-1">
          <h2 className="flex items-center gap-2 text-lg font-semibold">
            <span className="truncate" title={party.name}>
              {party.name}
            </span>
            {!active && <ArchivedBadge />}
          </h2>
          <p className="text-muted">{[k.noun, party.phone].filter(Boolean).join(" · ")}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          {active && (
            <>
              <button type="button" className="btn-primary" onClick={() => void navigate({ href: newDocumentPath(kind, party.id) })}>
                {k.newDocumentLabel}
              </button>
              <button type="button" className="btn" onClick={() => void navigate({ href: paymentPath(party.id, payStart) })}>
                {k.payLabel}
              </button>
            </>
          )}
          <button type="button" className="btn inline-flex items-center gap-1" onClick={() => void sendSummary()}>
            <MessageCircle aria-hidden className="size-4" />
            Send bills and payments on WhatsApp
          </button>
          {canManage && (
            <>
              <button
                type="button"
                className="btn inline-flex items-center gap-1"
                onClick={() => void navigate({ to: `${k.base}/${encodeURIComponent(party.id)}/edit` })}
              >
                <Pencil aria-hidden className="size-4" />
                Edit
              </button>
              {active ? (
                <button type="button" className="btn" onClick={() => archive.ask(party)}>
                  Archive
                </button>
              ) : (
                <button type="button" className="btn" onClick={() => void archive.restore(party)}>
                  Restore
                </button>
              )}
            </>
          )}
        </div>
      </header>
      <div role="tablist" aria-label={party.name} className="flex gap-1 border-b border-line px-2">
        <button type="button" role="tab" aria-selected className="border-b-2 border-accent px-3 py-1.5 font-semibold">
          Overview
        </button>
      </div>
      <div role="tabpanel" aria-label="Overview" className="min-h-0 flex-1 overflow-auto">
        <PartyOverview kind={kind} hub={hub.data} />
      </div>
      {archive.dialog}
    </section>
  );
}

export const PARTY_PAGES: Record<PartyKind, () => JSX.Element> = {
  client: () => <PartyPage kind="client" />,
  supplier: () => <PartyPage kind="supplier" />,
};
