// The application: the updater's start-up gate, then the data provider, the data gate until
// the database is open, the staff session, and the router with the layout and the pages.
import { Component, useEffect, useState, type ReactNode } from "react";
import { dataClient } from "../data/dataClient";
import { DataProvider } from "../data/queryCacheHooks";
import { listen } from "../services/hostEvents";
import { closeMainWindow } from "./closeTasks";
import { CloseTasksOverlay } from "./closeTasksOverlay";
import { BackupServices } from "./BackupServices";
import { DataGateway } from "./dataGate/DataGateway";
import { PendingRestore } from "./dataGate/PendingRestore";
import { registerShellRestoreAction } from "./dataGate/shellRestore";
import { GateFrame } from "./GateFrame";
import { TooltipProvider } from "./kit/CellText";
import { PageErrorPage } from "./ErrorPages";
import { AREAS_TO_COME, ROUTE_MODULES } from "./routeModules";
import { buildRouter, preloadCurrentPage, Routed } from "./router";
import { StaffSessionProvider } from "./StaffSession";
import { UpdateGate } from "./UpdateGate";
import { AppLockGate } from "../pages/settings/AppLockGate";
import { SwitchUserScreen } from "../pages/staff/SwitchUserScreen";

// The main window's close requests run the close tasks first (the host waits for them).
function CloseRequests() {
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    listen("window-close-requested", () => void closeMainWindow())
      .then((unlisten) => (gone ? unlisten() : (stop = unlisten)))
      .catch((e) => console.error("Close requests cannot be heard:", e));
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
  return null;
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

export function App() {
  const [{ router, openPage }] = useState(() => {
    registerShellRestoreAction(dataClient);
    const built = buildRouter(ROUTE_MODULES, { toCome: AREAS_TO_COME });
    preloadCurrentPage(built.router);
    return { ...built, openPage: (path: string) => void built.router.navigate({ to: path }) };
  });
  return (
    <RootBoundary>
      <TooltipProvider>
      <UpdateGate>
      <DataProvider>
        <DataGateway frame={(gate) => <GateFrame>{gate}</GateFrame>}>
          <AppLockGate>
            <PendingRestore
              open={(file) =>
                void router.navigate({ to: "/settings/backup/restore", state: { file, whole: true } as never })
              }
            />
            <BackupServices openPage={openPage} />
            <StaffSessionProvider switchUser={<SwitchUserScreen />}>
              {(access) => <Routed router={router} access={access} />}
            </StaffSessionProvider>
          </AppLockGate>
        </DataGateway>
      </DataProvider>
      </UpdateGate>
      </TooltipProvider>
      <CloseRequests />
      <CloseTasksOverlay />
    </RootBoundary>
  );
}
