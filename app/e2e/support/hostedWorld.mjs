// The page built against the hosted stand-in, the hosted stand-in (its mail kept for sign-in codes)
// and a stand-in agent that publishes and forks through it, started before a file's tests and
// stopped after them.
import { after, before } from "node:test";
import { startStandinAgent } from "./agent.mjs";
import { hostedSession, startHostedPageServer, startStandinHosted } from "./hosted.mjs";

/**
 * Registers the file's hooks and returns a record whose `server`, `hosted` and `agent` are set once
 * they ran; `agent` options go to the stand-in agent. `signedIn(email)` answers the fake shell's
 * secrets holding a fresh session of that user, and the session.
 */
export function useHostedWorld(agentOptions = {}) {
  const mail = [];
  const world = {
    server: undefined,
    hosted: undefined,
    agent: undefined,
    /** Every line the hosted stand-in logged, its sign-in e-mails among them. */
    mail,
    async signedIn(email) {
      const session = await hostedSession(world.hosted, mail, email);
      return { secrets: { "supabase.session": JSON.stringify(session) }, session };
    },
  };
  before(async () => {
    world.server = await startHostedPageServer();
    world.hosted = await startStandinHosted({ log: (line) => mail.push(line) });
    world.agent = await startStandinAgent({
      pageOrigin: world.server.origin,
      hostedUrl: world.hosted.url,
      ...agentOptions,
    });
  });
  after(async () => {
    await world.agent?.close();
    await world.hosted?.close();
    await world.server?.close();
  });
  return world;
}
