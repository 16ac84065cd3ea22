// The party's frame (its name, kind and phone, an archived badge, the buttons that start a
// bill or a payment, the chat summary and, with the right to manage clients, edit, archive or
// restore) over one of its three tabs, each its own address: the overview at /clients/:id/hub,
// the statement at /clients/:id and the insight at /clients/:id/insight (suppliers alike).
import { Link, useNavigate, useParams } from "@tanstack/react-router";
import { MessageCircle, Pencil } from "lucide-react";
import { useAccess } from "../../shell/StaffSession";
import { LoadError } from "../../shell/kit/listPieces";
import { toasts } from "../../shell/toasts";
import { openShareText } from "../../services/chatLink";
import { errorText, messageText } from "../../strings/messages";
import { PartyInsightTab } from "./PartyInsightTab";
import { PartyOverview } from "./PartyOverview";
import { PartyStatementTab } from "./PartyStatementTab";
import { useArchiveParty } from "./partyArchive";
import { newDocumentPath, PARTY_KINDS, partyTabPath, paymentPath, type PartyKind, type PartyTab } from "./partyKinds";
import { ArchivedBadge } from "./partyLook";
import { usePartyHub, usePartySettings } from "./queries";

function PartyPage({ kind, tab }: { kind: PartyKind; tab: PartyTab }) {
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
    <section aria-label={party.name} className="flex h-full min-h-0 flex-1 flex-col">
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
        {TABS.map((t) => (
          <Link
            key={t.id}
            to={partyTabPath(kind, party.id, t.id)}
            role="tab"
            aria-selected={t.id === tab}
            className={`px-3 py-1.5 ${t.id === tab ? "border-b-2 border-accent font-semibold" : "text-muted hover:text-inherit"}`}
          >
            {t.id === "insight" ? k.insightLabel : t.label}
          </Link>
        ))}
      </div>
      <div role="tabpanel" aria-label={tab === "insight" ? k.insightLabel : TABS.find((t) => t.id === tab)!.label} className="flex min-h-0 flex-1 flex-col overflow-auto">
        {tab === "overview" && <PartyOverview kind={kind} hub={hub.data} />}
        {tab === "statement" && <PartyStatementTab kind={kind} party={party} />}
        {tab === "insight" && <PartyInsightTab kind={kind} party={party} />}
      </div>
      {archive.dialog}
    </section>
  );
}

const TABS: { id: PartyTab; label: string }[] = [
  { id: "overview", label: "Overview" },
  { id: "statement", label: "Transaction History" },
  { id: "insight", label: "Insight" },
];

export const PARTY_PAGES: Record<PartyKind, Record<PartyTab, () => JSX.Element>> = {
  client: {
    overview: () => <PartyPage kind="client" tab="overview" />,
    statement: () => <PartyPage kind="client" tab="statement" />,
    insight: () => <PartyPage kind="client" tab="insight" />,
  },
  supplier: {
    overview: () => <PartyPage kind="supplier" tab="overview" />,
    statement: () => <PartyPage kind="supplier" tab="statement" />,
    insight: () => <PartyPage kind="supplier" tab="insight" />,
  },
};
