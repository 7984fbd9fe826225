// The stand-in agent in a process of its own: started with the options its parent sends, it
// answers its address and projects folder, and stops when asked to or when its parent is gone.
import { startStandinAgent } from "../../app/e2e/support/index.mjs";

process.once("message", async (options) => {
  const agent = await startStandinAgent(options);
  const { url, port, projectsDir } = agent;
  process.send({ url, port, token: agent.sidecar.token, projectsDir });
});
process.on("disconnect", () => process.exit(0));
process.on("SIGTERM", () => process.exit(0));
