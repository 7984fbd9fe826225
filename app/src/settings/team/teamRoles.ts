// Who may do what in a team: the owner stays, and nobody changes their own role or the owner's.
import type { TeamMember } from "../../hosted/webApi";

export const mayManage = (role: string | undefined): boolean => role === "owner" || role === "admin";

export interface MemberControls {
  /** The role is a choice of member and admin rather than text. */
  roleChoice: boolean;
  button: "Leave" | "Remove" | null;
}

export function memberControls(
  member: TeamMember,
  ownRole: string,
  ownUserId: string | undefined,
): MemberControls {
  const own = member.userId === ownUserId;
  const manager = mayManage(ownRole);
  const owner = member.role === "owner";
  let button: MemberControls["button"] = null;
  if (!owner && own) button = "Leave";
  else if (!owner && manager) button = "Remove";
  return { roleChoice: manager && !owner && !own, button };
}
