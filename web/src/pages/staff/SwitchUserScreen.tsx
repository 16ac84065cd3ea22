// "Who is using the app?": the people who can switch in, and the PIN dialog that opens a
// person's session with staffSwitch. The worker remembers the person as this PC's last
// user; the page keeps nothing. Drawn in the gate frame when nobody is using the app yet,
// and as a page of the layout at /switch-user.
import { useState } from "react";
import { GateColumn, GateFrame, GateHero } from "../../shell/GateFrame";
import { Dialog } from "../../shell/kit/Dialog";
import { DigitsField } from "../../shell/kit/TextField";
import { errorText } from "../../strings/messages";
import { useStaffSwitch, useStaffSwitchList, type SwitchEntry } from "./queries";
import { ROLE_LABELS } from "./staffCatalogue";

function People({ onSwitched }: { onSwitched?: () => void }) {
  const people = useStaffSwitchList();
  const switchTo = useStaffSwitch();
  const [chosen, setChosen] = useState<SwitchEntry | null>(null);
  const [pin, setPin] = useState("");
  const [error, setError] = useState<string | null>(null);

  async function submit() {
    if (!chosen || pin.length < 4 || switchTo.isPending) return;
    const typed = pin;
    setPin("");
    try {
      await switchTo.mutateAsync({ id: chosen.id, pin: typed });
      setChosen(null);
      setError(null);
      onSwitched?.();
    } catch (e) {
      setError(errorText(e));
    }
  }

  const close = () => {
    setChosen(null);
    setPin("");
    setError(null);
  };

  return (
    <>
      <ul className="flex flex-col gap-2" aria-label="Who is using the app?">
        {(people.data ?? []).map((p) => (
          <li key={p.id}>
            <button
              type="button"
              className="switch-person"
              onClick={() => {
                setChosen(p);
                setPin("");
                setError(null);
              }}
            >
              <span aria-hidden="true" className="switch-avatar">
                {(p.name.trim()[0] ?? "?").toUpperCase()}
              </span>
              <span className="min-w-0 flex-1 truncate text-left font-medium">{p.name}</span>
              <small className="shrink-0 opacity-70">{ROLE_LABELS[p.role] ?? p.role}</small>
            </button>
          </li>
        ))}
      </ul>
      <Dialog
        open={chosen !== null}
        title={chosen?.name ?? ""}
        text="Enter your PIN to continue"
        busy={switchTo.isPending}
        onClose={close}
        footer={
          <>
            <button type="button" className="btn" onClick={close}>
              Cancel
            </button>
            <button
              type="button"
              className="btn-primary"
              disabled={pin.length < 4 || switchTo.isPending}
              onClick={() => void submit()}
            >
              Switch
            </button>
          </>
        }
      >
        <DigitsField
          label="Enter PIN"
          labelHidden
          placeholder="Enter PIN"
          secret
          autoFocus
          maxLength={6}
          value={pin}
          error={error}
          onChange={setPin}
          onKeyDown={(e) => e.key === "Enter" && void submit()}
        />
      </Dialog>
    </>
  );
}

// The screen shown instead of the application while staff mode is on and nobody is active.
export function SwitchUserScreen({ onSwitched }: { onSwitched?: () => void }) {
  return (
    <GateFrame>
      <GateColumn
        label="Switch User"
        hero={<GateHero title="Switch User" line={<p className="text-sm opacity-80">Who is using the app?</p>} />}
      >
        <People onSwitched={onSwitched} />
      </GateColumn>
    </GateFrame>
  );
}

// The same list as a page of the layout.
export function SwitchUserList({ onSwitched }: { onSwitched?: () => void }) {
  return (
    <section aria-label="Switch User" className="mx-auto flex w-full max-w-[480px] flex-col gap-4 p-6">
      <p className="text-center text-muted">Who is using the app?</p>
      <People onSwitched={onSwitched} />
    </section>
  );
}
