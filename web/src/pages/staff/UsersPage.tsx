// /sub-users, "Manage Subuser": the shop's staff with their role and status, searched by
// name or phone. Opening a person opens their form; opening the owner changes the owner
// PIN. Adding a person first asks for the owner PIN when the owner has none. On the owner's
// signed-in PC the page takes the team's members from the hosted service as it opens, so
// that people who accepted their invitations show as team members.
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useMemo, useRef, useState } from "react";
import { teamMembers, useAccount } from "../account/public";
import { DataTable, type Column } from "../../shell/kit/DataTable";
import { SearchField } from "../../shell/kit/TextField";
import { useAccess, useStaffSession } from "../../shell/StaffSession";
import { errorText } from "../../strings/messages";
import { OwnerPinDialog } from "./OwnerPinDialog";
import { useStaffLinkAccepted, useStaffList, useStaffLock, type StaffView } from "./queries";
import { ROLE_LABELS, staffStatus } from "./staffCatalogue";

const TONES = {
  danger: "text-danger",
  warning: "text-amber-700 dark:text-amber-400",
  success: "text-green-700 dark:text-green-400",
  neutral: "text-muted",
} as const;

export function matchesSearch(s: StaffView, search: string): boolean {
  const q = search.trim().toLowerCase();
  if (q === "") return true;
  return s.name.toLowerCase().includes(q) || (s.phone ?? "").toLowerCase().includes(q);
}

export default function UsersPage() {
  const navigate = useNavigate();
  const access = useAccess();
  const session = useStaffSession();
  const staff = useStaffList();
  const lock = useStaffLock();
  const [search, setSearch] = useState("");
  const [pinDialog, setPinDialog] = useState<null | "set" | "change">(null);
  const [failure, setFailure] = useState<string | null>(null);

  const all = staff.data ?? [];
  const owner = all.find((s) => s.role === "owner");
  const rows = useMemo(() => all.filter((s) => matchesSearch(s, search)), [all, search]);
  const meId = session?.active?.id ?? null;
  const staffMode = !!session?.mode && !session.ownPc;
  const canManage = access.can("staff.manage");
  const { account } = useAccount();
  const linkAccepted = useStaffLinkAccepted();
  const ownerSignedIn = account?.shop?.role === "owner" && !account.pending;
  const linked = useRef(false);

  // Once per opening; a failure (offline, signed out) leaves the rows as they are.
  useEffect(() => {
    if (linked.current || !canManage || !ownerSignedIn || session?.ownPc) return;
    linked.current = true;
    teamMembers()
      .then((members) =>
        linkAccepted.mutateAsync({
          members: members.map(({ id, name, email, role, permissions, status }) => ({ id, name, email, role, permissions, status })),
        }),
      )
      .catch(() => undefined);
  }, [canManage, ownerSignedIn, session?.ownPc, linkAccepted]);

  const columns: Column<StaffView>[] = [
    {
      id: "name",
      header: "Name",
      grow: true,
      text: (s) => s.name,
      cell: (s) => (
        <>
          {s.name}
          {s.id === meId && <span className="ml-2 rounded bg-accent/10 px-1 text-xs">You</span>}
        </>
      ),
    },
    { id: "role", header: "Role", text: (s) => ROLE_LABELS[s.role] ?? s.role },
    {
      id: "status",
      header: "Status",
      text: (s) => staffStatus(s)?.text ?? "",
      cell: (s) => {
        const status = staffStatus(s);
        return status && <span className={TONES[status.tone]}>{status.text}</span>;
      },
    },
    { id: "phone", header: "Phone", text: (s) => s.phone ?? "" },
  ];

  const open = (s: StaffView) => {
    if (!canManage) return;
    if (s.role === "owner") setPinDialog("change");
    else void navigate({ to: `/sub-users/${encodeURIComponent(s.id)}` });
  };

  const add = () => {
    if (owner?.hasPin) void navigate({ to: "/sub-users/new" });
    else setPinDialog("set");
  };

  async function lockApp() {
    try {
      // The worker forgets this PC's last user as it closes the session.
      await lock.mutateAsync({});
    } catch (e) {
      setFailure(errorText(e));
    }
  }

  const onlyOwner = staff.isSuccess && all.every((s) => s.role === "owner");
  return (
    <section aria-label="Manage Subuser" className="flex h-full flex-col gap-3 p-4">
      <header className="flex items-center gap-2">
        <h2 className="flex-1 text-lg font-semibold">Manage Subuser</h2>
        {staffMode && (
          <>
            <button type="button" className="btn" onClick={() => void navigate({ to: "/switch-user" })}>
              Switch User
            </button>
            <button type="button" className="btn" onClick={() => void lockApp()}>
              Lock the app
            </button>
          </>
        )}
        {canManage && (
          <button type="button" className="btn-primary" onClick={add}>
            Add Subuser
          </button>
        )}
      </header>
      {failure && <p role="alert">{failure}</p>}
      {staff.isError && <p role="alert">{errorText(staff.error)}</p>}
      <SearchField
        className="w-72"
        label="Search by name or phone"
        placeholder="Search by name or phone"
        value={search}
        onChange={setSearch}
      />
      {onlyOwner && (
        <div className="text-center">
          <p className="font-medium">No sub users yet</p>
          <p className="text-muted">
            Add the people who work in your business. Each person gets a PIN and only sees and does what you allow.
          </p>
        </div>
      )}
      <DataTable label="Staff" rows={rows} columns={columns} rowKey={(s) => s.id} onOpen={open} />
      {pinDialog && (
        <OwnerPinDialog
          change={pinDialog === "change"}
          onCancel={() => setPinDialog(null)}
          onDone={() => {
            const wasFirst = pinDialog === "set";
            setPinDialog(null);
            if (wasFirst) void navigate({ to: "/sub-users/new" });
          }}
        />
      )}
    </section>
  );
}
