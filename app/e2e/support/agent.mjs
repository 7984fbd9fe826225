// The stand-in agent, started in-process with the page server's origin allowed.
import { randomBytes } from "node:crypto";
import { startAgent } from "../../../standins/index.mjs";

/**
 * Starts the stand-in agent. Further options (projectsDir, port, templatesDir, …) go to the stand-in
 * unchanged; `token` defaults to a fresh one.
 */
export async function startStandinAgent({
  pageOrigin,
  speed = 20,
  token = randomBytes(32).toString("hex"),
  ...options
} = {}) {
  const agent = await startAgent({
    allowedOrigins: pageOrigin ? [pageOrigin] : [],
    log: () => {},
    ...options,
    token,
    speed,
  });
  return { ...agent, ...agentAddress(agent.url, agent.port, token) };
}

/** What callers of a running agent use: the address the shell would hand the page, and calls. */
export function agentAddress(url, port, token) {
  return {
    sidecar: { port, token },
    /** A JSON call to the agent, as the page would make it. */
    async call(path, init = {}) {
      const response = await fetch(`${url}${path}`, {
        ...init,
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json", ...init.headers },
      });
      if (!response.ok) {
        throw new Error(`${init.method ?? "GET"} ${path}: ${response.status} ${await response.text()}`);
      }
      return response.status === 204 ? undefined : response.json();
    },
  };
}
