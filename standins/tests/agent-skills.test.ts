// The agent's skills: the computer's list, the reviewed texts, adding with dependencies, references
// refused, each project's list with its template skill, and failures on request.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import type { SkillFailures } from "../agent/skills.ts";
import { agentForFile, type Json } from "./helpers.ts";

const failures: SkillFailures = {};
const agent = agentForFile({ skillFailures: failures });

async function newProject(template = "react-xr-developer"): Promise<string> {
  const created = await agent.call("POST", "/projects", { name: "Skill room", template });
  assert.equal(created.status, 200);
  return created.body.id;
}

const byName = (list: Json[], name: string) => list.find((skill: Json) => skill.name === name);

describe("the computer's skills", () => {
  test("adding a catalogue skill adds its dependencies, on", async () => {
    assert.equal((await agent.call("POST", "/skills/catalog/blender-texture-baking")).status, 204);
    const list = (await agent.call("GET", "/skills")).body;
    for (const id of ["blender-texture-baking", "blender-core", "blender-asset-qa"]) {
      assert.equal(byName(list, id)?.catalogId, id);
      assert.equal(byName(list, id)?.enabled, true);
    }
  });

  test("a reference is refused with 400 and an unknown id with 404", async () => {
    for (const [id, status] of [
      ["3dgs-engineering-guide", 400],
      ["hyperframes-motion-reel", 400],
      ["no-such-skill", 404],
    ] as const) {
      const answer = await agent.call("POST", `/skills/catalog/${id}`);
      assert.equal(answer.status, status, id);
      assert.equal(typeof answer.body.error, "string");
    }
  });

  test("the reviewed text is a SKILL.md with front matter under the skill's own name", async () => {
    const { body } = await agent.call("GET", "/skills/catalog/lottie-motion-design");
    assert.match(body.markdown, /^---\nname: motion-design\n/);
    assert.match(body.markdown, /\n---\n\n# Motion design principles\n/);
  });

  test("one text carries the link, image, raw HTML and heading cases", async () => {
    const { body } = await agent.call("GET", "/skills/catalog/xr-session-setup");
    for (const piece of [
      "](references/sessions.md)",
      "javascript:",
      "file:///",
      "reader:secret@",
      "![](",
      "<img ",
      "\n---\n\n# Falling back",
    ])
      assert.ok(body.markdown.includes(piece), piece);
  });
});

describe("a project's skills", () => {
  test("its template skill is on, a computer skill is off, one off in the settings says so", async () => {
    const id = await newProject("unity-quest-developer");
    const list = (await agent.call("GET", `/projects/${id}/skills`)).body;
    assert.deepEqual(byName(list, "unity-quest-guide"), {
      name: "unity-quest-guide",
      description: byName(list, "unity-quest-guide").description,
      enabled: true,
      source: "template",
      template: "unity-quest-developer",
    });
    assert.equal(byName(list, "gsap-core").enabled, false);
    assert.equal(byName(list, "gsap-core").offInSettings, undefined);
    assert.equal(byName(list, "threejs-lighting").offInSettings, true);
  });

  test("turning on, off, and refusing a skill that is off in the settings", async () => {
    const id = await newProject();
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/skills/gsap-core`, { enabled: true })).status,
      204,
    );
    assert.equal(byName((await agent.call("GET", `/projects/${id}/skills`)).body, "gsap-core").enabled, true);
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/skills/gsap-core`, { enabled: false })).status,
      204,
    );
    assert.equal(
      byName((await agent.call("GET", `/projects/${id}/skills`)).body, "gsap-core").enabled,
      false,
    );
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/skills/threejs-lighting`, { enabled: true })).status,
      400,
    );
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/skills/nothing-here`, { enabled: true })).status,
      404,
    );
    assert.equal(
      (await agent.call("PUT", `/projects/${id}/skills/gsap-core`, { enabled: "yes" })).status,
      400,
    );
  });

  test("adding for one project leaves the computer and other projects alone", async () => {
    const id = await newProject();
    const other = await newProject();
    assert.equal((await agent.call("POST", `/projects/${id}/skills/catalog/blender-rendering`)).status, 204);
    const list = (await agent.call("GET", `/projects/${id}/skills`)).body;
    assert.equal(byName(list, "blender-rendering").enabled, true);
    assert.equal(byName(list, "blender-core").enabled, true);
    assert.equal(
      byName((await agent.call("GET", `/projects/${other}/skills`)).body, "blender-rendering"),
      undefined,
    );
    assert.equal(byName((await agent.call("GET", "/skills")).body, "blender-rendering"), undefined);
    assert.equal(
      (await agent.call("POST", `/projects/${id}/skills/catalog/3dgs-compression-deploy`)).status,
      400,
    );
    assert.equal((await agent.call("POST", "/projects/nope/skills/catalog/blender-core")).status, 404);
  });

  test("failures on request: lists, one detail, adding and enabling", async () => {
    const id = await newProject();
    Object.assign(failures, {
      list: true,
      projectList: true,
      detail: ["threejs-xr"],
      install: true,
      enable: true,
    });
    try {
      assert.equal((await agent.call("GET", "/skills")).status, 503);
      assert.equal((await agent.call("GET", `/projects/${id}/skills`)).status, 503);
      assert.equal((await agent.call("GET", "/skills/catalog/threejs-xr")).status, 503);
      assert.equal((await agent.call("GET", "/skills/catalog/threejs-web")).status, 200);
      assert.equal((await agent.call("POST", "/skills/catalog/threejs-web")).status, 503);
      assert.equal(
        (await agent.call("PUT", `/projects/${id}/skills/gsap-core`, { enabled: true })).status,
        503,
      );
    } finally {
      for (const key of Object.keys(failures)) delete failures[key as keyof SkillFailures];
    }
    assert.equal((await agent.call("GET", "/skills")).status, 200);
  });
});
