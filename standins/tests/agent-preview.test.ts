// The preview: new web projects' tools and scene, the preview server's gate and files, the scene it
// reads from the JSX, and the `[scene]` run.
import assert from "node:assert/strict";
import { readFile, symlink, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { describe, test } from "node:test";
import { sceneFromJsx } from "../preview/scene.ts";
import { agentForFile, rawRequest, readStream, isTerminalState, tempDir, testAgent } from "./helpers.ts";

const agent = agentForFile();

async function newProject(template: string, name = "Preview Test") {
  const answer = await agent.call("POST", "/projects", { name, template });
  assert.equal(answer.status, 200);
  return answer.body.id as string;
}

async function startPreview(id: string, body: unknown = {}) {
  const answer = await agent.call("POST", `/projects/${id}/preview`, body);
  assert.equal(answer.status, 200, JSON.stringify(answer.body));
  return answer.body.url as string;
}

const portOf = (url: string) => Number(new URL(url).port);

describe("new projects", () => {
  test("a web project gets the preview tools and its scene at the root; native and glasses as their kind", async () => {
    const cases: [string, string[], string[]][] = [
      ["react-xr-developer", ["xr-dev.js", "quillmoor-source.js", "App.jsx"], ["lib/toolkit.tsx"]],
      ["meta-glasses-developer", ["xr-dev.js", "App.jsx", "lib/toolkit.tsx", "metro.config.js"], []],
      ["glasses-journal-developer", ["lib/toolkit.tsx", "metro.config.js"], []],
      ["unity-quest-developer", [], ["xr-dev.js", "App.jsx"]],
    ];
    for (const [template, present, absent] of cases) {
      const id = await newProject(template);
      const files: string[] = (await agent.call("GET", `/projects/${id}/files`)).body;
      for (const path of present) assert.ok(files.includes(path), `${template} has ${path}`);
      for (const path of absent) assert.ok(!files.includes(path), `${template} lacks ${path}`);
    }
  });
});

describe("preview endpoints", () => {
  test("start answers a loopback address, a second start reuses it, stop ends it", async () => {
    const id = await newProject("react-xr-developer");
    const url = await startPreview(id, { accessToken: "secret-token" });
    assert.match(url, /^http:\/\/127\.0\.0\.1:\d+\/$/);
    assert.equal(await startPreview(id), url);
    const page = await fetch(url);
    assert.equal(page.status, 200);
    assert.match(await page.text(), /<script src="\/xr-dev\.js">/);
    assert.equal((await agent.call("DELETE", `/projects/${id}/preview`)).status, 204);
    await assert.rejects(fetch(url));
  });

  test("preview-tools writes both tools again", async () => {
    const id = await newProject("react-xr-developer");
    const toolPath = join(agent.projectsDir, id, "xr-dev.js");
    const original = await readFile(toolPath, "utf8");
    await writeFile(toolPath, "// old\n");
    assert.equal((await agent.call("POST", `/projects/${id}/preview-tools`)).status, 204);
    assert.equal(await readFile(toolPath, "utf8"), original);
  });

  test("an unknown project answers 404", async () => {
    assert.equal((await agent.call("POST", "/projects/no-such/preview", {})).status, 404);
  });

  test("the access token is never logged", async () => {
    const lines: string[] = [];
    const logged = await testAgent({ projectsDir: await tempDir(), log: (line) => lines.push(line) });
    try {
      const created = await logged.call("POST", "/projects", {
        name: "Logged",
        template: "react-xr-developer",
      });
      await logged.call("POST", `/projects/${created.body.id}/preview`, { accessToken: "tok-visible-xyz" });
      assert.ok(lines.length > 0);
      assert.ok(!lines.some((line) => line.includes("tok-visible-xyz")));
    } finally {
      await logged.close();
    }
  });
});

describe("preview server", () => {
  test("refuses a foreign Host, sends no CORS headers, serves only the project's files", async () => {
    const id = await newProject("react-xr-developer");
    const dir = join(agent.projectsDir, id);
    await symlink("/etc/hostname", join(dir, "outside.txt"));
    const port = portOf(await startPreview(id));
    const host = { host: `127.0.0.1:${port}`, origin: "http://evil.example" };
    const cases: [string, Record<string, string>, number][] = [
      ["/xr-dev.js", host, 200],
      ["/", { host: `localhost:${port}` }, 421],
      ["/", { host: "evil.example" }, 421],
      ["/outside.txt", host, 400],
      ["/..%2Fx", host, 400],
      ["/.git/config", host, 400],
      ["/missing.js", host, 404],
    ];
    for (const [path, headers, status] of cases) {
      const answer = await rawRequest(port, "GET", path, headers);
      assert.equal(answer.status, status, path);
      assert.equal(answer.headers["access-control-allow-origin"], undefined);
    }
  });

  test("the page maps three to the page's own build, served and kept by the browser; nothing else beside it", async () => {
    const id = await newProject("react-xr-developer");
    const url = await startPreview(id);
    const page = await (await fetch(url)).text();
    const map = JSON.parse(/<script type="importmap">(.*?)<\/script>/.exec(page)![1]) as {
      imports: { three: string };
    };
    const version = JSON.parse(
      await readFile(new URL("../../app/node_modules/three/package.json", import.meta.url), "utf8"),
    ).version;
    assert.equal(map.imports.three, `/__quillmoor/three-${version}/three.module.js`);
    const folder = map.imports.three.slice(0, -"three.module.js".length);
    for (const name of ["three.module.js", "three.core.js"]) {
      const answer = await fetch(new URL(folder + name, url));
      assert.equal(answer.status, 200, name);
      assert.match(answer.headers.get("content-type")!, /^text\/javascript/);
      assert.equal(answer.headers.get("cache-control"), "max-age=31536000, immutable");
      assert.match(await answer.text(), /REVISION|three\.core\.js/);
    }
    for (const name of ["three.cjs", "../package.json", "..%2Fpackage.json", ""])
      assert.equal((await fetch(new URL(folder + name, url))).status, 404, name);
    const drawing = await fetch(`${url}__quillmoor/scene-render.js`);
    assert.equal(drawing.status, 200);
    assert.match(await drawing.text(), /from "three"/);
  });

  test("the scene is read from App.jsx at every load", async () => {
    const id = await newProject("react-xr-developer");
    const url = await startPreview(id);
    const scene = async () => (await (await fetch(`${url}__quillmoor/scene.json`)).json()).objects;
    const names = (objects: { name?: string }[]) => objects.map((object) => object.name ?? "");
    assert.deepEqual(names(await scene()), ["Stage", "", "Cube", "Ball"]);
    // Each object comes with what the drawing needs besides its place.
    const [, light, cube] = await scene();
    assert.deepEqual(
      [cube.quaternion, cube.scale, cube.opacity, cube.color],
      [[0, 0, 0, 1], [1, 1, 1], 1, "#f97316"],
    );
    assert.equal(light.opacity, null);
    await writeFile(join(agent.projectsDir, id, "App.jsx"), `export default () => <mesh name="Only" />;\n`);
    assert.deepEqual(names(await scene()), ["Only"]);
    await writeFile(join(agent.projectsDir, id, "App.jsx"), `export default () => <mesh name=`);
    assert.ok(Array.isArray(await scene()), "an unreadable file reads as some or no objects");
  });
});

describe("scene from JSX", () => {
  test("objects, parents, names, visibility and source locations", () => {
    const code = [
      "export default () => (",
      '  <group name="Root">',
      '    <mesh name="Box" position={[1, -2, 0]} visible={false}>',
      "      <boxGeometry />",
      '      <meshBasicMaterial color="red" />',
      "    </mesh>",
      "    <Custom />",
      "  </group>",
      ");",
    ].join("\n");
    const objects = sceneFromJsx("App.jsx", code);
    assert.deepEqual(
      objects.map(({ id, parent, type, name, source, visible }) => ({
        id,
        parent,
        type,
        name,
        source,
        visible,
      })),
      [
        { id: "obj-1", parent: null, type: "group", name: "Root", source: "App.jsx:2:3-8:11", visible: true },
        {
          id: "obj-2",
          parent: "obj-1",
          type: "mesh",
          name: "Box",
          source: "App.jsx:3:5-6:12",
          visible: false,
        },
      ],
    );
    assert.deepEqual(objects[1].position, [1, -2, 0]);
    assert.equal(objects[1].color, "red");
  });

  test("text that is not JSX gives no objects and does not throw", () => {
    for (const code of ["", "<<<", "const x = 1;"]) assert.deepEqual(sceneFromJsx("App.jsx", code), []);
  });
});

describe("[scene] run", () => {
  test("edits App.jsx twice and writes one binary file", async () => {
    const id = await newProject("react-xr-developer");
    const started = await agent.call("POST", "/runs", {
      prompt: "Add a lantern [scene]",
      projectId: id,
      engine: "pi",
    });
    assert.equal(started.status, 200);
    const { messages } = await readStream(agent, started.body.runId, -1, isTerminalState);
    const updates = messages
      .filter((message) => message.event === "fragment_update")
      .map((message) => [message.data.event.filePath, message.data.event.binary === true]);
    assert.deepEqual(updates, [
      ["App.jsx", false],
      ["App.jsx", false],
      ["public/lantern.png", true],
    ]);
    const scene = await readFile(join(agent.projectsDir, id, "App.jsx"), "utf8");
    assert.equal(scene.match(/name="Lantern"/g)?.length, 1);
    assert.ok(sceneFromJsx("App.jsx", scene).some((object) => object.name === "Lantern"));
  });
});
