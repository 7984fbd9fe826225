// Teams: members with roles and invitations.
import { randomBytes } from "node:crypto";
import {
  badRequest,
  conflict,
  HttpError,
  notFound,
  text,
  type RequestContext,
  type Router,
} from "../../lib/http.ts";
import type { WebApiContext } from "../context.ts";

const MANAGING_ROLES = new Set(["owner", "admin"]);

export function teamRoutes(router: Router, ctx: WebApiContext): void {
  const teamOf = (userId: string) =>
    [...ctx.teams.values()].find((team) => team.members.some((member) => member.userId === userId));
  const managedTeam = (request: RequestContext) => {
    const me = ctx.user(request);
    const team = teamOf(me.id);
    if (!team) throw notFound("You are not in a team.");
    const role = team.members.find((member) => member.userId === me.id)!.role;
    if (!MANAGING_ROLES.has(role)) throw new HttpError(403, "Only team admins can do that.");
    return team;
  };

  router.get("/api/team", (request) => {
    const me = ctx.user(request);
    const team = teamOf(me.id);
    const invited = [...ctx.teams.values()].flatMap((candidate) =>
      candidate.invitations
        .filter((invitation) => invitation.email === me.email)
        .map((invitation) => ({ id: invitation.id, teamName: candidate.name })),
    );
    if (!team) return { invited };
    return {
      team: {
        name: team.name,
        role: team.members.find((member) => member.userId === me.id)!.role,
        members: team.members,
        invitations: team.invitations,
      },
      invited,
    };
  });
  router.post("/api/team", async (request) => {
    const me = ctx.user(request);
    const name = text((await request.json()).name, "name").trim();
    if (!name) throw badRequest("Name the team.");
    const team = teamOf(me.id);
    if (team) {
      managedTeam(request).name = name;
      return;
    }
    const id = randomBytes(6).toString("hex");
    ctx.teams.set(id, {
      id,
      name,
      members: [{ userId: me.id, email: me.email, role: "owner" }],
      invitations: [],
      spending: { mode: "off", vendors: [] },
    });
  });
  router.post("/api/team/invitations", async (request) => {
    const team = managedTeam(request);
    const email = text((await request.json()).email, "email")
      .trim()
      .toLowerCase();
    if (!/^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email)) throw badRequest("That is not an e-mail address.");
    if (team.members.some((member) => member.email === email)) throw conflict("Already a member.");
    team.invitations.push({ id: randomBytes(6).toString("hex"), email });
  });
  router.delete("/api/team/invitations/:id", (request) => {
    const team = managedTeam(request);
    team.invitations = team.invitations.filter((invitation) => invitation.id !== request.params.id);
  });
  router.post("/api/team/invitations/:id", async (request) => {
    const me = ctx.user(request);
    const action = text((await request.json()).action, "action");
    if (action !== "accept" && action !== "decline") throw badRequest("action must be accept or decline");
    const team = [...ctx.teams.values()].find((candidate) =>
      candidate.invitations.some(
        (invitation) => invitation.id === request.params.id && invitation.email === me.email,
      ),
    );
    if (!team) throw notFound("Invitation not found.");
    team.invitations = team.invitations.filter((invitation) => invitation.id !== request.params.id);
    if (action === "accept") {
      if (teamOf(me.id)) throw conflict("Leave your current team first.");
      team.members.push({ userId: me.id, email: me.email, role: "member" });
    }
  });
  // A member may leave; only managers remove others; the owner stays.
  router.delete("/api/team/members/:id", (request) => {
    const me = ctx.user(request);
    const team = teamOf(me.id);
    if (!team) throw notFound("You are not in a team.");
    const member = team.members.find((candidate) => candidate.userId === request.params.id);
    if (!member) throw notFound("Member not found.");
    if (member.role === "owner") throw new HttpError(403, "The owner cannot be removed.");
    if (member.userId !== me.id) managedTeam(request);
    team.members = team.members.filter((candidate) => candidate.userId !== member.userId);
  });
  router.post("/api/team/members/:id", async (request) => {
    const team = managedTeam(request);
    const role = text((await request.json()).role, "role");
    if (role !== "member" && role !== "admin") throw badRequest("role must be member or admin");
    const member = team.members.find((candidate) => candidate.userId === request.params.id);
    if (!member) throw notFound("Member not found.");
    if (member.role === "owner") throw new HttpError(403, "The owner's role cannot be changed.");
    if (member.userId === ctx.user(request).id) throw new HttpError(403, "You cannot change your own role.");
    member.role = role;
  });
}
