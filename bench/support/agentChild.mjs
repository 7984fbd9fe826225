// The stand-in agent in a process of its own: started with the options its parent sends, it
// answers its address, and stops when asked to.
import { startStandinAgent } from "../../app/e2e/support/index.mjs";

process.once("message", async (options) => {
  const agent = await startStandinAgent(options);
  process.send({ url: agent.url, port: agent.port, token: agent.sidecar.token });
});
process.on("SIGTERM", () => process.exit(0));
