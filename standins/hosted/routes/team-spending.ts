// A team's spending rule, signed with Ed25519 so that each member's agent can check it was not
// changed on the way. A team without a rule answers `policy: null`.
import { badRequest, HttpError, text, type RequestContext, type Router } from "../../lib/http.ts";
import { signTeamPolicy } from "../../lib/team-policy-key.ts";
import type { WebApiContext } from "../context.ts";
import type { Team } from "../records.ts";

const MODES = new Set(["open", "approved"]);
const STATES = new Set(["approved", "blocked"]);
const MANAGING_ROLES = new Set(["owner", "admin"]);

function spendingAnswer(team: Team | undefined, userId: string) {
  const rule = team?.spending;
  if (!team || !rule || !MODES.has(rule.mode)) return { policy: null };
  const role = team.members.find((member) => member.userId === userId)?.role ?? "";
  const policy = {
    mode: rule.mode,
    vendors: rule.vendors,
    teamName: team.name,
    canEdit: MANAGING_ROLES.has(role),
  };
  const signed = JSON.stringify({ team: team.id, mode: rule.mode, vendors: rule.vendors, at: Date.now() });
  return { policy, signed, sig: signTeamPolicy(signed) };
}

function readVendors(value: unknown): { host: string; state: string }[] {
  if (!Array.isArray(value)) throw badRequest("vendors must be a list");
  return value.map((vendor: Record<string, unknown> | null) => {
    const host = text(vendor?.host, "host").trim().toLowerCase();
    const state = text(vendor?.state, "state");
    if (!host) throw badRequest("host must not be empty");
    if (!STATES.has(state)) throw badRequest("state must be approved or blocked");
    return { host, state };
  });
}

export function teamSpendingRoutes(router: Router, ctx: WebApiContext): void {
  const teamOf = (request: RequestContext) => {
    const me = ctx.user(request);
    const team = [...ctx.teams.values()].find((candidate) =>
      candidate.members.some((member) => member.userId === me.id),
    );
    return { me, team };
  };

  router.get("/api/team/spending", (request) => {
    const { me, team } = teamOf(request);
    return spendingAnswer(team, me.id);
  });

  router.put("/api/team/spending", async (request) => {
    const { me, team } = teamOf(request);
    if (!team) throw new HttpError(404, "You are not in a team.");
    const role = team.members.find((member) => member.userId === me.id)?.role ?? "";
    if (!MANAGING_ROLES.has(role)) throw new HttpError(403, "Only team admins can do that.");
    const body = await request.json();
    const mode = text(body.mode, "mode");
    if (!MODES.has(mode)) throw badRequest("mode must be open or approved");
    team.spending = { mode, vendors: readVendors(body.vendors) };
    return spendingAnswer(team, me.id);
  });
}
