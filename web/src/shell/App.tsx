// The application: the data provider, the data gate until the database is open, the
// staff session, and the router with the layout and the pages.
import { RouterProvider } from "@tanstack/react-router";
import { Component, useEffect, useState, type ReactNode } from "react";
import type { PhaseRecord } from "../data/dataClientMessages";
import { DataProvider, useDataClient } from "../data/queryCacheHooks";
import type { Access } from "./access";
import { PageErrorPage } from "./ErrorPages";
import { ROUTE_MODULES } from "./routeModules";
import { buildRouter, type AppRouter } from "./router";
import { StaffSessionProvider } from "./StaffSession";
import { AppLockGate } from "../pages/settings/AppLockGate";
import { SwitchUserScreen } from "../pages/staff/SwitchUserScreen";

// Until the data gate's screens are mounted here, the phase is shown as it stands.
function DataReady({ children }: { children: ReactNode }) {
  const client = useDataClient();
  const [phase, setPhase] = useState<PhaseRecord>(client.state);
  useEffect(() => {
    setPhase(client.state);
    return client.onState(setPhase);
  }, [client]);
  if (phase.phase === "open") return <>{children}</>;
  return (
    <section className="gate-column" aria-busy={phase.phase === "opening" || phase.phase === "migrating"}>
      <h1 className="text-xl font-semibold">VORN POS</h1>
      <p data-testid="data-phase">{phase.phase === "storageError" ? phase.text : phase.phase}</p>
    </section>
  );
}

class RootBoundary extends Component<{ children: ReactNode }, { error: unknown }> {
  state = { error: null as unknown };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  render() {
    return this.state.error !== null ? <PageErrorPage error={this.state.error} root /> : this.props.children;
  }
}

function Routed({ router, access }: { router: AppRouter; access: Access }) {
  useEffect(() => {
    // A guard that failed while access was unknown, or under other access, runs again.
    router.update({ ...router.options, context: { access } });
    void router.invalidate();
  }, [router, access]);
  return <RouterProvider router={router} context={{ access }} />;
}

export function App() {
  const [{ router }] = useState(() => buildRouter(ROUTE_MODULES));
  return (
    <RootBoundary>
      <DataProvider>
        <DataReady>
          <AppLockGate>
            <StaffSessionProvider switchUser={<SwitchUserScreen />}>
              {(access) => <Routed router={router} access={access} />}
            </StaffSessionProvider>
          </AppLockGate>
        </DataReady>
      </DataProvider>
    </RootBoundary>
  );
}
