// The host's updater service as this build has it: no update key, so the updater is off and
// every call fails at once with "updater.off", sending nothing.
import { DomainError } from "../data/domainError";
import type { UpdaterService } from "./updaterService";

export function createHostUpdaterService(): UpdaterService {
  const off = () => Promise.reject(new DomainError("updater.off", "This build has no update key"));
  return { check: off, download: off, install: off, close: off, restart: off };
}
