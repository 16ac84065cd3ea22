// What the shell uses of the sync area: the setup screens and join dialog, mounted with the
// layout.
export { SyncSetup } from "./SyncSetup";
