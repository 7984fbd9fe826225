// The maker's site as the template picker and the skill pages read it: online cards, pictures,
// published apps by skill, and failures on request.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { sampleTemplateCards, type HostedFailures } from "../hosted/catalog-fixtures.ts";
import { startHosted, type RunningHosted } from "../hosted/index.ts";

let hosted: RunningHosted;
const failures: HostedFailures = {};

before(async () => {
  hosted = await startHosted({ log: () => undefined, templates: sampleTemplateCards, failures });
});
after(() => hosted.close());

const get = (path: string) => fetch(`${hosted.url}${path}`);

test("the online catalogue answers the cards it was given, and fails on request", async () => {
  const answer = await get("/api/templates");
  assert.equal(answer.status, 200);
  const { templates } = await answer.json();
  assert.deepEqual(
    templates.map((card: { id: string }) => card.id),
    ["splat-world-developer", "holodeck-developer", "world-game-developer"],
  );
  failures.templates = true;
  try {
    assert.equal((await get("/api/templates")).status, 503);
  } finally {
    failures.templates = false;
  }
});

test("template pictures: a PNG for most slugs, none for some", async () => {
  const found = await get("/site/templates/react-xr.webp");
  assert.equal(found.status, 200);
  const bytes = Buffer.from(await found.arrayBuffer());
  assert.deepEqual([...bytes.subarray(1, 4)], [0x50, 0x4e, 0x47]);
  for (const path of [
    "/site/templates/visionos.webp",
    "/site/templates/react-xr.png",
    "/site/templates/..%2Fx.webp",
  ])
    assert.equal((await get(path)).status, 404, path);
});

test("published apps by skill: seven for one, none for another, and a failing feed", async () => {
  const seven = await (await get("/api/community?sort=views&skill=xr-session-setup")).json();
  assert.equal(seven.apps.length, 7);
  const views = seven.apps.map((app: { views: number }) => app.views);
  assert.deepEqual(
    views,
    [...views].sort((a, b) => b - a),
  );
  assert.ok(seven.apps.some((app: { author: string }) => app.author === ""));
  const none = await (await get("/api/community?sort=likes&skill=blender-core")).json();
  assert.deepEqual(none.apps, []);
  failures.community = true;
  try {
    assert.equal((await get("/api/community?sort=views")).status, 503);
  } finally {
    failures.community = false;
  }
});
