// What the project page suites share: a project made through the agent, and runs sent through the
// composer and waited for.

/** Makes a project from the developer template; answers its record. */
export function createProject(agent, name) {
  return agent.call("/projects", {
    method: "POST",
    body: JSON.stringify({ name, template: "react-xr-developer" }),
  });
}

const working = new Set(["running", "queued", "starting"]);

/** Waits until the project has at least `count` runs and none of them works; answers them. */
export async function runsEnded(agent, id, count) {
  for (let tries = 0; tries < 600; tries++) {
    const runs = await agent.call(`/runs?projectId=${id}`);
    if (runs.length >= count && runs.every((run) => !working.has(run.state))) return runs;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`the runs of ${id} did not end`);
}

/** Sends a prompt through the composer and waits until the project's newest run has ended. */
export async function runPrompt(page, agent, id, prompt) {
  const before = (await agent.call(`/runs?projectId=${id}`)).length;
  const composer = page.getByPlaceholder("What should we build?");
  await composer.fill(prompt);
  await composer.press("Enter");
  await runsEnded(agent, id, before + 1);
}
