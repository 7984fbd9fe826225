// Teams made straight through the hosted stand-in's web API, as their members would, so that a
// suite starts from a team in a known state.
import assert from "node:assert/strict";

/** A web API call of the hosted stand-in as the user of `session`; the answer's JSON, if any. */
export async function asUser(hosted, session, method, path, body) {
  const response = await fetch(`${hosted.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${session.access_token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  assert.ok(response.ok, `${method} ${path}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : undefined;
}

/** Signs in one user per address; each comes with the fake shell's secrets and their session. */
export const signedInAll = (world, emails) =>
  Promise.all(emails.map(async (email) => ({ ...(await world.signedIn(email)), email })));

/**
 * A team named `name` owned by the first of `people`; the others join through invitations and
 * those with `role: "admin"` are promoted. `rule`, when given, is the team's spending rule.
 */
export async function teamOf(world, name, people, rule) {
  const [owner, ...others] = await signedInAll(
    world,
    people.map((person) => person.email),
  );
  const call = (user, method, path, body) => asUser(world.hosted, user.session, method, path, body);
  await call(owner, "POST", "/api/team", { name });
  for (const [i, member] of others.entries()) {
    await call(owner, "POST", "/api/team/invitations", { email: member.email });
    const { invited } = await call(member, "GET", "/api/team");
    await call(member, "POST", `/api/team/invitations/${invited[0].id}`, { action: "accept" });
    if (people[i + 1].role === "admin")
      await call(owner, "POST", `/api/team/members/${member.session.user.id}`, { role: "admin" });
  }
  if (rule) await call(owner, "PUT", "/api/team/spending", rule);
  return [owner, ...others];
}
