// Runs that generate a world and that make the app use one.
import assert from "node:assert/strict";
import { after, test } from "node:test";
import { NodeIO } from "@gltf-transform/core";
import { agentForFile, createProject, removeTempDirs, waitFor, type TestAgent } from "./helpers.ts";

const agent: TestAgent = agentForFile();
after(removeTempDirs);

async function runToEnd(projectId: string, prompt: string): Promise<string> {
  const { runId } = (await agent.call("POST", "/runs", { projectId, prompt })).body;
  return waitFor(async () => {
    const { state } = (await agent.call("GET", `/runs/${runId}`)).body;
    return ["completed", "failed", "cancelled"].includes(state) ? state : undefined;
  });
}

const fileOf = async (id: string, path: string) => {
  const answer = await agent.call("GET", `/projects/${id}/file?path=${encodeURIComponent(path)}`);
  return answer.status === 200 ? (answer.body.content as string) : null;
};

test("a [world] run generates a world with a floor; a second one never overwrites it", async () => {
  const { id } = await createProject(agent, "Worlds");
  assert.equal(await runToEnd(id, "[world] Misty pine forest at dusk"), "completed");
  assert.equal(await runToEnd(id, "[world] misty pine forest at noon"), "completed");
  const { worlds } = (await agent.call("GET", `/projects/${id}/worlds`)).body;
  assert.deepEqual(
    worlds.map((world: { name: string; own: boolean; collider: boolean; prompt: string }) => [
      world.name,
      world.own,
      world.collider,
      world.prompt,
    ]),
    [
      ["misty-pine-forest-at", false, true, "Misty pine forest at dusk"],
      ["misty-pine-forest-at-2", false, true, "misty pine forest at noon"],
    ],
  );
  assert.equal(worlds[0].bytes, 2048 * 32);
  const raw = await fetch(
    `${agent.url}/projects/${id}/raw?path=public/worlds/misty-pine-forest-at/collider.glb`,
    { headers: { authorization: `Bearer ${agent.token}` } },
  );
  const floor = await new NodeIO().readBinary(new Uint8Array(await raw.arrayBuffer()));
  assert.equal(floor.getRoot().listMeshes()[0].listPrimitives()[0].getIndices()?.getCount(), 6);
  const removal = await agent.call("DELETE", `/projects/${id}/worlds/misty-pine-forest-at`);
  assert.equal(removal.status, 400, "a generated world is not the user's to remove");
  const history = (await agent.call("GET", `/projects/${id}/history`)).body;
  assert.equal(history[0].message, "[world] misty pine forest at noon");
});

test("Use the world writes the choice into the app; an unknown world fails and writes nothing", async () => {
  const { id } = await createProject(agent, "Chooser");
  await runToEnd(id, "[world] harbour");
  const prompt = 'Use the world "harbour" (public/worlds/harbour) as this app\'s world.';
  assert.equal(await runToEnd(id, prompt), "completed");
  assert.match((await fileOf(id, "src/world.js")) ?? "", /"\/worlds\/harbour\/world\.json"/);

  const { id: other } = await createProject(agent, "Empty");
  assert.equal(
    await runToEnd(other, 'Use the world "nowhere" (public/worlds/nowhere) as this app\'s world.'),
    "failed",
  );
  assert.equal(await fileOf(other, "src/world.js"), null);
});
