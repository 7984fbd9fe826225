// The page server and a stand-in agent allowed to answer it, started before a file's tests and
// stopped after them.
import { after, before } from "node:test";
import { startStandinAgent } from "./agent.mjs";
import { startHostedPageServer } from "./hosted.mjs";
import { startPageServer } from "./pageServer.mjs";

/**
 * Registers the file's `before` and `after` hooks and returns a record whose `server` and `agent`
 * are set once the hooks ran. `agent` options go to the stand-in; `hostedPage` serves the hosted
 * build instead of the desktop one; `pageHeaders` (or a function answering them) go with every
 * answer of the desktop page's server.
 */
export function usePageAndAgent(agentOptions = {}, { hostedPage = false, pageHeaders = {} } = {}) {
  const servers = { server: undefined, agent: undefined };
  before(async () => {
    const headers = typeof pageHeaders === "function" ? await pageHeaders() : pageHeaders;
    servers.server = hostedPage
      ? await startHostedPageServer()
      : await startPageServer(undefined, { headers });
    servers.agent = await startStandinAgent({ pageOrigin: servers.server.origin, ...agentOptions });
  });
  after(async () => {
    await servers.agent?.close();
    await servers.server?.close();
  });
  return servers;
}
