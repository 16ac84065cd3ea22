// The staff session: started once the database is open (and again after each reopening),
// then read; the access object made from it gates the pages. Renders nothing until the
// session is known.
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import { useDataClient } from "../data/queryCacheHooks";
import { readStaffSession, startStaffSession } from "../pages/staff/queries";
import { flushOwnerPin, useAccountSnapshot } from "../services/account";
import { GateColumn, GateFrame, GateHero } from "./GateFrame";
import { makeAccess, type Access, type StaffSession } from "./access";

const AccessContext = createContext<Access | null>(null);
const SessionContext = createContext<StaffSession | null>(null);

export function useAccess(): Access {
  const access = useContext(AccessContext);
  if (!access) throw new Error("useAccess must be used inside AccessProvider");
  return access;
}

export function useStaffSession(): StaffSession | null {
  return useContext(SessionContext);
}

export function StaffSessionProvider({
  children,
  switchUser,
}: {
  children: (access: Access) => ReactNode;
  // The switch-user screen, where the staff pages provide it.
  switchUser?: ReactNode;
}) {
  const client = useDataClient();
  const account = useAccountSnapshot();
  const [session, setSession] = useState<StaffSession | null>(null);
  // What the staff session starts from on the account's side: a change of the membership,
  // the e-mail, the member id or the owner role starts it again.
  const shop = account?.pending ? null : (account?.shop ?? null);
  const accountKey = JSON.stringify([account?.account?.email ?? null, shop?.role ?? null, shop?.memberId ?? null]);
  const ownPcByAccount = shop?.role === "staff";
  const ownerAccount = shop?.role === "owner";
  const [openCount, setOpenCount] = useState(0);

  // Every return of the data phase to "open" starts the session again.
  useEffect(() => {
    let wasOpen = client.state.phase === "open";
    if (wasOpen) setOpenCount((n) => n + 1);
    return client.onState((s) => {
      const open = s.phase === "open";
      if (open && !wasOpen) setOpenCount((n) => n + 1);
      wasOpen = open;
    });
  }, [client]);

  useEffect(() => {
    if (openCount === 0) return;
    let live = true;
    // The worker takes this PC's facts (account, remembered user) from the host and answers
    // with the session it started; a seat that could not start is read as it is.
    startStaffSession(client)
      .catch((e: unknown) => {
        console.error("The staff seat could not start", e);
        return readStaffSession(client);
      })
      .then(
        (s) => live && setSession(s),
        (e: unknown) => console.error("The staff session could not be read", e),
      );
    return () => {
      live = false;
    };
  }, [client, openCount, accountKey]);

  // An owner PIN waiting in the host goes out when an owner's session starts.
  useEffect(() => {
    if (ownerAccount) void flushOwnerPin();
  }, [ownerAccount, accountKey]);

  // Switching users and locking change the session; it is read again on its topics.
  useEffect(
    () =>
      client.onChanged((topics) => {
        if (!topics.includes("staff")) return;
        readStaffSession(client).then(setSession, () => undefined);
      }),
    [client],
  );

  const access = useMemo(() => (session ? makeAccess(session, ownPcByAccount) : null), [session, ownPcByAccount]);
  if (!session || !access) return null;
  const needsSwitch = session.mode && session.active === null && !session.ownPc && !ownPcByAccount;
  return (
    <SessionContext.Provider value={session}>
      <AccessContext.Provider value={access}>
        {needsSwitch ? (switchUser ?? <SwitchUserNeeded />) : children(access)}
      </AccessContext.Provider>
    </SessionContext.Provider>
  );
}

function SwitchUserNeeded() {
  return (
    <GateFrame>
      <GateColumn label="Switch User" hero={<GateHero title="Switch User" line={<p>Who is using the app?</p>} />} />
    </GateFrame>
  );
}
