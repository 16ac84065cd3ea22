// Archiving and restoring a party, shared by its form and its page: archiving is asked
// first; each ends with its toast, a refusal with the worker's text.
import { useState, type ReactNode } from "react";
import { ConfirmDialog } from "../../shell/kit/ConfirmDialog";
import { toasts } from "../../shell/toasts";
import { errorText } from "../../strings/messages";
import { PARTY_KINDS, type PartyKind } from "./partyKinds";
import { usePartyArchive, usePartyRestore } from "./queries";

export function useArchiveParty(kind: PartyKind): {
  ask: (party: { id: string }, after?: () => void) => void;
  restore: (party: { id: string }) => Promise<void>;
  dialog: ReactNode;
} {
  const k = PARTY_KINDS[kind];
  const archive = usePartyArchive();
  const restore = usePartyRestore();
  const [asked, setAsked] = useState<{ id: string; after?: () => void } | null>(null);
  return {
    ask: (party, after) => setAsked({ id: party.id, after }),
    restore: async (party) => {
      try {
        await restore.mutateAsync({ id: party.id });
        toasts.success(`${k.noun} restored`);
      } catch (e) {
        toasts.error(errorText(e));
      }
    },
    dialog: (
      <ConfirmDialog
        open={asked !== null}
        title={`Archive ${k.noun.toLowerCase()}`}
        text={k.archiveText}
        confirmLabel="Archive"
        destructive
        busy={archive.isPending}
        onCancel={() => setAsked(null)}
        onConfirm={async () => {
          const party = asked!;
          try {
            await archive.mutateAsync({ id: party.id });
            setAsked(null);
            toasts.success(`${k.noun} archived`);
            party.after?.();
          } catch (e) {
            setAsked(null);
            toasts.error(errorText(e));
          }
        }}
      />
    ),
  };
}
