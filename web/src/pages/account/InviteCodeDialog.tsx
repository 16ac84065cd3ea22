// The invite code the owner hands to a new staff member: shown large, with how long it works.
import { Dialog } from "../../shell/kit/Dialog";
import { showInviteCode } from "./accountRules";

export function InviteCodeDialog({ code, onClose }: { code: string | null; onClose: () => void }) {
  return (
    <Dialog
      open={code !== null}
      title="Invite code"
      text="Works once, for 2 days"
      onClose={onClose}
      footer={
        <button type="button" className="btn-primary" onClick={onClose}>
          Done
        </button>
      }
    >
      <p data-testid="invite-code" className="select-all py-2 text-center font-mono text-3xl font-semibold tracking-widest">
        {code === null ? "" : showInviteCode(code)}
      </p>
    </Dialog>
  );
}
