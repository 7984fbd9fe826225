// The stand-in agent in a process of its own, as the app runs its agent: in the benchmark's own
// process it shared one thread with the browser driver, which handles the browser's notices of
// every piece of a large answer, so the agent's answers waited behind the measuring.
import { fork } from "node:child_process";
import { once } from "node:events";
import { agentAddress } from "../../app/e2e/support/agent.mjs";

/** Takes the in-process agent's options; answers its address, projects folder, calls and `close`. */
export async function startAgentProcess(options = {}) {
  const child = fork(new URL("./agentChild.mjs", import.meta.url));
  const exited = once(child, "exit");
  child.send(options);
  const [started] = await Promise.race([
    once(child, "message"),
    exited.then(([code]) => Promise.reject(new Error(`the agent stopped as it started (${code})`))),
  ]);
  const { url, port, token, projectsDir } = started;
  return {
    url,
    port,
    projectsDir,
    ...agentAddress(url, port, token),
    async close() {
      child.kill();
      await exited;
    },
  };
}
