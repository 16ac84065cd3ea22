// What the other page areas may use of the account area: the signed-in account, and the
// owner's team calls with their rules and texts (the staff pages invite and manage people).
export { useAccount, teamInvite, teamMembers, teamRemoveMember, teamResend, teamRevoke, teamUpdateMember } from "./queries";
export type { Invitation, InviteRequest, TeamMember } from "./queries";
export { checkInvite, defaultJoinMethod, JOIN_METHODS, showInviteCode, teamFailureText, type JoinMethod } from "./accountRules";
export { InviteCodeDialog } from "./InviteCodeDialog";
